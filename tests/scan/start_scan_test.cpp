// The scan start on the simulated instrument: a topography start queues the
// buffers and runs to the last line, the image follows the offset registers,
// the refusals and clean-ups leave the engine idle, and the scan variables
// and live display sizes per acquisition mode.
#include "scan/engine/start_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/image_header.h"
#include "buffer_table_support.h"
#include "platform/sim_sample.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/scan_control.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

namespace {

class Start : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    buffers_.Install();
    ScanHostWindow = 1;
    ScanEngine.Reset();
    qvSTM.upDownScan = 0;
    ADCChannels.Init();
    ol::ResetSimSample();
    ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1 && message >= 1124 && message <= 1135)
        dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                          static_cast<i32>(lparam));
    });
    IntClkFlag = 1;
    stm_updateScanRange();
    stm_setfinexy(0.0, 0.0);
    stm_setScanEnable(0);  // raster mode, as a topography start leaves it
    // A data folder of this test's own (one an earlier test chose may be
    // gone with its product folder).
    dl_SetDataDirectoryName("C:\\Vorlan\\data");
  }
  void TearDown() override {
    buffers_.Remove(static_cast<i32>(qvSTM.acqMode));
    for (auto*& s : ScanSlots) FreeScanImage(&s);
    ApCopyCallbackTable(&empty_table_);
    ol::ResetSimSample();
    qvSTM.upDownScan = 0;
    GeometryTest::TearDown();
  }

  static void Mode(u32 mode) { SelectModeAndClock(mode); }

  // Ticks the board until the scan leaves state 8, taking every finished
  // buffer into the slot's item; the image it made.
  std::vector<i16> RunToEnd(i32 mode) {
    int rounds = 0;
    while (ScanMode.load() == kScanScanning && rounds++ < 20000) {
      clock_.AdvanceMs(65);
      ol::DaqService();
      while (LineArrived()) GetNewScanLine(ScanSlots[0], mode);
    }
    EXPECT_EQ(ScanMode.load(), kScanAllPoints);
    const ImageHeaderType* im = ScanSlots[0];
    if (!im) return {};
    const auto* p = reinterpret_cast<const i16*>(im->pixelData);
    return std::vector<i16>(p, p + im->nx * im->ny);
  }

  static int Queued() {
    int n = 0;
    for (int i = 0; i < kMaxScanBuffers; ++i) n += BufferFree[i] == 0;
    return n;
  }

  TestBufferTable buffers_;
  ApCallbackFunctionTableType empty_table_{};
};

TEST_F(Start, TopographyStartQueuesTheBuffersAndRunsToTheLastLine) {
  Mode(3);
  stm_setScanSize(500.0);
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(StartScanLevel, 0);
  EXPECT_EQ(scan_nx, 512);
  EXPECT_EQ(scan_ny, 512);
  EXPECT_EQ(NBuff, 512);
  EXPECT_EQ(Queued(), 512);
  EXPECT_TRUE(ol::DaqSimAdRunning());
  EXPECT_EQ(StopAtEndOfScan, 1);
  ASSERT_NE(ScanSlots[0], nullptr);
  EXPECT_EQ(ScanSlots[0]->nx, 512);
  EXPECT_EQ(ScanCondition.acqMode, 3u);
  EXPECT_EQ(ScanChannels[0].source, ADCChannels.GetSrc(0));
  EXPECT_EQ(ScanChannels[0].direction, 1);
  EXPECT_EQ(stm_getResetScan(), 0) << "the controller's scan is released";

  const std::vector<i16> image = RunToEnd(3);
  EXPECT_EQ(CurPointRecv, 512 * 512);
  // Terraces rise along X: the right edge of a line stands above its left.
  ASSERT_EQ(image.size(), 512u * 512u);
  EXPECT_GT(image[200 * 512 + 500], image[200 * 512 + 10]);
}

TEST_F(Start, RepeatedStartKeepsScanningAtTheEnd) {
  Mode(5);
  ScanMode = kScanFinished;
  StartScan(&ScanSlots[0], 1, 0, kStartNormal);
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(StopAtEndOfScan, 0);
}

// An over-run stops the scan and starts it again from the top, as single
// or repeated as it was.
TEST_F(Start, OverrunStartsTheScanAgain) {
  Mode(5);
  for (i16 repeat : {i16{0}, i16{1}}) {
    ScanMode = kScanIdle;
    StartScan(&ScanSlots[0], repeat, 0, kStartNormal);
    ASSERT_EQ(ScanMode.load(), kScanScanning);
    clock_.AdvanceMs(65);
    ol::DaqService();
    while (LineArrived()) GetNewScanLine(ScanSlots[0], 5);
    ASSERT_GT(CurPointRecv, 0);
    ol::DaqSimForceOverrun();
    clock_.AdvanceMs(65);
    ol::DaqService();
    while (LineArrived()) GetNewScanLine(ScanSlots[0], 5);
    EXPECT_EQ(ScanMode.load(), kScanScanning) << repeat;
    EXPECT_EQ(StopAtEndOfScan, repeat == 0 ? 1 : 0);
    ASSERT_NE(ScanSlots[0], nullptr);
    EXPECT_TRUE(ol::DaqSimAdRunning());
    EXPECT_TRUE(ErrorLines("InitialiseBuffers2821").empty());
    const std::vector<i16> image = RunToEnd(5);
    EXPECT_EQ(CurPointRecv, 128 * 128);
    DeallocateBuffers2821(5);
    FreeScanImage(&ScanSlots[0]);
  }
}

// The X offset register moves the probe: the same terraces appear shifted by
// offset / pixel size.
TEST_F(Start, OffsetRegistersShiftTheImage) {
  ol::SimSample().lattice_amp_nm = 0.0;
  ol::SimSample().noise_nm = 0.0;
  Mode(5);  // 128 x 128
  const double size = 1280.0, pixel = size / 127.0;
  const int shift = 12;
  stm_setScanSize(size);
  auto scan = [&](double x_nm) {
    stm_setfinexy(x_nm, 0.0);
    ScanMode = kScanIdle;
    StartScan(&ScanSlots[0], 0, 0, kStartNormal);
    EXPECT_EQ(ScanMode.load(), kScanScanning);
    std::vector<i16> image = RunToEnd(5);
    FreeScanImage(&ScanSlots[0]);
    DeallocateBuffers2821(5);
    return image;
  };
  const std::vector<i16> a = scan(0.0);
  const std::vector<i16> b = scan(shift * pixel);
  ASSERT_EQ(a.size(), 128u * 128u);
  ASSERT_EQ(b.size(), a.size());
  // The shift j at which b[x] matches a[x + j] best.
  int best = 0;
  long best_err = -1;
  for (int j = -30; j <= 30; ++j) {
    long err = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 40; x < 88; ++x) err += std::labs(b[y * 128 + x] - a[y * 128 + x + j]);
    if (best_err < 0 || err < best_err) {
      best_err = err;
      best = j;
    }
  }
  EXPECT_EQ(best, shift);
}

TEST_F(Start, RefusalsLeaveTheEngineAlone) {
  Mode(3);
  ScanMode = kScanClosed;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(ErrorLines("Start Scan 2").size(), 1u);

  AcqMode = 19;
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(ErrorLines("Start Scan 1 - 19").size(), 1u);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(NBuff, -1);
  EXPECT_EQ(ScanSlots[0], nullptr);
  EXPECT_EQ(StartScanLevel, 0);
}

TEST_F(Start, StartWhilePausedAsksToAbort) {
  Mode(3);
  ScanMode = kScanPaused;
  ol::DefaultUi().QueueAnswer(2);  // Cancel
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  auto asked = [] {
    int n = 0;
    for (const auto& b : Boxes()) n += b.text == "Scan already in progress/ Abort ?";
    return n;
  };
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(ScanMode.load(), kScanPaused);

  ol::DefaultUi().QueueAnswer(1);  // OK
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(ScanMode.load(), kScanAborted) << "stopped, not started again";
  EXPECT_EQ(ScanSlots[0], nullptr);
}

// Failures after the buffers were queued take everything back: nothing stays
// queued, the slot is empty, the state is the one before the start.
TEST_F(Start, FailedStartsCleanUp) {
  Mode(3);
  struct Case {
    ol::DaqOp op;
    OlStatus status;
  } cases[] = {
      {ol::DaqOp::kPutBuffer, 203},
      {ol::DaqOp::kStart, 1},
  };
  for (const Case& c : cases) {
    ScanMode = kScanFinished;
    ol::DaqSimFail(c.op, c.status, 1);
    StartScan(&ScanSlots[0], 0, 0, kStartNormal);
    EXPECT_EQ(ScanMode.load(), kScanFinished) << static_cast<int>(c.op);
    EXPECT_EQ(ScanSlots[0], nullptr);
    EXPECT_EQ(NBuff, -1);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(StartScanLevel, 0);
  }
  // The next start is not refused.
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(ScanMode.load(), kScanScanning);
}

TEST_F(Start, ResumeKeepsTheItem) {
  Mode(20);
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  ASSERT_EQ(ScanMode.load(), kScanScanning);
  ImageHeaderType* item = ScanSlots[0];
  DeallocateBuffers2821(20);
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 1024 * 100, kStartResumeTopo);
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(ScanSlots[0], item);
  EXPECT_TRUE(ErrorLines("StartScan rpt=").empty()) << "mode 20 may resume part-way";
}

// The display windows: prepared from 1 up to the host's first refusal.
std::vector<int> g_shown;
TEST_F(Start, DisplayWindowsUpToTheHostsFirstRefusal) {
  ApCallbackFunctionTableType table{};
  table.slot[ApSlot(ap::kShowDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16 w, i32) -> i32 {
        g_shown.push_back(w);
        return w < 3 ? 1 : 0;
      });
  ApCopyCallbackTable(&table);
  g_shown.clear();
  Mode(5);
  ScanMode = kScanIdle;
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(g_shown, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(ScanDisplayInitialised, 1);

  // A host that never refuses is asked up to the last window the library uses.
  table.slot[ApSlot(ap::kShowDisplayWindow)] =
      reinterpret_cast<ApCallbackSlot>(+[](u16 w, i32) -> i32 {
        g_shown.push_back(w);
        return 1;
      });
  ApCopyCallbackTable(&table);
  g_shown.clear();
  InitialiseDisplay(5);
  ASSERT_EQ(g_shown.size(), kHighestDisplayWindow + 1u);
  EXPECT_EQ(g_shown[kHighestDisplayWindow - 1], kHighestDisplayWindow);
}

// Sizes per acquisition mode, and the live display derived from them.
TEST_F(Start, ScanVariablesAndDisplayPerMode) {
  struct Case {
    u32 mode;
    u16 up_down;
    i16 nx, ny, cnx, updown, dnx, dny, sx, sy;
  } cases[] = {
      {1, 1, 1024, 2048, 1024, 1, 512, 512, 2, 2}, {3, 1, 512, 1024, 512, 1, 512, 512, 1, 1},
      {2, 1, 512, 512, 512, 0, 512, 512, 1, 1},    {4, 0, 256, 256, 256, 0, 256, 256, 1, 1},
      {9, 0, 512, 256, 256, 0, 512, 256, 1, 1},    {9, 1, 512, 512, 256, 1, 512, 512, 1, 1},
      {29, 0, 1024, 512, 512, 0, 512, 512, 2, 1},  {10, 0, 1024, 256, 256, 0, 512, 512, 1, 1},
      {32, 1, 64, 64, 64, 0, 64, 64, 1, 1},
  };
  for (const Case& c : cases) {
    Mode(c.mode);
    qvSTM.upDownScan = c.up_down;
    ASSERT_EQ(InitialiseSTM(static_cast<i32>(c.mode)), 1) << c.mode;
    ASSERT_EQ(InitialiseScanVariables(static_cast<i32>(c.mode)), 1) << c.mode;
    EXPECT_EQ(scan_nx, c.nx) << c.mode;
    EXPECT_EQ(scan_ny, c.ny) << c.mode;
    EXPECT_EQ(ChannelNx, c.cnx) << c.mode;
    EXPECT_EQ(UpDownScan, c.updown) << c.mode;
    EXPECT_EQ(DisplayNx, c.dnx) << c.mode;
    EXPECT_EQ(DisplayNy, c.dny) << c.mode;
    EXPECT_EQ(DispScaleX, c.sx) << c.mode;
    EXPECT_EQ(DispScaleY, c.sy) << c.mode;
    EXPECT_EQ(scan_pl, c.mode == acq::kImage64 ? 64 : scan_nx * scan_pa) << c.mode;
  }
  qvSTM.upDownScan = 0;

  // A curve of 300 points is acquired with 64 more samples.
  sts_param.iv.nPoints = 300;
  sts_param.iv.curveCount = 4;
  i16 nx, ny, planes, pa, pl, ud, cnx, cny;
  GetScanVariables(12, 0, &nx, &ny, &planes, &pa, &pl, &ud, &cnx, &cny);
  EXPECT_EQ(nx, 364);
  EXPECT_EQ(ny, 4);
  EXPECT_EQ(pl, 364);
  EXPECT_EQ(pa, 1);
  // The mapping mode: planes from the bias count, at least 16.
  for (u32 bias : {8u, 40u}) {
    sts_param.mappingPoints = bias;
    GetScanVariables(11, 0, &nx, &ny, &planes, &pa, &pl, &ud, &cnx, &cny);
    EXPECT_EQ(planes, bias > 16 ? 40 : 16);
    EXPECT_EQ(pl, 128 * (planes + 1));
  }
  sts_param = CSPSParamBlock{};
  GetScanVariables(19, 0, &nx, &ny, &planes, &pa, &pl, &ud, &cnx, &cny);
  EXPECT_EQ(nx, -1);
  EXPECT_EQ(ErrorLines("GetScanVariables 19").size(), 1u);
}

// Channel sources and directions of the multi-channel modes, and the A/D
// selector they make.
TEST_F(Start, ChannelsAndDirectionsPerMode) {
  ADCChannels.SetSrc(1, 0);
  ADCChannels.SetSrc(4, 1);
  ADCChannels.SetBW(1, 1);  // channel 1 backward
  struct Case {
    i32 mode;
    std::vector<i32> sources;
    std::vector<i32> directions;
    u8 selector;
  } cases[] = {
      {3, {1}, {1}, 1},           {2, {1}, {1}, 3},
      {9, {1, 4}, {1, 2}, 3},     {24, {512, 1, 1, 512}, {1, 2, 1, 1}, 3},
      {26, {1, 4096}, {1, 2}, 3},
  };
  for (const Case& c : cases) {
    Mode(static_cast<u32>(c.mode));
    ASSERT_EQ(InitialiseSTM(c.mode), 1) << c.mode;
    for (size_t i = 0; i < c.sources.size(); ++i) {
      EXPECT_EQ(ScanChannels[i].source, c.sources[i]) << c.mode << " " << i;
      EXPECT_EQ(ScanChannels[i].direction, c.directions[i]) << c.mode << " " << i;
    }
    if (c.sources.size() < 4) {
      EXPECT_EQ(ScanChannels[c.sources.size()].source, 0);
    }
    EXPECT_EQ(stm_getADFilterSelect(), c.selector) << c.mode;
  }
  EXPECT_EQ(InitialiseSTM(19), 0);
  EXPECT_EQ(ErrorLines("InitialiseSTM 19").size(), 1u);
}

}  // namespace

namespace {

std::deque<std::array<u32, 3>> g_host_queue;

// Curve acquisitions: the bias-data pre-scan runs before a short curve
// only, once while nothing changed; its wait is bounded by the item's time.
class PreScan : public Start {
 protected:
  void SetUp() override {
    Start::SetUp();
    BiasDataTable = bias_.data();
    std::fill(bias_.begin(), bias_.end(), std::numeric_limits<f32>::max());
    g_host_queue.clear();
    // The host keeps the board's messages; the pre-scan's loop peeks them.
    ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1) g_host_queue.push_back({message, wparam, lparam});
    });
    ol::SetHostMessagePeek([](u32 window, u32 first, u32 last, u32* m, u32* w, u32* l) {
      for (auto it = g_host_queue.begin(); it != g_host_queue.end(); ++it)
        if (window == 1 && (*it)[0] >= first && (*it)[0] <= last) {
          *m = (*it)[0], *w = (*it)[1], *l = (*it)[2];
          g_host_queue.erase(it);
          return true;
        }
      return false;
    });
    sts_param.iv.curveCount = 2;
    sts_param.iv.rampStart = -1.0;
    sts_param.iv.rampEnd = 1.0;
    DebugFlag = 1;
  }
  void TearDown() override {
    DebugFlag = 0;
    ol::SetHostMessagePeek(nullptr);
    BiasDataTable = nullptr;
    sts_param = CSPSParamBlock{};
    Start::TearDown();
  }
  std::vector<f32> bias_ = std::vector<f32>(kBiasDataValues);
};

TEST_F(PreScan, LongCurvesNeedNone) {
  sts_param.iv.nPoints = 256;
  Mode(12);
  EXPECT_EQ(GetBiasData(kStartNormal), 2);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  EXPECT_EQ(bias_[1], std::numeric_limits<f32>::max());
}

TEST_F(PreScan, RunsOnceWhileNothingChanged) {
  sts_param.iv.nPoints = 100;
  Mode(12);
  const CSPSParamBlock before = sts_param;
  ScanMode = kScanIdle;
  // The pre-scan's buffers never come: it runs out of time and computes the
  // ramp. (A pre-scan that completes hands its curves to the processing,
  // which measures the ramp.)
  ol::SetDaqMessageSink(nullptr);
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
    if (window == 1) g_host_queue.push_back({message, wparam, lparam});
  });
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "TIMEOUT: Failed to complete pre scan").size(),
            1u);
  // The set-up is undone and the ramp is known.
  EXPECT_EQ(std::memcmp(&sts_param, &before, sizeof before), 0);
  EXPECT_EQ(ScanDisplayDisabled, 0);
  EXPECT_LT(bias_[1], std::numeric_limits<f32>::max());
  EXPECT_EQ(StartScanLevel, 0);
  const std::string log = ReadFile("VorlanScan700.log");
  EXPECT_EQ(LinesWith(log, "GetBiasData valid = 0").size(), 1u);
  EXPECT_EQ(LinesWith(log, "StartScan rpt=0 StartPoint=0 mode=2 level=1").size(), 1u)
      << "one nested start";

  StopScan();
  for (auto*& slot : ScanSlots) FreeScanImage(&slot);
  StartScan(&ScanSlots[0], 0, 0, kStartNormal);
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  EXPECT_EQ(scan_nx, 100);
  EXPECT_EQ(scan_ny, 2) << "the curves of the user's settings";
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "GetBiasData valid = 1").size(), 1u)
      << "no second pre-scan";
  sts_param.iv.rampEnd = 2.0;
  EXPECT_EQ(IsSPMConditionUnchanged(), 0);
}

}  // namespace
