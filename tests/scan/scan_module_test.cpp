// Opening and closing the scan module: its states, the slider records kept
// in the user settings, and the refusal while a scan is busy.
#include <gtest/gtest.h>

#include "scan/interface/settings_exports.h"
#include "scan_tick_support.h"

namespace {

using ScanModule = ScanTickTest;

TEST_F(ScanModule, SliderRecordsSurviveCloseAndOpen) {
  FreeScanImage(&ScanSlots[0]);  // opening the module empties its slots
  dl_UserID("Admin");
  // The pattern differs between records, so a swapped record would show: byte 5 of record 2 is 2 *
  // 7 + 5 = 19.
  for (int i = 0; i < kScrollRecords; ++i)
    for (int b = 0; b < kScrollRecordBytes; ++b) ScrollPositions[i][b] = static_cast<u8>(i * 7 + b);
  ScanMode = kScanIdle;
  ASSERT_EQ(dl_SPMParamFinish(), 0);
  EXPECT_EQ(ScanMode.load(), kScanClosed);
  EXPECT_EQ(BufferHandles, nullptr);
  EXPECT_EQ(BiasDataTable, nullptr);
  // Wiped so that the values checked below can only come from the stored settings.
  for (auto& record : ScrollPositions) std::fill(std::begin(record), std::end(record), u8{0});
  wint_SPMParamInitType out{};
  ASSERT_EQ(dl_SPMParamInitialise(&out), 0);
  EXPECT_EQ(out.initialised, 1);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  for (int i = 0; i < kScrollRecords; ++i)
    EXPECT_EQ(ScrollPositions[i][5], static_cast<u8>(i * 7 + 5));
  ASSERT_NE(BiasDataTable, nullptr);
  // The last element of the table is checked, which shows that the fill reaches its end.
  EXPECT_EQ(BiasDataTable[kBiasDataValues - 1], FLT_MAX);
  EXPECT_EQ(BufferFree[kMaxScanBuffers - 1], 1);
  EXPECT_EQ(LapScan_ImageToGrab, -1);
  for (const auto& p : SPSPointList) EXPECT_EQ(p.x, -1);
}

TEST_F(ScanModule, FinishIsRefusedWhileBusy) {
  DebugFlag = 1;
  for (i32 state : {kScanScanning, kScanAllPoints}) {
    ScanMode = state;
    EXPECT_EQ(dl_SPMParamFinish(), 1);
    EXPECT_EQ(ScanMode.load(), state);
    // A refused close must leave the buffers allocated, as the running scan still needs them.
    EXPECT_NE(BufferHandles, nullptr);
  }
  ScanMode = kScanIdle;
  // Nesting alone is enough for a refusal, even with the mode idle.
  ScanNesting = 1;
  EXPECT_EQ(FinishScanMenu(), 1);
  ScanNesting = 0;
  EXPECT_EQ(ErrorLines("FinishScanMenu InMainScanFunction 1 Scanmode=2").size(), 1u);
}

TEST_F(ScanModule, OfflineIdlesAbortedAndNoControllerReportsAtClose) {
  FreeScanImage(&ScanSlots[0]);  // opening the module empties its slots
  ScanMode = kScanIdle;
  FinishScanMenu();
  AllInternalFlag = 1;
  InitialiseScanModule();
  // With AllInternalFlag set the module opens, but into the aborted state instead of idle.
  EXPECT_EQ(ScanMode.load(), kScanAborted);
  FinishScanMenu();
  AllInternalFlag = 0;
  NoSpmFlag = 1;
  InitialiseScanModule();
  // The closed state is left over from the FinishScanMenu call above; initialising returns without
  // changing it or allocating buffers.
  EXPECT_EQ(ScanMode.load(), kScanClosed) << "untouched without a controller";
  EXPECT_EQ(BufferHandles, nullptr);
  EXPECT_EQ(FinishScanMenu(), 0);
  EXPECT_EQ(ErrorLines("SPM not present").size(), 1u);
  // Cleared before the last call, which would otherwise leave the module closed again.
  NoSpmFlag = 0;
  InitialiseScanModule();
}

TEST_F(ScanModule, SPSPointsPendingFromTheNextPixel) {
  scan_nx = 10;
  ClearSPSPointList();
  SPSPointList[0] = {3, 2, 0};  // pixel 13
  SPSPointList[1] = {4, 5, 0};  // pixel 44
  // With 20 points received, pixel 13 has already gone by and pixel 44 is still to come, so only
  // the second entry becomes pending.
  CurPointRecv = 20;
  MarkPendingSPSPoints();
  EXPECT_EQ(SPSPointList[0].pending, 0);
  EXPECT_EQ(SPSPointList[1].pending, 1);
  EXPECT_EQ(SPSPointList[2].pending, 0) << "empty entries stay empty";
  EXPECT_EQ(dl_CommMessageHandler(5), 0);
}

}  // namespace
