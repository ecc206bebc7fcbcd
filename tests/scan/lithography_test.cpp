// Vector, pulse and trace lithography on the simulated instrument: the tip
// walks each element in the controller's register journal with the
// element's bias and set-point at every point, the function generator fires
// one pulse per pulse element, an escape stops a job where it is, and the
// element exports count and link elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "platform/device_context.h"
#include "platform/dialog.h"
#include "platform/function_generator.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/procedures/lithography/lithography_state.h"
#include "scan/procedures/lithography/map_lithography.h"
#include "scan_engine_support.h"
#include "support/callback_table.h"
#include "vorlan/scanlib_lithography.h"

namespace {

namespace pf = vorlan::platform;

// Tip position callbacks since SetUp, and the count at which CountTipShows asks for an escape. The
// count is raised before the comparison, so a g_escape_at of 0 means no escape.
int g_tip_shows = 0;
int g_escape_at = 0;

// Stands in for the host's display of the tip. Setting EscapeThread here stops a job at an exact,
// repeatable point.
void CountTipShows(u16, u16, i32) {
  if (++g_tip_shows == g_escape_at) EscapeThread = 1;
}

// Fixture for the lithography jobs on the simulated instrument. It owns the elements that Vector
// and Pulse create; the jobs only walk them, so TearDown deletes them.
class LithographyTest : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    StageMode = kStageSTM;
    g_tip_shows = 0;
    g_escape_at = 0;
    ApCallbackFunctionTableType table = FullCallbackTable();
    // The counter replaces one entry of a full table. This has to happen before
    // ApCopyCallbackTable hands the table over.
    SetCallback(table, vorlan::scan::ap::kShowTipPosition, &CountTipShows);
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    // With a scan size of 1024, one coordinate step is 1 nm, so lengths can be read straight from
    // the coordinates.
    condition_.scanSize = 1024.0;
    // The resting values a job returns to. They match the instrument settings made just below,
    // where a bias of 0.5 is given as 500.
    condition_.setpoint = 0.1;
    condition_.bias = 0.5;
    stm_setbias_check(500);
    stm_setCurrent(0.1);
    stm_setspotx(0);
    stm_setspoty(0);
    // The setup itself writes registers and outputs; clearing both journals leaves the tests with
    // the writes of the job alone.
    Sim().ClearJournal();
    pf::DaqSimClearWrites();
    // The jobs write their status text to this control, and the vector test reads it back.
    dialog_.AddControl(1042, "");
    Lithography.Reset();
  }
  void TearDown() override {
    for (wint_VectorDataType* e : vectors_) delete e;
    for (wint_PulseDataType* e : pulses_) delete e;
    // A vector job leaves this flag set even when it ends normally, so it must be cleared for the
    // next test.
    EscapeThread = 0;
    Lithography.Reset();
    ClearHostCallbacks();
    ScanEngineTest::TearDown();
  }

  // A vector element whose bias and set-point differ from the resting ones, so the two can be told
  // apart in the journals. Calls chain the elements in order, and the first one is the job's
  // current element.
  wint_VectorDataType* Vector(int xs, int ys, int xe, int ye, double point_time) {
    auto* e = new wint_VectorDataType{};
    e->Xs = xs, e->Ys = ys, e->Xe = xe, e->Ye = ye;
    e->pointTime = point_time;
    e->enable = 1;
    e->gain = 10;
    e->setpoint = 0.3;
    e->bias = 2.0;
    e->applicableTime = 200;
    Link(vectors_, e);
    return e;
  }
  // The pulse counterpart of Vector. Its set-point of 0.1 equals the resting one.
  wint_PulseDataType* Pulse(int xs, int ys, int xe, int ye, double point_time, double volts,
                            double width) {
    auto* e = new wint_PulseDataType{};
    e->Xs = xs, e->Ys = ys, e->Xe = xe, e->Ye = ye;
    e->pointTime = point_time;
    e->setpoint = 0.1;
    e->pulseOn = 1;
    e->voltage = volts;
    e->width = width;
    e->waitTime = 3;
    Link(pulses_, e);
    return e;
  }
  template <typename Element>
  static void Link(std::vector<Element*>& list, Element* e) {
    // Links both ways, since elements have a previous pointer as well as a next one.
    if (!list.empty()) {
      list.back()->next = e;
      e->previous = list.back();
    }
    list.push_back(e);
  }

  // The journal as events: "spot x,y" when spot Y is written (every direct
  // move writes X, then Y), "bias" when the bias pair is complete.
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    // The journal has one write per entry, so the latest value of each register is kept until a
    // coordinate is complete.
    int regs[128] = {};
    for (const auto& l : Sim().Journal()) {
      regs[l.reg] = l.value;
      // X is in registers 42 and 43 and Y in 44 and 45, low byte first, offset by 512. Spot 10 is
      // written as 522, that is 10 in register 42 and 2 in register 43.
      if (l.reg == 45)
        out.push_back("spot " + std::to_string(regs[42] + regs[43] * 256 - 512) + "," +
                      std::to_string(regs[44] + regs[45] * 256 - 512));
      if (l.reg == 9) out.push_back("bias");
    }
    return out;
  }
  static std::vector<std::string> Spots() {
    std::vector<std::string> spots;
    for (const std::string& e : Events())
      if (e.rfind("spot", 0) == 0) spots.push_back(e);
    return spots;
  }
  // The probe is back at spot (0, 0).
  static bool AtHome() { return Sim16(42) == 512 && Sim16(44) == 512; }
  // Single-value writes to output channel 0, which carries the set-point, in the order they were
  // made.
  static std::vector<std::int32_t> SetpointWrites() {
    std::vector<std::int32_t> values;
    for (const auto& w : pf::DaqSimWrites())
      if (w.type == pf::kOlSsDa && w.channel == 0) values.push_back(w.value);
    return values;
  }

  wint_SPMConditionDataType condition_{};
  pf::DeviceContext dc_{512, 512};
  pf::Dialog dialog_{2000};
  // Elements owned by the fixture, in link order; pulses_ does the same for pulse elements.
  std::vector<wint_VectorDataType*> vectors_;
  std::vector<wint_PulseDataType*> pulses_;
};

TEST_F(LithographyTest, ElementPointsFollowTheScanSize) {
  wint_VectorLithographDataType job{};
  job.condition.scanSize = 1024.0;
  // A 3-4-5 triangle: at 1 nm per step the length is 5 nm, and point time 10 gives 5 points.
  job.current = Vector(0, 0, 3, 4, 10.0);
  dl_CalcVectorPoints(&job);
  EXPECT_DOUBLE_EQ(job.current->length, 5.0);
  EXPECT_EQ(job.current->points, 5);
  // A point time of zero gives no points, which makes the element a plain move.
  job.current->pointTime = 0.0;
  dl_CalcVectorPoints(&job);
  EXPECT_EQ(job.current->points, 0);

  wint_VectorDataType* made = dl_MakeNewVectorData(job.current);
  ASSERT_NE(made, nullptr);
  // Added directly and not through Link, because dl_MakeNewVectorData has already linked it. The
  // fixture now frees it.
  vectors_.push_back(made);
  EXPECT_EQ(job.current->next, made);
  EXPECT_EQ(made->previous, job.current);
  // The new element begins and ends where the previous one ended and takes over its settings.
  EXPECT_EQ(made->Xs, 3);
  EXPECT_EQ(made->Ys, 4);
  EXPECT_EQ(made->Xe, 3);
  EXPECT_EQ(made->enable, 1);
  EXPECT_EQ(made->applicableTime, 200u);
  EXPECT_DOUBLE_EQ(made->bias, 2.0);
}

TEST_F(LithographyTest, VectorJobWalksItsElementsWritingBiasAndSetpointAtEveryPoint) {
  wint_VectorLithographDataType job{};
  job.condition = condition_;
  job.current = Vector(0, 0, 10, 0, 0.0);  // move only
  Vector(10, 0, 13, 4, 5.0);               // 5 nm, 5 points
  Vector(13, 4, 13, 4, 5.0);               // no length: a move
  dl_DoVectorLithograph(&dc_, &dialog_, job);

  const std::vector<std::string> spots = Spots();
  // One spot for the first move, five for the points and one for the last move; anything after
  // that is the walk home. The five points include both ends, so they are a quarter of the way
  // apart: 10.75,1 becomes 11,1 and 11.5,2 becomes 12,2.
  ASSERT_GE(spots.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(spots.begin(), spots.begin() + 7),
            (std::vector<std::string>{"spot 10,0", "spot 10,0", "spot 11,1", "spot 12,2",
                                      "spot 12,3", "spot 13,4", "spot 13,4"}))
      << testing::PrintToString(spots);
  EXPECT_TRUE(AtHome());
  // Each point: the move, the element's bias, the resting bias.
  const std::vector<std::string> events = Events();
  int biases_after_moves = 0;
  for (std::size_t i = 0; i + 2 < events.size(); ++i)
    if (events[i].rfind("spot", 0) == 0 && events[i + 1] == "bias" && events[i + 2] == "bias")
      ++biases_after_moves;
  // The five points of the middle element. The two moves write no bias of their own.
  EXPECT_EQ(biases_after_moves, 5);
  EXPECT_EQ(stm_getbias(), 500);
  // The set-point: the element's then the resting one at each point.
  const std::vector<std::int32_t> setpoints = SetpointWrites();
  // Two writes for each of the five points. Even indexes hold the element's value and odd ones the
  // resting value, which is also what the output is left at.
  ASSERT_EQ(setpoints.size(), 10u);
  for (std::size_t i = 0; i < setpoints.size(); ++i) EXPECT_EQ(setpoints[i], setpoints[i % 2]) << i;
  EXPECT_NE(setpoints[0], setpoints[1]);
  EXPECT_EQ(pf::DaqSimDacValue(0), setpoints[1]);
  EXPECT_EQ(getHAgain(), 10);  // the gain is not restored
  EXPECT_EQ(stm_getScanEnable(), 0);
  EXPECT_EQ(dialog_.ControlText(1042), "The probe is moving to initial position now.");
  // The job sets this flag at its end even without an escape.
  EXPECT_EQ(EscapeThread, 1);
  // Green points in the dialog at the scaled positions.
  int green = 0;
  for (const auto& op : dc_.Journal())
    if (op.kind == pf::DrawOp::kPixel && op.colour == pf::Rgb(0, 255, 0)) ++green;
  EXPECT_EQ(green, 5);
}

TEST_F(LithographyTest, EscapeStopsTheVectorJobAtItsPointAndStillWalksHome) {
  wint_VectorLithographDataType job{};
  job.condition = condition_;
  job.current = Vector(0, 0, 0, 20, 1.0);
  Vector(0, 20, 20, 20, 1.0);
  g_escape_at = 3;  // the third direct move
  dl_DoVectorLithograph(&dc_, &dialog_, job);
  const std::vector<std::string> spots = Spots();
  // The first element is never finished, so its end point is not visited and the second element
  // does not start.
  EXPECT_EQ(std::count(spots.begin(), spots.end(), "spot 0,20"), 0);
  EXPECT_EQ(std::count(spots.begin(), spots.end(), "spot 0,2"), 1);
  EXPECT_TRUE(AtHome());
  // Spots 0,0 and 0,1 and 0,2 with two writes each: the point under way at the escape still gets
  // its resting set-point back.
  EXPECT_EQ(SetpointWrites().size(), 6u);
}

TEST_F(LithographyTest, PulseJobFiresOnePulsePerElementAtItsEnd) {
  CAG33220A generator;
  ASSERT_TRUE(generator.Connect("GPIB0::10::INSTR"));
  // Connect may leave calls of its own in the record; the exact comparison below needs the job's
  // calls alone.
  generator.ClearCalls();
  wint_PulseLithographDataType job{};
  job.condition = condition_;
  // With this flag set, the job loads each element's voltage and width into the generator just
  // before its trigger.
  job.waveform = 1;
  job.functionGenerator = &generator;
  job.current = Pulse(0, 0, 10, 0, 10.0, 2.5, 1e-6);
  // An element with no length and no point time still fires its pulse.
  Pulse(10, 0, 10, 0, 0.0, 5.0, 2e-3);
  dl_DoPulseLithograph(&dc_, &dialog_, job);
  ASSERT_EQ(generator.TriggerCount(), 2u);
  EXPECT_DOUBLE_EQ(generator.Pulses()[0].voltage, 2.5);
  EXPECT_DOUBLE_EQ(generator.Pulses()[0].width, 1e-6);
  EXPECT_DOUBLE_EQ(generator.Pulses()[1].voltage, 5.0);
  EXPECT_EQ(generator.Calls(), (std::vector<std::string>{"waveform 2.5 1e-06", "trigger",
                                                         "waveform 5 0.002", "trigger"}));
  const std::vector<std::string> spots = Spots();
  EXPECT_NE(std::find(spots.begin(), spots.end(), "spot 9,0"), spots.end());
  EXPECT_TRUE(AtHome());

  // Without the waveform flag the generator fires what it last had.
  generator.ClearCalls();
  job.waveform = 0;
  dl_DoPulseLithograph(&dc_, &dialog_, job);
  EXPECT_EQ(generator.Calls(), (std::vector<std::string>{"trigger", "trigger"}));
  // The second element's 5 V from the run before is still loaded, so even the first pulse uses it.
  EXPECT_DOUBLE_EQ(generator.Pulses()[0].voltage, 5.0);
}

TEST_F(LithographyTest, PulseJobWithoutGeneratorIsRefusedBeforeTheProbeMoves) {
  wint_PulseLithographDataType job{};
  job.condition = condition_;
  job.current = Pulse(0, 0, 10, 0, 10.0, 2.5, 1e-6);
  // No generator is set, so the job ends with one error and no spot is written.
  dl_DoPulseLithograph(&dc_, &dialog_, job);
  EXPECT_TRUE(Spots().empty());
  EXPECT_EQ(Errors().size(), 1u) << testing::PrintToString(Errors());
}

TEST_F(LithographyTest, TraceEntryAppliesItsConditionAndRestsAgain) {
  wint_TraceLithographDataType job{};
  job.condition = condition_;
  // Gain 100, set-point 0.4 and bias -1.5. The events are two bias writes, the entry's and the
  // resting one, and the probe does not move.
  job.entry[3] = {100, 0.4, -1.5, 50, 0, 1, 0, 0, 0};
  dl_DoTraceLithograph(&job, 3);
  EXPECT_EQ(Events(), (std::vector<std::string>{"bias", "bias"}));
  EXPECT_EQ(stm_getbias(), 500);
  EXPECT_EQ(getHAgain(), 100);
  EXPECT_EQ(SetpointWrites().size(), 2u);
  // The index just past the last entry is refused with an error; the valid entry before it logged
  // none.
  dl_DoTraceLithograph(&job, kTraceLithographEntries);
  EXPECT_EQ(Errors().size(), 1u) << testing::PrintToString(Errors());
}

// A line trace job for the tests to adjust: a vertical line at X 512 that runs from 128 below the
// centre to 128 above it, with 100 points.
wint_LineTraceDataType LineJob(const wint_SPMConditionDataType& condition) {
  wint_LineTraceDataType job{};
  job.condition = condition;
  job.condition.stage = 1;
  job.condition.afmMode = 1;
  job.condition.width = job.condition.height = 256;
  job.setpoint = 0.2;
  job.bias = 1.0;
  job.waitPerPoint = 10.0;
  job.lineLength = 50.0;
  job.points = 100;
  job.source1 = src::kTopography;
  job.travelY = -50.0;
  job.Xs = job.Xe = 512;
  job.Ys = 384;
  job.Ye = 640;
  return job;
}

// Length of the engine's data list, which shows whether a job kept a result.
int ItemCount() {
  int n = 0;
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next) ++n;
  return n;
}

TEST_F(LithographyTest, RoundTripLineTraceTakesHalfThePointsEachWay) {
  const u32 channel = static_cast<u32>(CADCChannel::Source2Channel(src::kAux1));
  // A constant input makes the expected samples independent of timing.
  pf::DaqSimSetInput(channel, [](std::uint64_t) { return 1.25; });
  wint_LineTraceDataType job = LineJob(condition_);
  job.source1 = src::kAux1;
  job.roundTrip = 1;
  dl_DoLineTrace(&dc_, &dialog_, &job);
  ASSERT_EQ(ItemCount(), 1);
  const ImageHeaderType* item = GetDataListHead();
  EXPECT_EQ(item->kind, 8u);
  EXPECT_EQ(item->nx, 100);
  // specData holds the nx measured values first and their positions after them, so the positions
  // start at 100.
  const f32* x = item->specData + 100;
  // 50 points out and 50 back at a step of 50 / 50.
  EXPECT_FLOAT_EQ(x[0], 0.0f);
  EXPECT_FLOAT_EQ(x[49], 49.0f);
  EXPECT_FLOAT_EQ(x[50], 50.0f);  // back from 50 x step
  EXPECT_FLOAT_EQ(x[99], 1.0f);
  EXPECT_FLOAT_EQ(item->specData[0], 1.25f);
  EXPECT_TRUE(AtHome());
  EXPECT_EQ(stm_getScanEnable(), 0);
  // The line travels by moving the Y offset, which has to be back at its starting value
  // afterwards.
  EXPECT_NEAR(stm_getYOffset(), condition_.yOffset, 1e-9);

  // DPAT of the same signal reverses its sign.
  wint_DPATDataType dpat{};
  dpat.line = LineJob(condition_);
  dpat.line.source1 = src::kAux1;
  dl_DoDPAT(&dc_, &dialog_, &dpat);
  ASSERT_EQ(ItemCount(), 2);
  const ImageHeaderType* first = GetDataListHead();
  // The two results are told apart by their kind, so their order in the list does not matter.
  const ImageHeaderType* reversed = first->kind == 9u ? first : first->next;
  const ImageHeaderType* plain = first->kind == 9u ? first->next : first;
  EXPECT_EQ(reversed->kind, 9u);
  EXPECT_FLOAT_EQ(reversed->specData[3], -plain->specData[3]);
  // Without this, two zero samples would pass the sign check.
  EXPECT_NE(plain->specData[3], 0.0f);
}

TEST_F(LithographyTest, StoredLineTraceIsTitledLinkedToItsParentAndSaved) {
  qvSTM.AutoTitle = 1;
  ImageHeaderType* parent = NewDataItem(nullptr);
  ASSERT_NE(parent, nullptr);
  parent->kind = kKindImage;
  parent->nx = parent->ny = 256;
  // The current item becomes the parent that the trace job refers to.
  SetCurrentData(parent);
  wint_LineTraceDataType job{};
  dl_GetCurrentSPMConditionLineTrace(&job);
  // The default line covers a quarter of the 1024 steps, 384 to 640 around the centre, so its
  // length is a quarter of the scan size.
  EXPECT_EQ(job.Ys, 384);
  EXPECT_EQ(job.Ye, 640);
  EXPECT_DOUBLE_EQ(job.lineLength, job.condition.scanSize / 4.0);
  job.Ys = 100;  // the host moves the line; the same parent keeps it
  dl_GetCurrentSPMConditionLineTrace(&job);
  EXPECT_EQ(job.Ys, 100);
  job.points = 10;
  job.waitPerPoint = 1.0;
  job.source1 = src::kTopography;
  job.condition.stage = 2;  // the oscillator stays
  dl_DoLineTrace(&dc_, &dialog_, &job);
  ASSERT_EQ(ItemCount(), 2) << testing::PrintToString(Errors());
  dl_StoreLineTraceResult(&job);
  // Storing makes the trace the current item; its groupId then holds the parent's itemId.
  ImageHeaderType* kept = GetCurrentData();
  ASSERT_NE(kept, parent) << testing::PrintToString(Errors()) << ItemCount();
  EXPECT_EQ(kept->groupId, static_cast<i32>(parent->itemId));
  // Line coordinates become image pixels, 4 steps to a pixel here: Y 100 becomes 25 and Y 640
  // becomes 160. The start point is also noted in the parent.
  EXPECT_EQ(kept->stsPointX, 128);  // 512 / (1024 / 256)
  EXPECT_EQ(kept->stsPointY, 25);
  EXPECT_EQ(kept->routeEndY, 160);
  EXPECT_EQ(parent->stsPointY, 25);
  EXPECT_NE(kept->title[0], '\0');
}

TEST_F(LithographyTest, EscapedAndTooShortLineTracesKeepNothing) {
  wint_LineTraceDataType job = LineJob(condition_);
  // The escape comes at the tenth tip position, well short of 100 points, so no item is kept.
  g_escape_at = 10;
  dl_DoLineTrace(&dc_, &dialog_, &job);
  EXPECT_EQ(ItemCount(), 0);
  EXPECT_TRUE(AtHome());

  // Cleared so that the check for no spots covers the second call alone. One point is too short
  // for a line, and the job is refused before the probe moves.
  Sim().ClearJournal();
  job.points = 1;
  dl_DoLineTrace(&dc_, &dialog_, &job);
  EXPECT_TRUE(Spots().empty());
  EXPECT_EQ(Errors().size(), 1u) << testing::PrintToString(Errors());
}

TEST_F(LithographyTest, MapRowsAreLevelledAndAFlatRowStaysFlat) {
  u16 row[512];
  u8 levels[512];
  for (int x = 0; x < 512; ++x) row[x] = 1000;
  // A row without height differences has no range to stretch, and it must come out as all zeros.
  LevelMapRow(row, levels);
  for (int x = 0; x < 512; ++x) ASSERT_EQ(levels[x], 0) << x;
  // A tilted row with one bump: the tilt goes, the bump is the top.
  for (int x = 0; x < 512; ++x) row[x] = static_cast<u16>(1000 + x * 4 + (x == 300 ? 500 : 0));
  LevelMapRow(row, levels);
  EXPECT_EQ(levels[300], 255);
  EXPECT_LT(levels[10], 10);
}

TEST_F(LithographyTest, EscapingAMapRunKeepsTheRowsWritten) {
  auto job = std::make_unique<wint_MapLithographDataType>();
  // 7 marks the cells the run has not written, so a row still holding 512 of them was left alone.
  std::memset(job->map, 7, sizeof job->map);
  job->setpointNonZero = 0.3;
  job->setpointZero = 0.1;
  job->biasNonZero = 2.0;
  job->restBias = 0.5;
  job->restSetpoint = 0.1;
  job->dwellTime = 1;
  job->settleTime = 1.0;
  // The run's first marker is at the start; then each row shows 1024.
  g_escape_at = 1 + 100 * 1024 + 5;  // in row 100
  EXPECT_FALSE(dl_DoMapLithograph(&dc_, &dialog_, job.get()));
  // Rows are stored from the bottom up: row 0 goes to map[511] and row 99 to map[412].
  for (int y = 0; y < 100; ++y)
    ASSERT_LT(std::count(job->map[511 - y], job->map[512 - y], 7), 512) << y;
  // Row 100 was cut short, and none of it is stored.
  EXPECT_EQ(std::count(job->map[411], job->map[412], 7), 512);
  EXPECT_TRUE(AtHome());
  EXPECT_EQ(stm_getScanEnable(), 0);
  dl_StoreMapLithographResult();  // nothing kept
  EXPECT_EQ(ItemCount(), 0);
}

TEST_F(LithographyTest, ManipulationNeedsAnUnrotatedImage) {
  // With no current item, both forms of the check refuse.
  EXPECT_FALSE(dl_CheckSPMConditionForManipulation(false));
  EXPECT_FALSE(dl_CheckSPMConditionForManipulation(true));
  ImageHeaderType* item = NewDataItem(nullptr);
  ASSERT_NE(item, nullptr);
  SetCurrentData(item);
  item->nx = item->ny = 64;
  item->kind = kKindCurve;
  // A curve is enough when the argument is false; true also demands an unrotated image.
  EXPECT_TRUE(dl_CheckSPMConditionForManipulation(false));
  EXPECT_FALSE(dl_CheckSPMConditionForManipulation(true));
  item->kind = kKindImage;
  item->scanAngle = 0.5f;
  EXPECT_FALSE(dl_CheckSPMConditionForManipulation(true));
  item->scanAngle = 0.0f;
  EXPECT_TRUE(dl_CheckSPMConditionForManipulation(true));
  std::vector<std::string> texts;
  for (const auto& box : Boxes()) texts.push_back(box.text);
  // Four refusals give three boxes, because one of the two calls without data shows none.
  EXPECT_EQ(texts, (std::vector<std::string>{"There is no original data.",
                                             "Current data is not image data.",
                                             "The scan angle isn't set 0.0 degree."}));

  // The parent image comes back to window 0 as the current item.
  wint_VectorLithographDataType job{};
  // Notes the current item as the parent of the manipulation, which is how it can be brought back
  // after another item has become current.
  dl_GetCurrentSPMConditionVector(&job);
  EXPECT_EQ(job.condition.width, item->nx);
  ImageHeaderType* other = NewDataItem(item);
  SetCurrentData(other);
  dl_ShowManipulationParentImage();
  EXPECT_EQ(GetCurrentData(), item);

  wint_LineTraceDataType line{};
  line.Xs = 1023;
  // Starts at 1 in all four places, so the zero sum below shows that the call really cleared it.
  wint_LithoLineRectType rect{1, 1, 1, 1};
  dl_ChangeVectorCoordinate2ImageCoordinate(&line, &rect);  // no image size
  EXPECT_EQ(rect.x0 + rect.y0 + rect.x1 + rect.y1, 0);
  line.condition.width = line.condition.height = 512;
  dl_ChangeVectorCoordinate2ImageCoordinate(&line, &rect);
  // 1024 steps over 512 pixels are 2 steps a pixel, so 1023 gives 511.5, cut to 511, the last
  // column.
  EXPECT_EQ(rect.x0, 511);
}

}  // namespace
