// The oscilloscope on the simulated DT3016: blocks armed through the exports,
// completed on the manual clock, announced to the oscilloscope window and
// converted into screen units; pause, stop, abort and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "board_test_support.h"
#include "platform/kolt_unit.h"
#include "platform/sim_photodiode.h"
#include "platform/ui.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/pd_adjustment.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/stored_blocks.h"
#include "vorlan/callbacks.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_actions.h"
#include "vorlan/scanlib_oscilloscope.h"

namespace {

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

constexpr u32 kHostWindow = 1;
constexpr u32 kOscilWindow = 7;

std::vector<u32> g_notices;      // messages posted to the oscilloscope window
std::vector<u16> g_state_calls;  // ap_OscilloscopeState

class OscilTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Open("DT3016");
    ScanHostWindow = kHostWindow;
    ScanMode = kScanClosed;
    g_notices.clear();
    g_state_calls.clear();
    ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == kHostWindow && message >= 1124 && message <= 1135)
        dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                          static_cast<i32>(lparam));
      else if (window == kOscilWindow)
        g_notices.push_back(message);
    });
    ApCallbackFunctionTableType table{};
    table.slot[ApSlot(ap::kOscilloscopeState)] = reinterpret_cast<ApCallbackSlot>(
        static_cast<ap::StateFn>([](u16 s) { g_state_calls.push_back(s); }));
    ApCopyCallbackTable(&table);
    // Sources 16 and 32 read ADCs 4 and 5 as plain volts.
    ol::DaqSimSetInput(4, [](std::uint64_t) { return 1.0; });
    ol::DaqSimSetInput(5, [](std::uint64_t) { return -0.5; });
    ASSERT_EQ(dl_InitOscil(kOscilWindow), 0);
  }
  void TearDown() override {
    if (OscilStts != kOscilOff) FinishOscil();
    OscilStts = kOscilOff;
    OscilInitialised = 0;
    ApCopyCallbackTable(nullptr);
    BoardTest::TearDown();
  }

  // 256 points a trace at 1 ms a division: the two-trace block takes 8 ms.
  static wint_OscilParamType Param(u32 source0, u32 source1) {
    wint_OscilParamType p{};
    p.timeBaseIndex = 10;
    p.points = 256;
    p.trace[0].source = source0;
    p.trace[1].source = source1;
    for (auto& t : p.trace) t.sensitivityIndex = 10;  // 1 V a division
    return p;
  }

  // Lets the block complete and its messages arrive.
  void Complete(std::uint32_t ms = 8) {
    clock_.AdvanceMs(ms);
    ol::DaqService();
  }

  std::vector<i16> data_ = std::vector<i16>(2 * kOscilMaxPoints, 0x5555);
};

TEST_F(OscilTest, TwoTracesAreAcquiredAnnouncedAndConvertedToScreenUnits) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  EXPECT_EQ(OscilStts, kOscilAcquiring);
  EXPECT_EQ(OscilAbort(), 1);
  EXPECT_TRUE(ol::DaqSimAdRunning());
  Complete(7);
  EXPECT_TRUE(g_notices.empty());  // not due yet
  Complete(1);
  ASSERT_EQ(g_notices, std::vector<u32>{kOscilBufferNotice});

  ASSERT_EQ(dl_GetOscilData(data_.data(), &p), 0);
  // 1 V and -0.5 V at 1 V a division: 2047 / 8 counts a volt, truncated.
  for (int j = 0; j < 256; ++j) {
    ASSERT_EQ(data_[j], 255) << j;
    ASSERT_EQ(data_[256 + j], -127) << j;
  }
  EXPECT_EQ(data_[512], 0x5555);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_EQ(OscilAbort(), 0);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());

  // Ready again: the next block is armed and delivered the same way.
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  Complete();
  EXPECT_EQ(dl_GetOscilData(data_.data(), &p), 0);
  EXPECT_EQ(data_[0], 255);
}

TEST_F(OscilTest, OnlyTraceOneOnAcquiresOneChannelIntoTheSecondBlock) {
  wint_OscilParamType p = Param(0, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  EXPECT_EQ(OscilSourceTable[0].source, 0u);
  EXPECT_EQ(OscilSourceTable[1].source, 32u);
  Complete();  // one channel at half the clock
  ASSERT_EQ(dl_GetOscilData(data_.data(), &p), 0);
  for (int j = 0; j < 256; ++j) {
    ASSERT_EQ(data_[j], 0x5555) << j;
    ASSERT_EQ(data_[256 + j], -127) << j;
  }
}

TEST_F(OscilTest, TraceModesCentreOnTheOffsetAndTheScreenLimitsHold) {
  // Source 16 rises by 10 mV a point: mode 4 removes the slope and the
  // mean, mode 2 only the mean, which leaves the ramp around the offset.
  ol::DaqSimSetInput(4, [](std::uint64_t k) { return 0.25 + 0.01 * static_cast<double>(k / 2); });
  wint_OscilParamType p = Param(16, 32);
  p.trace[0].mode = 4;
  p.trace[0].offset = 2.0;  // two divisions up
  p.trace[1].mode = 0;
  p.trace[1].sensitivityIndex = 1;  // 1 mV a division: -0.5 V is far off screen
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  Complete();
  ASSERT_EQ(dl_GetOscilData(data_.data(), &p), 0);
  for (int j = 0; j < 256; ++j) {
    ASSERT_NEAR(data_[j], 511, 1) << j;  // 2 x 2047 / 8
    ASSERT_EQ(data_[256 + j], -1024) << j;
  }

  p.trace[0].mode = 2;
  p.trace[0].offset = 0.0;
  p.trace[1].sensitivityIndex = 10;
  p.trace[1].offset = 9.0;  // 9 V drawn 9 divisions up: beyond the top
  ol::DaqSimSetInput(5, [](std::uint64_t) { return 9.0; });
  p.trace[1].mode = 0;
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  Complete();
  ASSERT_EQ(dl_GetOscilData(data_.data(), &p), 0);
  EXPECT_NEAR(data_[0], -326, 1);  // 1.275 V below the ramp's mean
  EXPECT_NEAR(data_[255], 326, 1);
  EXPECT_NEAR(data_[0] + data_[255], 0, 2);
  EXPECT_EQ(data_[256], 1023);
}

TEST_F(OscilTest, RefusedStartsLeaveTheBoardAlone) {
  struct Case {
    const char* what;
    i32 scan_mode;
    i16 points;
    i16 result;
    const char* report;  // "" for none
  } cases[] = {
      {"during a scan", kScanScanning, 256, 1, ""},
      {"while idle", kScanIdle, 256, 1, ""},
      {"too many points", kScanClosed, 2049, 1, "dl_StartOscilDA 2049 1"},
      {"negative points", kScanFinished, -1, 1, "dl_StartOscilDA -1 1"},
  };
  for (const Case& c : cases) {
    ScanMode = c.scan_mode;
    wint_OscilParamType p = Param(16, 32);
    p.points = c.points;
    EXPECT_EQ(dl_StartOscilDA(&p), c.result) << c.what;
    EXPECT_EQ(OscilStts, kOscilReady) << c.what;
    EXPECT_FALSE(ol::DaqSimAdRunning()) << c.what;
    EXPECT_EQ(ol::DaqSimBufferCount(), 0) << c.what;
    if (*c.report) {
      EXPECT_EQ(ErrorLines(c.report).size(), 1u) << c.what;
    }
  }
  ScanMode = kScanClosed;
  wint_OscilParamType none = Param(0, 0);
  EXPECT_EQ(dl_StartOscilDA(&none), 0);  // nothing to acquire
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_FALSE(ol::DaqSimAdRunning());

  wint_OscilParamType full = Param(16, 32);
  full.points = 2048;
  EXPECT_EQ(dl_StartOscilDA(&full), 0);
  EXPECT_EQ(OscilStts, kOscilAcquiring);
}

TEST_F(OscilTest, AStartWithoutInitialisationIsReported) {
  ASSERT_EQ(dl_FinishOscil(), 0);
  wint_OscilParamType p = Param(16, 32);
  EXPECT_EQ(dl_StartOscilDA(&p), 1);
  EXPECT_EQ(ErrorLines("StartOscilDA OscilStts=  0").size(), 1u);
  EXPECT_EQ(ErrorLines("dl_StartOscilDA 256 0").size(), 1u);
  EXPECT_FALSE(ol::DaqSimAdRunning());
}

TEST_F(OscilTest, AChangedRecordGetsNoDataButTheBlockIsFreed) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  Complete();
  p.trace[0].offset = 1.0;
  EXPECT_EQ(dl_GetOscilData(data_.data(), &p), 1);
  EXPECT_EQ(data_[0], 0x5555);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_EQ(OscilBufFree, 1);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(OscilTest, AnUnfinishedBlockIsNotReadAndTheAcquisitionEnds) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  Complete(2);
  EXPECT_EQ(dl_GetOscilData(data_.data(), &p), 1);
  EXPECT_EQ(data_[0], 0x5555);
  EXPECT_EQ(ErrorLines("GetOscilData OscilBufNo 0").size(), 1u);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(OscilTest, PauseStopsAndResumesWithTheHostTold) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  EXPECT_EQ(dl_pb_OscilPause(1), 1);
  EXPECT_EQ(OscilStts, kOscilPaused);
  EXPECT_EQ(OscilAbort(), 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_EQ(dl_StartOscilDA(&p), 1);  // paused: not armed
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(dl_pb_OscilPause(0), 0);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_EQ(g_state_calls, (std::vector<u16>{1, 0}));

  // GetOscilData while paused leaves the pause.
  dl_pb_OscilPause(1);
  EXPECT_EQ(dl_GetOscilData(data_.data(), &p), 1);
  EXPECT_EQ(OscilStts, kOscilReady);
}

TEST_F(OscilTest, StopAndAcquisitionMessagesEndTheAcquisition) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  OscilStop();
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  OscilStop();  // ready: nothing more to do
  EXPECT_EQ(OscilStts, kOscilReady);

  // While acquiring, StartOscilDA takes the ring's next message: none yet,
  // then the over-run, which stops the oscilloscope.
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  EXPECT_EQ(dl_StartOscilDA(&p), 1);
  EXPECT_EQ(OscilStts, kOscilAcquiring);
  ol::DaqSimForceOverrun();
  ol::DaqService();
  DebugFlag = 1;
  EXPECT_EQ(dl_StartOscilDA(&p), 1);
  DebugFlag = 0;
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_TRUE(ErrorLines("StartOscilDA Handle").empty());

  // A message of another acquisition is reported, then stops it as well.
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  dl_DTScanMessages(1131, 3, static_cast<i32>(kTagScan));
  EXPECT_EQ(dl_StartOscilDA(&p), 1);
  EXPECT_EQ(ErrorLines("StartOscilDA Handle=1000. Expecting 4000").size(), 1u);
  EXPECT_EQ(ErrorLines("!!msg=0x46B hdass=0x3 lParam=0x1000.").size(), 1u);
  EXPECT_EQ(OscilStts, kOscilReady);
  EXPECT_FALSE(ol::DaqSimAdRunning());
}

TEST_F(OscilTest, ABoardFailureLeavesTheOscilloscopeReadyWithNothingHeld) {
  for (auto op : {ol::DaqOp::kClockFrequency, ol::DaqOp::kStart}) {
    ol::DaqSimFail(op, 0x16);
    wint_OscilParamType p = Param(16, 32);
    EXPECT_EQ(dl_StartOscilDA(&p), 1);
    EXPECT_EQ(OscilStts, kOscilReady);
    OscilStop();
    GetOscilData(data_.data(), &p);
    EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  }
}

TEST_F(OscilTest, FinishStopsARunningOscilloscopeOnce) {
  wint_OscilParamType p = Param(16, 32);
  ASSERT_EQ(dl_StartOscilDA(&p), 0);
  EXPECT_EQ(dl_FinishOscil(), 0);
  EXPECT_EQ(OscilStts, kOscilOff);
  EXPECT_EQ(OscilInitialised, 0);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
  EXPECT_EQ(g_state_calls, std::vector<u16>{0});
  EXPECT_EQ(dl_FinishOscil(), 1);
  EXPECT_EQ(ErrorLines("FinishOscil OscilOff=0").size(), 1u);
  OscilStop();  // not initialised: nothing
  EXPECT_EQ(dl_InitOscil(kOscilWindow), 0);
  EXPECT_EQ(dl_InitOscil(kOscilWindow), 0);
  EXPECT_EQ(ErrorLines("InitOscil OscilStts=4").size(), 1u);
  EXPECT_EQ(ErrorLines("InitOscil OscilInitialised").size(), 1u);
}

TEST(OscilTables, TimeBasesAndSensitivities) {
  struct {
    i32 code, points, traces;
    double hz;
  } clocks[] = {
      {1, 2048, 1, 2048 / 8.0 * 1e6},
      {10, 256, 2, 64000.0},
      {18, 2048, 2, 1024.0},
      {27, 800, 1, 0.2},
  };
  for (const auto& c : clocks)
    EXPECT_DOUBLE_EQ(GetOscilClockFrequency(c.code, c.points, c.traces), c.hz) << c.code;
  struct {
    u32 code;
    double units;
  } sens[] = {{1, 0.001}, {9, 0.5}, {10, 1.0}, {25, 100000.0}};
  for (const auto& s : sens) EXPECT_DOUBLE_EQ(ConvertOscilSesitivity(s.code), s.units) << s.code;
}

TEST_F(OscilTest, AnOffsetThatIsNotANumberDrawsAtZero) {
  OscilTraceParam trace{};
  trace.sensitivityIndex = 10;
  trace.offset = std::numeric_limits<double>::quiet_NaN();
  const i16 samples[3] = {3276, -3276, 0};
  i16 out[3] = {7, 7, 7};
  EXPECT_EQ(OscilConvertTrace(&trace, samples, out, 16, 3, 1, 0, 1, 1), 0);
  for (i16 v : out) EXPECT_EQ(v, 0);
  EXPECT_EQ(OscilConvertTrace(&trace, samples, out, 0, 3, 1, 0, 1, 1), 1);  // no source
}

TEST_F(OscilTest, OutOfRangeCodesFallBackWithAReport) {
  EXPECT_DOUBLE_EQ(GetOscilClockFrequency(28, 800, 1), 800 / 8.0 * 100.0);
  EXPECT_DOUBLE_EQ(GetOscilClockFrequency(0, 800, 1), 800 / 8.0 * 100.0);
  EXPECT_DOUBLE_EQ(ConvertOscilSesitivity(0), 10.0);
  EXPECT_DOUBLE_EQ(ConvertOscilSesitivity(26), 10.0);
  EXPECT_EQ(ErrorLines("GetOscilClockFrequency 28").size(), 1u);
  EXPECT_EQ(ErrorLines("ConvertOscilSesitivity 0").size(), 1u);
}

TEST_F(OscilTest, ParameterRecordIsKeptAndHandedOutUpToDate) {
  wint_OscilParamType p = Param(2, 4);  // source 2 is not offered without the KOLT2 unit
  p.trace[0].offset = 25.0;
  p.trace[1].offset = -11.0;
  p.trace[1].sensitivityIndex = 0;
  p.timeBaseIndex = 1;
  dl_SetOscilParam(&p);
  EXPECT_EQ(double{p.trace[0].offset}, 10.0);  // limited in the caller's record too
  EXPECT_EQ(double{p.trace[1].offset}, -10.0);
  EXPECT_EQ(double{OscilParam.trace[0].offset}, 10.0);

  wint_OscilParamType out{};
  out.trace[0].source = 2;
  out.trace[1].source = 4;  // two traces: 512 samples a division
  dl_GetOscilParam(&out);
  EXPECT_EQ(+out.fixedWord, 0xFE0000u);
  EXPECT_EQ(+out.trace[0].allowedSources, 0x1FBDu);
  EXPECT_EQ(+out.trace[0].source, 0u);
  EXPECT_EQ(+out.trace[1].source, 4u);
  // 512 / time per division stays within 100 kHz from 10 ms a division (13).
  EXPECT_EQ(+out.allowedTimeBases, 0xFE000u);
  EXPECT_EQ(+out.timeBaseIndex, 13);
  EXPECT_NE(+out.trace[1].validSensitivities, 0u);
  EXPECT_NE(out.trace[1].validSensitivities & (1u << out.trace[1].sensitivityIndex), 0u);
  EXPECT_EQ(std::memcmp(&out, &OscilParam, sizeof out), 0);
}

// A person looking at the photodiode display: while the box is open the
// host keeps ticking, and each look at the display happens in `during`.
class PersonAtTheBox : public ol::ScriptedUi {
 public:
  std::function<void()> during;
  int MessageBox(const std::string& text, const std::string&, std::uint32_t style) override {
    if (during) during();
    texts.push_back(text);
    return style == 0 ? ol::kIdOk : ol::kIdYes;
  }
  std::vector<std::string> texts;
};

// While the adjustment's box is open the display follows the detector on
// every tick, the oscilloscope stays off and the ADC and oscillator are set
// up for it; afterwards everything is as it was.
TEST_F(OscilTest, PhotodiodeAdjustmentFollowsTheDetectorWhileItsBoxIsOpen) {
  // The laser spot 1 mm above the detector's centre, 1 mm to the left.
  ol::SimPhotodiode spot{-1.0, 1.0, 5.0, 7.0};
  const auto place = [&spot] {
    ol::SimSetPhotodiode(spot, CADCChannel::Source2Channel(16), CADCChannel::Source2Channel(32),
                         CADCChannel::Source2Channel(64));
  };
  place();
  ADCChannels.SetGainOffset(4, 120, 1024);
  stm_setSPMScanMode(2);
  KOLTParam.SetOSC(1);
  DebugFlag = 1;

  PersonAtTheBox person;
  std::vector<std::array<i16, 4>> markers;
  std::vector<i32> bars;
  person.during = [&] {
    EXPECT_TRUE(PDAdjustmentInProgress());
    EXPECT_EQ(ADCChannels.GetGain(1024), 1u);
    EXPECT_EQ(ADCChannels.GetOffset(1024), 0);
    EXPECT_EQ(KOLTParam.GetOSC(-1), 0);
    EXPECT_EQ(stm_getSPMScanMode(), 1u);
    EXPECT_EQ(AdjustPD(1), 0) << "a second adjustment does nothing";
    wint_OscilParamType p = Param(16, 32);
    EXPECT_EQ(dl_StartOscilDA(&p), 1);
    EXPECT_EQ(OscilStts, kOscilReady);
    // The person moves the spot to the centre of the detector, one axis a look.
    for (int look = 0; look < 2; ++look) {
      if (look == 1) spot.x_mm = 0.0;
      place();
      dl_MainScanFunction1(nullptr);
      std::array<i16, 4> m{};
      i32 bar = 0;
      GetPDAdjustmentMarker(m.data(), &bar);
      markers.push_back(m);
      bars.push_back(bar);
    }
  };
  ol::UiService* previous = ol::SetUi(&person);
  EXPECT_EQ(AdjustPD(1), 1);
  ol::SetUi(previous);
  DebugFlag = 0;

  EXPECT_EQ(person.texts, std::vector<std::string>{"Continue the tuning sequence ?"});
  // -5 V on C-D puts the marker a quarter from the plot's right edge, 0 V
  // at its middle; +5 V on A-B three quarters down; a sum of 7 V fills
  // half the bar.
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0], (std::array<i16, 4>{394, 398, 377, 381}));
  EXPECT_EQ(markers[1][0], 279);
  EXPECT_EQ(bars[0], 229);
  EXPECT_FALSE(PDAdjustmentInProgress());
  EXPECT_EQ(ADCChannels.GetGain(1024), 4u);
  EXPECT_EQ(ADCChannels.GetOffset(1024), 120);
  EXPECT_EQ(KOLTParam.GetOSC(-1), 1);
  EXPECT_EQ(stm_getSPMScanMode(), 2u);
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "Oscilloscope disabled").size(), 1u);

  // Without the question the box only says so, and the result is 0.
  person.during = nullptr;
  person.texts.clear();
  previous = ol::SetUi(&person);
  EXPECT_EQ(AdjustPD(0), 0);
  ol::SetUi(previous);
  EXPECT_EQ(person.texts, std::vector<std::string>{"PD adjustment completed ?"});
}

// The library's own adjustment from the host's button: the windows are
// closed, the measurement window opened for it, the box answered, and the
// windows closed again.
TEST_F(OscilTest, AdjustButtonRunsTheAdjustmentInItsOwnWindow) {
  static std::vector<std::string> windows;
  windows.clear();
  ApCallbackFunctionTableType table{};
  table.slot[ApSlot(ap::kOpenDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16 w, i32 width, i32 height, const char* title) {
        windows.push_back("open " + std::to_string(w) + " " + std::to_string(width) + "x" +
                          std::to_string(height) + " " + title);
      });
  table.slot[ApSlot(ap::kCloseDisplayWindow)] = reinterpret_cast<ApCallbackSlot>(
      +[](u16 w) { windows.push_back("close " + std::to_string(w)); });
  ApCopyCallbackTable(&table);
  PersonAtTheBox person;
  person.during = [] {
    EXPECT_TRUE(PDAdjustmentInProgress());
    windows.push_back("box");
  };
  ol::UiService* previous = ol::SetUi(&person);
  EXPECT_EQ(dl_pb_AdjustPID(), 1);
  ol::SetUi(previous);
  EXPECT_EQ(person.texts, std::vector<std::string>{"PD adjustment completed ?"});
  EXPECT_EQ(windows, (std::vector<std::string>{"close 65535",
                                               "open 5 512x512 Adjust Photo Detector Position",
                                               "box", "close 5", "close 65535"}));
  EXPECT_FALSE(PDAdjustmentInProgress());
}

}  // namespace
