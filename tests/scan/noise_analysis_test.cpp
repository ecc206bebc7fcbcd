// The noise analysis driven as the host drives it: the push-button export,
// then the scan tick with the board's messages forwarded, on the simulated
// DT3016 whose four inputs tests set, paced by the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scan/engine/noise_analysis.h"
#include "scan/engine/scan_info.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/stored_blocks.h"
#include "scan_tick_support.h"
#include "vorlan/callbacks.h"
#include "vorlan/scanlib_oscilloscope.h"

namespace {

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

std::vector<ScanInfoBlock> g_shown;

// The signed code of an input voltage on the DT3016 (offset binary, +-10 V).
i32 CodeOf(double volts) {
  return static_cast<i32>(std::floor((volts + 10.0) / 20.0 * 65536.0)) - 32768;
}

class NoiseTest : public ScanTickTest {
 protected:
  void SetUp() override {
    ScanTickTest::SetUp();
    g_shown.clear();
    for (int c = 0; c < kScanChannelCount; ++c) {
      ScanRawMin[c] = ScanRawMax[c] = 0;
      ScanRawMinL[c] = ScanRawMaxL[c] = 0;
    }
    ApCallbackFunctionTableType table{};
    table.slot[ApSlot(ap::kShowScanInfo)] =
        reinterpret_cast<ApCallbackSlot>(static_cast<ap::BlockFn>([](const void* block) {
          g_shown.push_back(*static_cast<const ScanInfoBlock*>(block));
        }));
    ApCopyCallbackTable(&table);
  }
  void TearDown() override {
    ApCopyCallbackTable(nullptr);
    // The analysis's start on this test's clock means nothing on the next.
    NoiseStartTime = 0;
    NoiseTimeOut = kNoiseTimeOutMs;
    ScanTickTest::TearDown();
  }

  // The controller open with the four channels on sources 16, 32, 128 and
  // 1024 (ADCs 4, 5, 7 and 10): a steady 1 V, 0.4 V and 0.6 V by turns, the
  // bottom of the range, and 0 V.
  void OpenWithInputs() {
    Open("DT3016");
    ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
      if (window == 1 && message >= 1124 && message <= 1135)
        dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                          static_cast<i32>(lparam));
    });
    const i32 sources[4] = {16, 32, 128, 1024};
    for (i32 i = 0; i < 4; ++i) ADCChannels.SetSrc(sources[i], i);
    ol::DaqSimSetInput(4, [](std::uint64_t) { return 1.0; });
    ol::DaqSimSetInput(5, [](std::uint64_t k) { return (k / 4) % 2 ? 0.6 : 0.4; });
    ol::DaqSimSetInput(7, [](std::uint64_t) { return -10.0; });
    ol::DaqSimSetInput(10, [](std::uint64_t) { return 0.0; });
  }

  void Pass(std::uint32_t ms) {
    clock_.AdvanceMs(ms);
    ol::DaqService();
    Tick();
  }
};

TEST_F(NoiseTest, BlocksFollowOneAnotherAndShowMinimumMaximumAndMean) {
  OpenWithInputs();
  dl_pb_NoiseAnalysis();
  ASSERT_EQ(ScanMode.load(), kScanNoise);
  EXPECT_TRUE(ol::DaqSimAdRunning());
  ScanRawMinL[0] = -1;
  Pass(999);
  EXPECT_EQ(ScanRawMinL[0], -1);  // the second-long block is not complete yet
  const std::size_t shown = g_shown.size();
  Pass(1);

  const i32 one = CodeOf(1.0), low = CodeOf(0.4), high = CodeOf(0.6);
  const i16 min[4] = {static_cast<i16>(one), static_cast<i16>(low), -32768, 0};
  const i16 max[4] = {static_cast<i16>(one), static_cast<i16>(high), -32767, 0};
  const i32 mean[4] = {one, (low + high) / 2, -32768, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(ScanRawMin[c], min[c]) << c;
    EXPECT_EQ(ScanRawMax[c], max[c]) << c;
    EXPECT_EQ(ScanRawMinL[c], mean[c]) << c;
    EXPECT_EQ(ScanRawMaxL[c], mean[c]) << c;
  }
  ASSERT_GT(g_shown.size(), shown);
  const ScanInfoBlock& info = g_shown.back();
  EXPECT_STREQ(info.statusText, "Noise Analysis               ");
  EXPECT_STREQ(info.columnTitle[2], "Average");
  EXPECT_EQ(info.rawMin[1], static_cast<u16>(low ^ 0x8000));
  EXPECT_EQ(info.rawMax[1], static_cast<u16>(high ^ 0x8000));
  EXPECT_NEAR(info.minValue[0], 1.0, 0.001);
  EXPECT_NEAR(info.maxValue[0], 1.0, 0.001);
  EXPECT_NEAR(info.minValue[1], 0.5, 0.001);
  EXPECT_STREQ(info.unit[3], "V");

  // The next block is already running.
  EXPECT_EQ(ScanMode.load(), kScanNoise);
  EXPECT_TRUE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 1);
}

TEST_F(NoiseTest, AStopRequestEndsTheAnalysisAfterTheBlockInProgress) {
  OpenWithInputs();
  dl_pb_NoiseAnalysis();
  Pass(400);
  dl_pb_Abort();
  ASSERT_EQ(ScanMode.load(), kScanNoiseAborting);
  Pass(500);
  EXPECT_EQ(ScanMode.load(), kScanNoiseAborting);
  const std::size_t shown = g_shown.size();
  Pass(100);
  EXPECT_EQ(ScanMode.load(), kScanFinished);
  ASSERT_GT(g_shown.size(), shown);  // the last block's results are still shown
  EXPECT_EQ(ScanRawMinL[0], CodeOf(1.0));
  EXPECT_NEAR(g_shown.back().minValue[0], 1.0, 0.001);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(NoiseTest, WithoutMessagesTheTimeOutEndsTheAnalysis) {
  OpenWithInputs();
  dl_pb_NoiseAnalysis();
  // An over-run stops the board; it is only reported.
  ol::DaqSimForceOverrun();
  Pass(10);
  EXPECT_EQ(ErrorLines("A/D Overrun Error").size(), 1u);
  EXPECT_EQ(ScanMode.load(), kScanNoise);
  Pass(1990);
  EXPECT_EQ(ScanMode.load(), kScanNoise);  // exactly 2000 ms is not yet a time-out
  Pass(1);
  EXPECT_EQ(ScanMode.load(), kScanFinished);
  EXPECT_FALSE(ol::DaqSimAdRunning());
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(NoiseTest, AStopRequestDoesNotWaitForABlockThatNeverCompletes) {
  OpenWithInputs();
  dl_pb_NoiseAnalysis();
  ol::SetDaqMessageSink(nullptr);  // the block's messages never arrive
  dl_pb_Abort();
  Pass(2000);
  EXPECT_EQ(ScanMode.load(), kScanNoiseAborting);
  Pass(1);
  EXPECT_EQ(ScanMode.load(), kScanFinished);
  EXPECT_EQ(ol::DaqSimBufferCount(), 0);
}

TEST_F(NoiseTest, WithoutTheControllerItIsRefused) {
  dl_pb_NoiseAnalysis();  // the controller is closed
  EXPECT_EQ(ErrorLines("SPM not present").size(), 1u);
  EXPECT_EQ(ScanMode.load(), kScanIdle);

  OpenWithInputs();
  NoSpmFlag = 1;
  dl_pb_NoiseAnalysis();
  NoSpmFlag = 0;
  EXPECT_EQ(ErrorLines("SPM not present").size(), 2u);
  EXPECT_EQ(ScanMode.load(), kScanIdle);
  EXPECT_FALSE(ol::DaqSimAdRunning());
}

}  // namespace
