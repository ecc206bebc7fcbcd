// The scan tick: a whole board scan taken in through the host's tick, the
// 65 ms budget, offline line timing, nesting and re-entry, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "scan_tick_support.h"

namespace ol = vorlan::platform;

namespace {

using MainScan = ScanTickTest;

// A 512 x 512 topography scan: every tick takes the buffers that came in
// and draws their lines; the complete image goes to the end of the scan,
// which (scanning repeatedly) frees it and waits for the next scan.
TEST_F(MainScan, BoardScanComesInAndEndsThroughTheTick) {
  StartBoardScan(512, 512);
  ScanCondition.acqMode = 3;
  int ticks = 0;
  wint_MainScanFunctionType record{};
  while (ScanMode.load() == kScanScanning && ticks++ < 10000) {
    clock_.AdvanceMs(65);
    ol::DaqService();
    record = Tick();
    if (ticks == 1) {
      EXPECT_EQ(static_cast<u32>(record.ControlMask) & 0x00237600u, 0x00237600u) << "scanning";
      EXPECT_EQ(record.LMCState[0], 2);
    }
    if (ScanMode.load() != kScanScanning) break;
    ASSERT_EQ(CurLineProc, CurPointRecv / 512) << "every line taken is drawn in its tick";
    if (CurPointRecv > 0) {
      EXPECT_NE(Pixels()[CurPointRecv - 1], 0xEEEE);
      EXPECT_EQ(Pixels()[CurPointRecv], 0xEEEE);
    }
  }
  EXPECT_GT(ticks, 1);
  EXPECT_EQ(ScanMode.load(), kScanRepeat);
  EXPECT_EQ(ScanSlots[0], nullptr) << "the end of the scan released the image";
  EXPECT_EQ(CurPointRecv, 0);
  EXPECT_EQ(CurLineProc, 0);
}

// A clock that charges `cost_us` for every millisecond reading, so that the
// tick's own budget checks use up its 65 ms.
class ChargingClock final : public ol::Clock {
 public:
  ChargingClock(ol::ManualClock& base, std::uint64_t cost_us) : base_(base), cost_us_(cost_us) {}
  std::uint64_t Milliseconds() override {
    base_.AdvanceUs(cost_us_);
    return base_.Milliseconds();
  }
  std::uint64_t Microseconds() override { return base_.Microseconds(); }
  ol::LocalTime Now() override { return base_.Now(); }
  std::int64_t UnixSeconds() override { return base_.UnixSeconds(); }
  void SleepMs(std::uint32_t ms) override { base_.SleepMs(ms); }
  void BusyWaitUs(std::uint32_t us) override { base_.BusyWaitUs(us); }

 private:
  ol::ManualClock& base_;
  std::uint64_t cost_us_;
};

// A clock that runs `inside` once, at its first millisecond reading.
class ReentrantClock final : public ol::Clock {
 public:
  ReentrantClock(ol::ManualClock& base, std::function<void()> inside)
      : base_(base), inside_(std::move(inside)) {}
  std::uint64_t Milliseconds() override {
    if (inside_) std::exchange(inside_, nullptr)();
    return base_.Milliseconds();
  }
  std::uint64_t Microseconds() override { return base_.Microseconds(); }
  ol::LocalTime Now() override { return base_.Now(); }
  std::int64_t UnixSeconds() override { return base_.UnixSeconds(); }
  void SleepMs(std::uint32_t ms) override { base_.SleepMs(ms); }
  void BusyWaitUs(std::uint32_t us) override { base_.BusyWaitUs(us); }

 private:
  ol::ManualClock& base_;
  std::function<void()> inside_;
};

TEST_F(MainScan, OneTickStopsAtItsBudgetAndTheNextGoesOn) {
  StartBoardScan(256, 64);
  clock_.AdvanceMs(60000);  // the whole image is waiting
  ol::DaqService();
  ChargingClock charging(clock_, 10000);  // 10 ms per reading
  ol::SetClock(&charging);
  Tick();
  const i32 first = CurBufRecv;
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 7) << "at most 65 ms of buffers in one call";
  Tick();
  EXPECT_GT(CurBufRecv, first);
  EXPECT_LE(CurLineProc, CurBufRecv);
  ol::SetClock(&clock_);
  ScanCondition.acqMode = 3;
  for (int i = 0; i < 20 && (ScanMode.load() == kScanScanning || ScanMode.load() == kScanAllPoints);
       ++i)
    Tick();
  EXPECT_EQ(ScanMode.load(), kScanRepeat) << "all 64 lines taken, drawn and the image ended";
}

// Offline, the tick produces the lines whose time has passed: the rest of
// the elapsed time below the threshold waits for the next tick.
TEST_F(MainScan, OfflineTickCatchesUpWithElapsedTime) {
  AllInternalFlag = 1;
  const i32 clock_index = 20;
  const f64 period = ScanClockTable.GetClock_ms(clock_index);
  qvSTM.clockIndex = clock_index;
  struct Case {
    u32 line_ms, elapsed_ms;
    i32 lines;
  } cases[] = {{40, 130, 4}, {80, 130, 2}, {150, 400, 2}};
  for (const Case& c : cases) {
    Size(16, 64);
    ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
    // (nx + 2 hmask) x period x 2 = line time (+0.5 ms, truncated).
    SPMCalParam[0].xOverScan = ((c.line_ms + 0.5) / (2.0 * period) - 16) / 2.0;
    ScanMode = kScanScanning;
    CurLineProc = 1;  // past the masked lines
    OfflineLineTime = 0;
    Tick();
    EXPECT_EQ(OfflineLineTime, c.line_ms);
    EXPECT_EQ(CurPointRecv, 0);
    clock_.AdvanceMs(c.elapsed_ms);
    Tick();
    EXPECT_EQ(CurPointRecv, c.lines * 16) << c.line_ms << " ms lines, " << c.elapsed_ms << " ms";
    EXPECT_EQ(OfflineLineTime, 0u);
    DeallocateBuffers2821(3);
  }
}

TEST_F(MainScan, OfflineMaskedLinesWaitTheirDelay) {
  AllInternalFlag = 1;
  qvSTM.clockIndex = 20;
  Size(16, 8);
  ASSERT_EQ(InitialiseBuffers2821(3, 0), 0u);
  SPMCalParam[0].xOverScan = 4;
  SPMCalParam[0].yOverScan = 2;
  ScanMode = kScanScanning;
  Tick();
  const u32 delay = OfflineMaskDelay;
  EXPECT_EQ(delay, static_cast<u32>((16 + 8) * 2 * ScanClockTable.GetClock_ms(20) * 2.0));
  EXPECT_EQ(CurPointRecv, 0);
  EXPECT_EQ(MaskedLinesShown, 1);
  clock_.AdvanceMs(delay + 1);
  Tick();
  EXPECT_EQ(CurPointRecv, 16);
  EXPECT_EQ(OfflineMaskDelay, 0u);
  // An abort clears the offline timing and the status text.
  ScanMode = kScanAborted;
  OfflineLineTime = 7;
  Tick();
  EXPECT_EQ(OfflineLineTime, 0u);
  EXPECT_EQ(MaskedLinesShown, 0);
}

TEST_F(MainScan, EmptyScanNeverEndsNorDivides) {
  Size(0, 0);
  ScanMode = kScanScanning;
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(ScanMode.load(), kScanScanning);
  AllInternalFlag = 1;
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceMs(500);
    Tick();
  }
  EXPECT_EQ(ScanMode.load(), kScanScanning);
}

TEST_F(MainScan, NestedCallFillsTheRecordWithoutWork) {
  StartBoardScan(512, 512);
  clock_.AdvanceMs(200);  // some lines of the image
  ol::DaqService();
  ScanNesting = 1;  // the host's tick is running
  wint_MainScanFunctionType record;
  std::memset(&record, 0xAB, sizeof record);
  const u32 mask = MainScanFunction(1, &record);
  EXPECT_EQ(CurBufRecv, 0);
  EXPECT_EQ(static_cast<u32>(record.ControlMask), mask);
  EXPECT_EQ(record.ControlState[17], 3);
  // The bias-data pre-scan may run one nested tick.
  EXPECT_EQ(MainScanFunction(2, nullptr), 0u);
  EXPECT_GT(CurBufRecv, 0);
  EXPECT_EQ(ScanNesting, 1);
  ScanNesting = 0;
}

TEST_F(MainScan, ClosingModuleDoesNoWork) {
  DebugFlag = 1;
  StartBoardScan(64, 8);
  clock_.AdvanceMs(5000);
  ol::DaqService();
  ClosingFlag = 1;
  Tick();
  EXPECT_EQ(CurBufRecv, 0);
  EXPECT_FALSE(ErrorLines("MainScanFunction - SPM Param Closing").empty());
  ClosingFlag = 0;
}

// A tick while a library message box waits: all controls unavailable, no
// scan work; a host tick re-entering the running export is refused at once.
TEST_F(MainScan, MessageBoxAndReentry) {
  StartBoardScan(512, 512);
  clock_.AdvanceMs(200);  // some lines of the image
  ol::DaqService();
  MessageBoxShown = 1;
  const auto boxed = Tick();
  EXPECT_EQ(static_cast<u32>(boxed.ControlMask), 0xFFFFFFFFu);
  EXPECT_EQ(CurBufRecv, 0);
  MessageBoxShown = 0;

  // A message loop inside the tick (here: the stopwatch reading) lets the
  // host's timer call again.
  int nested = -1;
  wint_MainScanFunctionType inner;
  std::memset(&inner, 0xAB, sizeof inner);
  ReentrantClock reentrant(clock_, [&] { nested = dl_MainScanFunction1(&inner); });
  ol::SetClock(&reentrant);
  const auto outer = Tick();
  ol::SetClock(&clock_);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(inner.ControlState[0], static_cast<i32>(0xABABABAB)) << "record untouched";
  EXPECT_EQ(outer.ControlState[0], 1);
  EXPECT_GT(CurBufRecv, 0);
}

TEST_F(MainScan, UnknownStateIsReported) {
  ScanMode = 4096;
  const auto r = Tick();
  EXPECT_EQ(static_cast<u32>(r.ControlMask) & 0x80000000u, 0x80000000u);
  EXPECT_EQ(ErrorLines("MainScanFunction.ScanMode=4096").size(), 1u);
  EXPECT_EQ(ErrorLines("MainScanFunction ScanMode=4096").size(), 1u);
  ScanMode = kScanIdle;
}

}  // namespace
