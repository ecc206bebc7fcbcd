// Spectroscopy at listed points of a topography scan on the simulated
// instrument: the tick interrupts the scan at a reached point, runs the
// spectroscopy into the next slot and resumes the topography at the line of
// the point; a paused scan keeps its point, a stop that takes too long
// aborts the scan.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <deque>
#include <string>

#include "base/data_items.h"
#include "base/image_header.h"
#include "platform/clock.h"
#include "platform/sim_sample.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/main_scan.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/sps_points.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/scan_control.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

// The host window's queue as the host keeps it between ticks.
std::deque<std::array<u32, 3>> g_queue;

// A clock whose first sleep lets the driver post into the host's queue
// (as it does while the tick waits for the line to finish).
class PostingClock final : public ol::Clock {
 public:
  explicit PostingClock(ol::ManualClock& base) : base_(base) {}
  std::uint64_t Milliseconds() override { return base_.Milliseconds(); }
  std::uint64_t Microseconds() override { return base_.Microseconds(); }
  ol::LocalTime Now() override { return base_.Now(); }
  std::int64_t UnixSeconds() override { return base_.UnixSeconds(); }
  void SleepMs(std::uint32_t ms) override {
    if (!posted_) {
      posted_ = true;
      for (u32 m : {1127u, 1170u, 1128u}) ol::PostHostMessage(1, m, 9, 4096);
    }
    base_.SleepMs(ms);
  }
  void BusyWaitUs(std::uint32_t us) override { base_.BusyWaitUs(us); }

 private:
  ol::ManualClock& base_;
  bool posted_ = false;
};

class SPSPoints : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    qvSTM.AutoTitle = 1;
    g_queue.clear();
    ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1) g_queue.push_back({message, wparam, lparam});
    });
    ol::SetHostMessagePeek([](u32 window, u32 first, u32 last, u32* m, u32* w, u32* l) {
      for (auto it = g_queue.begin(); it != g_queue.end(); ++it)
        if (window == 1 && (*it)[0] >= first && (*it)[0] <= last) {
          *m = (*it)[0], *w = (*it)[1], *l = (*it)[2];
          g_queue.erase(it);
          return true;
        }
      return false;
    });
    sts_param = CSPSParamBlock{};
    sts_param.SPSAcqMode = 12;
    sts_param.iv.nPoints = 256;
    sts_param.iv.curveCount = 2;
    sts_param.iv.rampStart = -1.0;
    sts_param.iv.rampEnd = 1.0;
    // The topography of a scan with spectroscopy points: "Prepare for SPS".
    Mode(20);
  }
  void TearDown() override {
    ScanEngineTest::TearDown();
    ol::SetHostMessagePeek(nullptr);
    ol::DaqSimSetAbortDelayMs(0);
    sts_param = CSPSParamBlock{};
    DebugFlag = 0;
  }

  // Starts the topography with one point listed at (x, line y).
  void StartWithPoint(i16 x, i16 y) {
    StartScan(&ScanSlots[0], 0, 0, kStartNormal);
    ASSERT_EQ(ScanMode.load(), kScanScanning);
    ASSERT_EQ(scan_nx, 1024);
    ClearSPSPointList();
    SPSPointList[0] = {x, y, 0};
    SPSPointCount = 1;
  }

  // One host tick: the board's due buffers, the driver's messages forwarded,
  // then the scan tick.
  void Tick() {
    clock_.AdvanceMs(65);
    ol::DaqService();
    std::deque<std::array<u32, 3>> kept;
    for (const auto& m : g_queue) {
      if (m[0] >= 1124 && m[0] <= 1135)
        dl_DTScanMessages(static_cast<i32>(m[0]), static_cast<i32>(m[1]), static_cast<i32>(m[2]));
      else
        kept.push_back(m);
    }
    g_queue.swap(kept);
    wint_MainScanFunctionType record{};
    dl_MainScanFunction1(&record);
  }
  template <typename Until>
  int TickUntil(Until until, int limit = 40000) {
    int ticks = 0;
    while (!until() && ticks++ < limit) Tick();
    return ticks;
  }
};

TEST_F(SPSPoints, PointInterruptsTheScanAndTheScanResumesAtItsLine) {
  DebugFlag = 1;
  StartWithPoint(100, 5);
  PostingClock posting(clock_);
  ol::SetClock(&posting);
  TickUntil([] { return ScanSlotIndex != 0 || ScanMode.load() != kScanScanning; });
  ol::SetClock(&clock_);
  ASSERT_EQ(ScanSlotIndex, 1);
  EXPECT_EQ(ScanMode.load(), kScanScanning) << "the spectroscopy acquisition runs";
  EXPECT_EQ(AcqMode.load(), 12u);
  EXPECT_EQ(SPSPointCount, 0);
  EXPECT_EQ(SPSPointList[0].x, -1);
  ASSERT_NE(ScanSlots[0], nullptr) << "the topography waits in slot 0";
  ASSERT_NE(ScanSlots[1], nullptr);
  char title[40];
  std::snprintf(title, sizeof title, "SPS %d", static_cast<int>(ScanSlots[1]->itemId));
  EXPECT_STREQ(ScanSlots[1]->title, title);
  EXPECT_STREQ(RestartState.title, title);
  EXPECT_EQ(ScanSlots[1]->stsPointX, 100);
  EXPECT_EQ(ScanSlots[1]->stsPointY, 5);
  EXPECT_EQ(RestartState.acqMode, 20);
  EXPECT_EQ(RestartState.resumePoint, 5 * 1024);
  EXPECT_EQ(RestartState.savedSetting, 1);
  EXPECT_EQ(qvSTM.AutoTitle, 0) << "the spectrum is not titled from the window";
  // The buffer notices left in the host's queue were removed with the stop;
  // the window's own message stays.
  ASSERT_EQ(g_queue.size(), 1u);
  EXPECT_EQ(g_queue.front()[0], 1170u);
  for (const char* m :
       {"peek msg 0x467 wParam=0x9 lParam=0x1000", "peek msg 0x468 wParam=0x9 lParam=0x1000"})
    EXPECT_EQ(ErrorLines(m).size(), 1u) << m;

  TickUntil([] { return ScanSlotIndex == 0; });
  ASSERT_EQ(ScanSlotIndex, 0);
  EXPECT_EQ(ScanMode.load(), kScanScanning) << "the topography resumed";
  EXPECT_EQ(AcqMode.load(), 20u);
  EXPECT_EQ(qvSTM.AutoTitle, 1);
  EXPECT_GE(CurPointRecv, 5 * 1024);
  EXPECT_EQ(CurLineProc, CurPointRecv / 1024) << "the lines taken before are drawn again";
  ASSERT_NE(ScanSlots[0], nullptr);
  EXPECT_EQ(ScanSlots[0]->stsPointX, 100);
  EXPECT_EQ(ScanSlots[0]->stsPointY, 5);

  TickUntil([] { return ScanMode.load() != kScanScanning && ScanMode.load() != kScanAllPoints; });
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  const ImageHeaderType* image = GetCurrentData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, kKindImage);
  EXPECT_EQ(image->nx, 1024);
}

TEST_F(SPSPoints, PausedScanKeepsItsPointPending) {
  StartWithPoint(10, 900);
  TickUntil([] { return CurLineProc >= 3; });
  dl_pb_Pause();
  ASSERT_EQ(ScanMode.load(), kScanPaused);
  SPSPointList[0] = {10, 1, 1};  // reached and pending
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(ScanSlotIndex, 0);
  EXPECT_EQ(SPSPointCount, 1);
  EXPECT_EQ(SPSPointList[0].pending, 1);
  ContinueScan();
  Tick();
  EXPECT_EQ(ScanSlotIndex, 1) << "measured once the scan goes on";
  EXPECT_EQ(SPSPointCount, 0);
}

TEST_F(SPSPoints, StopThatTakesTooLongAbortsTheScan) {
  StartWithPoint(10, 2);
  ol::DaqSimSetAbortDelayMs(2500);
  TickUntil([] { return ScanMode.load() != kScanScanning; }, 2000);
  EXPECT_EQ(ScanMode.load(), kScanAborted);
  EXPECT_EQ(ScanSlotIndex, 0);
  EXPECT_EQ(ErrorLines("_olDaAbort() timed out after 2500 ms - scan has been aborted").size(), 1u);
  EXPECT_EQ(ScanSlots[0], nullptr);
}

// Once the topography goes on, the spectrum's title is asked for: answered,
// the spectrum waits for the image of the scan; cancelled, it is erased.
TEST_F(SPSPoints, SpectrumTitleIsAskedAfterTheResume) {
  namespace ap = vorlan::scan::ap;
  static bool answer = false;
  ApCallbackFunctionTableType table{};
  table.slot[ApSlot(ap::kInputText)] = reinterpret_cast<ApCallbackSlot>(
      +[](void*, const char*, const char*, char* out, u16 length) -> i16 {
        std::snprintf(out, length + 1u, "%s", "Point A");
        return answer ? 1 : 0;
      });
  ApCopyCallbackTable(&table);
  for (const bool answered : {true, false}) {
    answer = answered;
    ImageHeaderType* spectrum = NewDataItem(nullptr);
    ASSERT_NE(spectrum, nullptr);
    spectrum->kind = kKindCurve;
    std::snprintf(spectrum->title, sizeof spectrum->title, "%s", "SPS 7");
    SetCurrentData(spectrum);
    std::snprintf(RestartState.title, sizeof RestartState.title, "%s", "SPS 7");
    RestartState.acqMode = 20;
    ScanSlotIndex = 1;
    RestoreScanAfterSPS();
    EXPECT_EQ(ScanSlotIndex, 0);
    EXPECT_EQ(AcqMode.load(), 20u);
    if (answered) {
      ASSERT_EQ(GetDataListHead(), spectrum);
      EXPECT_STREQ(spectrum->title, "Point A");
      EXPECT_EQ(spectrum->groupId, INT32_MIN);
      EraseCurrentData(spectrum);
    } else {
      EXPECT_EQ(GetDataListHead(), nullptr);
    }
  }
  ApCallbackFunctionTableType empty{};
  ApCopyCallbackTable(&empty);
}

// A point that is not in the list clears the list; nothing starts.
TEST_F(SPSPoints, UnknownPointClearsTheList) {
  ClearSPSPointList();
  SPSPointList[0] = {3, 4, 1};
  SPSPointCount = 1;
  StartSPSScan(5, 4);
  EXPECT_EQ(ErrorLines("StartSPSScan (5 4) SPSn=1").size(), 1u);
  EXPECT_EQ(SPSPointCount, 0);
  EXPECT_EQ(SPSPointList[0].x, -1);
  EXPECT_EQ(ScanSlotIndex, 0);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
}

}  // namespace
