// The exports behind the host's parameter dialogues: what each Get shows,
// how each Set clamps the host's values, applies them exactly as the
// controller setters do and writes the applied values back into the record.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "param_exports_support.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "vorlan/scanlib_params.h"

namespace {

// The host hands over raw doubles, so the tables also feed infinities and NaN. An infinity has to
// end at the limit of its sign, while a NaN compares false with both limits and has to keep the
// present value instead.
constexpr f64 kInf = std::numeric_limits<f64>::infinity();
const f64 kNaN = std::nan("");

using Writes = std::vector<std::tuple<u32, u32, i32>>;

}  // namespace

// Compares board traffic and not only state: a test records what the controller setters write for
// a value, then demands the same list from the export that takes the value from a record.
class ScanParamExportsTest : public ParamExportsTest {
 protected:
  // Everything a call wrote to the board (digital output and D/A).
  Writes WritesOf(const std::function<void()>& call) {
    // Emptied first, so that writes made while preparing the state don't count as writes of the
    // call.
    Clear();
    call();
    Writes out;
    // The tuples keep the order of the writes, so comparing two lists also demands the same
    // sequence.
    for (const auto& w : vorlan::platform::DaqSimWrites())
      out.emplace_back(w.type, w.channel, w.value);
    return out;
  }
};

TEST_F(ScanParamExportsTest, BiasIsClampedAppliedAsTheSetterAppliesItAndWrittenBack) {
  // volts is what the host asks for, mv what the controller must hold and shown what must come
  // back. High mode has a factor of 20: 200 V is held as 10000 mV and shown as 200 again. -0.0004
  // V is less than one millivolt and becomes 0. 1e300 fits no integer, so the limit has to be
  // applied before the conversion to millivolts.
  struct Row {
    f64 volts;
    bool high;
    i32 mv;
    f64 shown;
  } rows[] = {
      {1.5, false, 1500, 1.5},     {11.0, false, 10000, 10.0},    {-11.0, false, -10000, -10.0},
      {kInf, false, 10000, 10.0},  {-kInf, false, -10000, -10.0}, {kNaN, false, 500, 0.5},
      {200.0, true, 10000, 200.0}, {-0.0004, false, 0, 0.0},      {1e300, true, 10000, 200.0}};
  for (const Row& r : rows) {
    // Both runs of a row must start from the same outputs, or their writes could differ for
    // reasons other than the export. The 500 mV set here is also what the NaN row keeps, hence its
    // 0.5 V.
    auto prepare = [&] {
      stm_setHighBias(r.high ? 1 : 0);
      stm_setbias_check(500);
      stm_setBias2(-200);
    };
    prepare();
    const Writes expected = WritesOf([&] {
      stm_setbias_check(r.mv);
      stm_setBias2(-200);
    });
    prepare();
    wint_SPMParamBiasType record{};
    // Reading the record first fills bias2 with the -200 mV in force. The export applies that
    // field too, which is why the expected list holds both setters.
    ASSERT_EQ(dl_GetSPMParam_Bias(&record), 0);
    record.bias = r.volts;
    EXPECT_EQ(WritesOf([&] { ASSERT_EQ(dl_SetSPMParam_Bias(&record), 0); }), expected) << r.volts;
    EXPECT_EQ(stm_getbias(), r.mv) << r.volts;
    EXPECT_DOUBLE_EQ(record.bias, r.shown) << r.volts;
    // The second bias has the same factor: -200 mV is shown as -0.2 V, or as -4 V in high mode.
    EXPECT_DOUBLE_EQ(record.bias2, r.high ? -4.0 : -0.2);
    // The captured bias stays in controller volts without the factor: a row showing 200 V is
    // captured as 10.0.
    EXPECT_DOUBLE_EQ(qvSTM.bias, r.mv / 1000.0) << "captured";
  }
}

TEST_F(ScanParamExportsTest, BiasLimitsStepsAndTextsFollowTheOutputMode) {
  wint_SPMParamBiasType record{};
  // The controller's bias includes the offset. 600 less 100 leaves 500 mV, shown as 0.5 V, and as
  // 10 V once high mode multiplies it by 20 further down.
  stm_setBiasOffset(100);
  stm_setbias_check(600);
  ASSERT_EQ(dl_GetSPMParam_Bias(&record), 0);
  EXPECT_DOUBLE_EQ(record.bias, 0.5) << "relative to the offset";
  EXPECT_EQ(record.lowerLimit, -10.0f);
  EXPECT_EQ(record.upperLimit, 10.0f);
  EXPECT_STREQ(record.lowerLimitText, "-10 V");
  EXPECT_STREQ(record.upperLimitText, "10 V");
  EXPECT_EQ(record.smallStep, 0.005f);
  EXPECT_EQ(record.largeStep, 0.1f);
  stm_setHighBias(1);
  ASSERT_EQ(dl_GetSPMParam_Bias(&record), 0);
  EXPECT_DOUBLE_EQ(record.bias, 10.0);
  EXPECT_STREQ(record.upperLimitText, "200 V");
  // Steps scale with the mode as the limits do: 0.1 V times 20.
  EXPECT_EQ(record.largeStep, 2.0f);
  EXPECT_EQ(dl_GetSPMParam_Bias(nullptr), 0);
}

TEST_F(ScanParamExportsTest, AdvancedBiasSetsOffsetBackBiasAndSelect) {
  wint_SPMParamBiasAdvType record{};
  ASSERT_EQ(dl_GetSPMParam_BiasAdv(&record), 0);
  record.biasOffset = 0.25;
  record.backBias = 20.0;  // relative to the offset: clamped at the controller's end
  record.biasSelect = 2;
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(stm_getBiasOffset(), 250);
  EXPECT_EQ(stm_getBackBias(), 10000);
  EXPECT_EQ(stm_getBiasSelect(), 2);
  // The new offset already counts here: 0.25 + 20 V is held at 10 V, and 10 less 0.25 gives the
  // 9.75 written back.
  EXPECT_DOUBLE_EQ(record.backBias, 9.75);
  // The record now holds applied values, so this second call tests the select alone.
  record.biasSelect = 7;
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(record.biasSelect, 2u) << "an unknown select keeps the present one";
  EXPECT_EQ(Reported("dl_SetSPMParam_BiasAdv select=7"), 1u);
  EXPECT_EQ(stm_getHighBias(), 0) << "the output mode stays";
}

TEST_F(ScanParamExportsTest, FeedbackFilterAndSetPointAreClampedAndWrittenBack) {
  // The stage decides what the set-point means: a reference voltage limited to 10 V in AFM, a
  // tunnelling current in nA in STM.
  StageMode = kStageAFM;
  stm_setAFMMode(1);
  wint_SPMParamFbackFilterType record{};
  ASSERT_EQ(dl_GetSPMParam_FBack(&record), 0);
  EXPECT_STREQ(record.unit, "Reference/V");
  EXPECT_STREQ(record.lowerLimitText, "-10V");
  EXPECT_STREQ(record.upperLimitText, "10V");
  record.filter = 9;  // 1.4
  record.setpoint = 25.0;
  const Writes expected = WritesOf([] {
    stm_setFBfile(1.4);
    stm_setCurrent(10.0);
  });
  // Moves filter and set-point away again, so that the export can't pass by finding the wanted
  // values already in place.
  stm_setFBfile(1.0);
  stm_setCurrent(0.0);
  EXPECT_EQ(WritesOf([&] { ASSERT_EQ(dl_SetSPMParam_FBack(&record), 0); }), expected);
  EXPECT_DOUBLE_EQ(record.setpoint, 10.0);
  EXPECT_EQ(record.filter, 9);
  record.setpoint = kNaN;
  ASSERT_EQ(dl_SetSPMParam_FBack(&record), 0);
  EXPECT_DOUBLE_EQ(stm_getCurrent(), 10.0) << "NaN keeps the set-point";
  // An index of 16 is reported once, yet the call still returns 0: the host learns of it from the
  // report and not from the result.
  record.filter = 16;
  ASSERT_EQ(dl_SetSPMParam_FBack(&record), 0);
  EXPECT_EQ(Reported("Wint2FBFilter 16"), 1u);
}

TEST_F(ScanParamExportsTest, FeedbackStepsInStmFollowTheSetPoint) {
  StageMode = kStageSTM;
  // The small step falls by ten from row to row and stays well below the set-point: 0.0001 nA at
  // 0.005 nA. The large step doesn't fall below 0.01 nA in these rows, so at 0.005 nA it is larger
  // than the set-point itself.
  struct Row {
    f64 current;
    f32 small, large;
  } rows[] = {{1.0, 0.01f, 0.1f}, {0.05, 0.001f, 0.01f}, {0.005, 0.0001f, 0.01f}};
  for (const Row& r : rows) {
    stm_setCurrent(r.current);
    // A fresh record per row, so that a step left unfilled would show as 0 and not as the value of
    // the row before.
    wint_SPMParamFbackFilterType record{};
    ASSERT_EQ(dl_GetSPMParam_FBack(&record), 0);
    EXPECT_STREQ(record.unit, "Current/nA");
    EXPECT_EQ(record.smallStep, r.small) << r.current;
    EXPECT_EQ(record.largeStep, r.large) << r.current;
  }
}

TEST_F(ScanParamExportsTest, AdvancedFeedbackKeepsTheStmCurrentAcrossAGainChange) {
  StageMode = kStageSTM;
  // The record holds an index and not the gain: a gain of 10 appears as gainType 2, and gainType 4
  // below sets 100.
  stm_setCurrentAmpGain(10);
  stm_setCurrent(0.5);
  wint_SPMParamFbackFilterAdvType record{};
  ASSERT_EQ(dl_GetSPMParam_FBackAdv(&record), 0);
  EXPECT_EQ(record.gainType, 2u);
  EXPECT_EQ(record.gainTypes, 7u);
  EXPECT_EQ(record.stageMode, 2u);
  record.gainType = 4;
  record.sampling = 0;
  record.externalOffset = 20.0;
  ASSERT_EQ(dl_SetSPMParam_FBackAdv(&record), 0);
  EXPECT_EQ(getHAgain(), 100);
  // At ten times the gain the same reference would mean another current, so the set-point has to
  // be applied anew after the change. The tolerance leaves room for rounding on the way through
  // the converter.
  EXPECT_NEAR(stm_getCurrent(), 0.5, 0.01);
  EXPECT_EQ(stm_getMainSampleHold(), 1) << "sampling 0 holds";
  EXPECT_EQ(stm_getExtOffset(), 10000);
  EXPECT_DOUBLE_EQ(record.externalOffset, 10.0);
}

TEST_F(ScanParamExportsTest, ScanSizeAndOffsetsAreClampedToTheScannerRange) {
  const f64 range = ScanGeometry.maxScanSize;
  // The third row must pass unclamped with a size of 300 and offsets of 20 and -10, which needs a
  // range well above those values.
  ASSERT_GT(range, 1000.0);
  const f64 half = range / 2.0;
  struct Row {
    f64 size, x, y;
    f64 want_size, want_x, want_y;
  } rows[] = {{-5.0, range, -range, 0.0, half, -half},
              {2.0 * range, kNaN, kInf, range, half, half},
              {300.0, 20.0, -10.0, 300.0, 20.0, -10.0},
              {kNaN, -kInf, 0.0, 300.0, -half, 0.0}};
  // The rows run in order on one state, because a NaN keeps what the row before left. The x offset
  // of row two stays at half after row one, and the size of row four stays at 300 after row three.
  // Sizes are held within 0 and the range, offsets within half the range on either side.
  stm_setfinexy(half, 0.0);
  for (const Row& r : rows) {
    wint_SPMParamScanType record{};
    ASSERT_EQ(dl_GetSPMParam_Scan(&record), 0);
    record.scanSize = r.size;
    record.xOffset = r.x;
    record.yOffset = r.y;
    ASSERT_EQ(dl_SetSPMParam_Scan(&record), 0);
    EXPECT_DOUBLE_EQ(record.scanSize, r.want_size) << r.size;
    EXPECT_DOUBLE_EQ(record.xOffset, r.want_x) << r.x;
    EXPECT_DOUBLE_EQ(record.yOffset, r.want_y) << r.y;
    // A size of 0 is checked in the record only, other sizes also in the controller, to within 1
    // nm.
    if (r.want_size > 0.0) {
      EXPECT_NEAR(stm_getScanSize(), r.want_size, 1.0) << r.size;
    }
    EXPECT_DOUBLE_EQ(qvSTM.xOffset, r.want_x) << "captured";
  }
}

TEST_F(ScanParamExportsTest, ScanRecordShowsLabelsModesAndTakesAcquisitionModeAndClock) {
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(1, 0, 0), 0);
  wint_SPMParamScanType record{};
  ScanGeometry.maxScanSize = 10000.0;
  ASSERT_EQ(dl_GetSPMParam_Scan(&record), 0);
  // The labels are fifteenths of the range, rounded down to whole nm below 1 um and to halves of a
  // um above. Entry 1 is 10000 / 15 = 666 nm, entry 2 is 1333 nm and reads 1.0 um, entry 4 is 2666
  // nm and reads 2.5 um.
  const char* labels[16] = {"0 nm",   "666 nm", "1.0 um", "2.0 um", "2.5 um", "3.0 um",
                            "4.0 um", "4.5 um", "5.0 um", "6.0 um", "6.5 um", "7.0 um",
                            "8.0 um", "8.5 um", "9.0 um", "10.0 um"};
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(record.scanSizeLabels[i], labels[i]) << i;
  // A small range repeats sizes; the list is packed without the repeats.
  ScanGeometry.maxScanSize = 10.0;
  ASSERT_EQ(dl_GetSPMParam_Scan(&record), 0);
  const char* small[] = {"0 nm", "1 nm", "2 nm", "3 nm", "4 nm",  "5 nm",
                         "6 nm", "7 nm", "8 nm", "9 nm", "10 nm", ""};
  // Steps of 10 / 15 nm cut to whole nm run 0, 0, 1, 2, 2, 3 and so on up to 10. That leaves
  // eleven different sizes, so the twelfth entry must be empty.
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(record.scanSizeLabels[i], small[i]) << i;
  EXPECT_EQ(record.stageMode, kStageSTM);
  EXPECT_EQ(record.afmMode, 0);
  EXPECT_EQ(record.always1, 1);
  EXPECT_EQ(record.acqMode, 7) << "Image(256)";
  // Bit n of the mask stands for mode n in the record's own numbering; bit 8 has to be set for the
  // mode chosen below.
  EXPECT_NE(record.validAcqModes & (1u << 8), 0u);
  CClockTable table;
  // The record keeps the clock table as plain bytes. Copying it out avoids reading it through a
  // pointer that may be misaligned; the new index goes back the same way, at the offset of
  // nCurrent alone.
  std::memcpy(&table, record.clockTable, sizeof table);
  EXPECT_EQ(table.nCurrent, stm_getClockIndex());
  EXPECT_NE(std::string(record.scanTime).find(" s"), std::string::npos) << record.scanTime;

  // Image(128) at a slower clock.
  record.acqMode = 8;
  const i32 clock = stm_getClockIndex() + 8;
  std::memcpy(record.clockTable + offsetof(CClockTable, nCurrent), &clock, sizeof clock);
  record.scanOptionFlags[3] = 1;
  ASSERT_EQ(dl_SetSPMParam_Scan(&record), 0);
  // Record and controller number the modes differently: 8 in the record is 5 in the controller and
  // in the captured set.
  EXPECT_EQ(AcqMode.load(), 5u);
  // Only a lower bound: a clock slower than the one asked for is accepted as well.
  EXPECT_GE(stm_getClockIndex(), clock);
  EXPECT_EQ(qvSTM.AutoTitle, 1);
  EXPECT_EQ(qvSTM.acqMode, 5u);
}

TEST_F(ScanParamExportsTest, SwitchingStageThroughTheScanRecordAppliesNothingElse) {
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(1, 0, 0), 0);
  wint_SPMParamScanType record{};
  ASSERT_EQ(dl_GetSPMParam_Scan(&record), 0);
  const f64 size = stm_getScanSize();
  record.stageMode = kStageAFM;
  record.afmMode = 2;
  // The size belongs to the stage under which the record was read. When the same record changes
  // the stage, this extra 1000 must not reach the new stage's settings.
  record.scanSize = size + 1000.0;
  ASSERT_EQ(dl_SetSPMParam_Scan(&record), 0);
  EXPECT_EQ(StageMode.load(), kStageAFM);
  EXPECT_EQ(stm_getAFMMode(), 2);
  EXPECT_DOUBLE_EQ(stm_getScanSize(), size);
  // A stage the controller does not have keeps the present one.
  record.stageMode = 5;
  ASSERT_EQ(dl_SetSPMParam_Scan(&record), 0);
  EXPECT_EQ(StageMode.load(), kStageAFM);
  EXPECT_EQ(Reported("dl_SetSPMParam_Scan 5"), 1u);
}

TEST_F(ScanParamExportsTest, ActiveDialoguesSwitchFamilyAndTheIgnoredOneChangesNothing) {
  Clear();
  // The ignored dialogue still returns 0. It leaves -1 as the active one and a flag of 0, although
  // both further arguments are 1, and writes nothing to the board.
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(8192, 1, 1), 0);
  EXPECT_EQ(ParamDialogue.ActiveDialogue.load(), -1);
  EXPECT_EQ(ParamDialogue.ActiveDialogueFlag.load(), 0);
  EXPECT_TRUE(vorlan::platform::DaqSimWrites().empty());

  // Leaves a mark in the STM settings. Dialogue 4 changes to the AFM set, whose bias is 0, and the
  // 700 must come back when the stage returns to STM.
  stm_setbias_check(700);
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(4, 1, 1), 0);
  EXPECT_EQ(ParamDialogue.ActiveDialogue.load(), 4);
  EXPECT_EQ(ParamDialogue.ActiveDialogueFlag.load(), 1);
  EXPECT_EQ(StageMode.load(), kStageAFM);
  EXPECT_EQ(stm_getAFMMode(), 2);
  EXPECT_EQ(stm_getbias(), 0);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kNormal);
  EXPECT_EQ(sts_param.fc.dataSource, 16u);
  EXPECT_EQ(sts_param.fc.curveCount, 1u);
  EXPECT_EQ(qvSTM.stageMode, u32(kStageAFM)) << "captured";

  // Back to the scan family in STM: the STM set's bias returns.
  wint_SPMParamScanType record{};
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(1, 0, 1), 0);
  ASSERT_EQ(dl_GetSPMParam_Scan(&record), 0);
  record.stageMode = kStageSTM;
  ASSERT_EQ(dl_SetSPMParam_Scan(&record), 0);
  EXPECT_EQ(StageMode.load(), kStageSTM);
  EXPECT_EQ(stm_getbias(), 700);

  ASSERT_EQ(dl_SPMParam_ActiveDialogue(3, 0, 0), 0);
  EXPECT_EQ(Reported("dl_SPMParam_ActiveDialogue 3"), 1u);
  EXPECT_EQ(ParamDialogue.ActiveDialogue.load(), 1) << "an unknown dialogue counts as the scan";
}

TEST_F(ScanParamExportsTest, SourcesOfADialogueReplaceWhatItDoesNotOffer) {
  ASSERT_EQ(dl_SPMParam_ActiveDialogue(2, 0, 0), 0);
  ADCChannels.SetSrc(src::kForce, 0);  // not offered to STM spectroscopy (13: 1, 4, 8)
  ADCChannels.SetSrc(src::kLinearCurrent, 1);
  wint_SPMParamSourceType record{};
  u16 changed = 0;
  ASSERT_EQ(dl_GetSPMParamSource(&record, &changed), 0);
  EXPECT_EQ(record.allowed[0], 13u);
  // The mask adds up the source bits 1, 4 and 8. The second channel may also be switched off, so
  // its mask has the no-signal bit on top.
  EXPECT_EQ(record.allowed[1], 13u + src::kNoSignal);
  EXPECT_EQ(record.source[0], 1u);
  EXPECT_EQ(record.source[1], 4u);
  // Get corrects as well as reports: the channel itself now holds topography in place of the force
  // signal, while changed stays 0. The linear current on channel 1 is bit 4 of the mask and stays.
  EXPECT_EQ(ADCChannels.GetSrc(0), src::kTopography);
  EXPECT_EQ(changed, 0);

  // Set: sources and an ADC's gain and offset.
  record.source[1] = src::kLogCurrent;
  record.adc[0].gain = 4;
  record.adc[0].offset = 120;
  record.adc[0].autoset = 1;
  ASSERT_EQ(dl_SetSPMParamSource(&record), 0);
  EXPECT_EQ(ADCChannels.GetSrc(1), src::kLogCurrent);
  // GetGain takes a source and not a channel number, so the gain sent in adc[0] is looked up under
  // topography, the source of channel 0.
  EXPECT_EQ(ADCChannels.GetGain(src::kTopography), 4u);
  EXPECT_EQ(qvSTM.adc.GetSrc(1), src::kLogCurrent) << "captured";
}

TEST_F(ScanParamExportsTest, OutputSourceAndScanFilter) {
  wint_SPMParamSourceType sources{};
  sources.outputSource = src::kLinearCurrent;
  ASSERT_EQ(dl_SetSPMParamCh2Source(&sources), 0);
  EXPECT_EQ(stm_getOutputSource(), src::kLinearCurrent);
  // Cleared, so that the source found afterwards can only come from the Get.
  sources = {};
  ASSERT_EQ(dl_GetSPMParamCh2Source(&sources), 0);
  EXPECT_EQ(sources.outputSource, u32(src::kLinearCurrent));
  EXPECT_EQ(sources.allowedOutput, 65535u);

  wint_SPMParamScanFilterType filter{4};
  ASSERT_EQ(dl_SetSPMParamTest(&filter), 0);
  filter.filter = 0;
  ASSERT_EQ(dl_GetSPMParamTest(&filter), 0);
  EXPECT_EQ(filter.filter, 4u);
  // 3 is not taken as asked: it is reported, and the record returns with the 1 in use, so that the
  // dialogue doesn't show a filter the controller isn't running.
  filter.filter = 3;
  ASSERT_EQ(dl_SetSPMParamTest(&filter), 0);
  EXPECT_EQ(Reported("stm_setScanFilter 3"), 1u);
  EXPECT_EQ(filter.filter, 1u) << "what the controller took";
}

TEST_F(ScanParamExportsTest, SetExportsCaptureEvenWithoutARecord) {
  // Cleared, so that the 1 afterwards proves a capture took place during the call with a null
  // record.
  qvSTM.valid = 0;
  EXPECT_EQ(dl_SetSPMParam_Bias(nullptr), 0);
  EXPECT_EQ(qvSTM.valid, 1);
  // The unary plus turns these lambdas into plain function pointers of one type. Without it each
  // lambda has a type of its own and the braced list would not compile.
  for (auto get : {+[] { return dl_GetSPMParam_Scan(nullptr); },
                   +[] { return dl_GetSPMParam_AdvScan(nullptr); },
                   +[] { return dl_GetSPMParam_FBack(nullptr); },
                   +[] { return dl_GetSPMParam_FBackAdv(nullptr); },
                   +[] { return dl_GetSPMParam_BiasAdv(nullptr); }})
    EXPECT_EQ(get(), 0);
  EXPECT_EQ(dl_GetSPMParamSource(nullptr, nullptr), 0);
}

TEST_F(ScanParamExportsTest, TheHighVoltageOutputRescalesTheBiasesWhenTheUserAgrees) {
  stm_setbias_check(1500);
  wint_SPMParamBiasAdvType record{};
  ASSERT_EQ(dl_GetSPMParam_BiasAdv(&record), 0);
  record.highBias = 1;
  // The answer has to be queued before the call, because the question is asked and answered inside
  // it.
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdNo);
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(stm_getHighBias(), 0) << "declined";
  EXPECT_EQ(stm_getbias(), 1500);

  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdYes);
  // The record still asks for high mode after the refusal, so the same record can be sent again.
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(stm_getHighBias(), 1);
  // 1500 mV divided by the factor of 20; multiplied again it shows the same 1.5 V at the sample.
  EXPECT_EQ(stm_getbias(), 75);
  EXPECT_EQ(stm_getHold(), 0) << "the feedback runs again";
  wint_SPMParamBiasType bias{};
  ASSERT_EQ(dl_GetSPMParam_Bias(&bias), 0);
  EXPECT_DOUBLE_EQ(bias.bias, 1.5) << "the same voltage at the sample";

  record.highBias = 0;
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdYes);
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(stm_getHighBias(), 0);
  EXPECT_EQ(stm_getbias(), 1500);
  // 600 mV in high mode stands for 12 V: the normal output's end.
  stm_setHighBias(1);
  stm_setbias_check(600);
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdYes);
  // The record still asks for the normal output from the step before, so this call leaves high
  // mode.
  ASSERT_EQ(dl_SetSPMParam_BiasAdv(&record), 0);
  EXPECT_EQ(stm_getbias(), 10000);
  const auto boxes = Boxes();
  // One box for each of the four Set calls; switching through stm_setHighBias asks nothing.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NE(boxes[0].text.find("Change the voltage output mode."), std::string::npos);
}
