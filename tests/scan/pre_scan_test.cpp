// The pre-scan on the simulated board: the change check, the one-point
// reading that sets only offsets, the raster that also chooses gains, ESC,
// and the host's exchange of the pre-scan table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/data_sources.h"
#include "geometry_test_support.h"
#include "platform/keys.h"
#include "scan/engine/pre_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/hardware/stored_blocks.h"
#include "vorlan/scanlib_live.h"

namespace {

namespace ap = vorlan::scan::ap;
namespace ol = vorlan::platform;

// Runs the pre-scan against simulated A/D inputs and looks at the gains, offsets and tip position
// it leaves behind. SetUp puts known values in the settings table and 0.5 V on the inputs, a test
// may replace one input through Drive, and DoPreScan then reads them. PreScanNeeded keeps the last
// scan area between calls, so the order of calls matters. The end notice to the host is counted in
// this global because a plain function pointer cannot carry captured state.
int g_finished = 0;

class PreScanTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    // The pre-scan's own state outlives a test, so it is reset here and again in TearDown.
    ResetPreScan();
    ADCChannels.Init();
    g_finished = 0;
    ApCallbackFunctionTableType t{};
    t.slot[ApSlot(ap::kPreScanFinished)] = reinterpret_cast<ApCallbackSlot>(+[] { ++g_finished; });
    ApCopyCallbackTable(&t);
    for (int i = 0; i < kPreScanEntries; ++i) {
      PreScanSettings.first[i] = 7;
      PreScanSettings.second[i] = 16;
      PreScanSettings.clockIndex[i] = 40;  // a slow clock: the tip moves in single steps
    }
    // Every examined source reads 0.5 V unless a test says otherwise.
    for (int ch = 0; ch < 16; ++ch) ol::DaqSimSetInput(ch, [](std::uint64_t) { return 0.5; });
  }
  void TearDown() override {
    qvSTM.preScanEnabled = 0;
    ol::SetKeyDown(ol::kKeyEscape, false);
    ResetPreScan();
    GeometryTest::TearDown();
  }
  // Replaces the input of one source. The simulator is addressed by A/D channel, hence the
  // conversion from source to channel.
  static void Drive(i32 source, ol::DaqInputSignal signal) {
    ol::DaqSimSetInput(static_cast<u32>(CADCChannel::Source2Channel(source)), std::move(signal));
  }
};

// Asking is not free of effects. A call with 1 forgets the area, so the next call with 0 still
// answers 1, but that call stores the area and a repeat answers 0. Moving the X offset makes the
// answer 1 once more.
TEST_F(PreScanTest, ChangeCheckRemembersTheScanArea) {
  EXPECT_EQ(PreScanNeeded(1), 0) << "disabled";
  qvSTM.preScanEnabled = 1;
  EXPECT_EQ(PreScanNeeded(1), 1);
  EXPECT_EQ(PreScanNeeded(0), 1) << "forgotten area";
  EXPECT_EQ(PreScanNeeded(0), 0);
  stm_setXOffset(10.0);
  EXPECT_EQ(PreScanNeeded(0), 1);
  EXPECT_EQ(PreScanNeeded(0), 0);
}

TEST_F(PreScanTest, DisabledPreScanSetsOnlyTheOffsetsOfAutosetSources) {
  // The arguments are gain, offset in mV, autoset and source. The 0.5 V input moves the force
  // offset from 100 to about 500, while gain 4 stays.
  ADCChannels.SetGainOffsetAutoset(4, 100, 1, src::kForce);
  ADCChannels.SetGainOffsetAutoset(2, -300, 0, src::kFriction);
  const u16 x = stm_getspotx(), y = stm_getspoty();
  DoPreScan(1);
  EXPECT_EQ(ADCChannels.GetGain(src::kForce), 4u);
  EXPECT_NEAR(ADCChannels.GetOffset(src::kForce), 500, 1);
  EXPECT_EQ(ADCChannels.GetGain(src::kFriction), 2u);
  EXPECT_EQ(ADCChannels.GetOffset(src::kFriction), -300) << "not autoset";
  EXPECT_EQ(stm_getspotx(), x);
  EXPECT_EQ(stm_getspoty(), y);
  EXPECT_EQ(g_finished, 1);
}

TEST_F(PreScanTest, RasterChoosesGainsFromTheRangeSeen) {
  qvSTM.preScanEnabled = 1;
  ADCChannels.SetAutoset(1, src::kTopography);
  ADCChannels.SetAutoset(1, src::kForce);
  // 100 mV of range around 0.5 V on both sources, each read in turn.
  Drive(src::kTopography, [n = 0](std::uint64_t) mutable { return (n++ % 2) ? 0.55 : 0.45; });
  Drive(src::kForce, [n = 0](std::uint64_t) mutable { return (n++ % 2) ? 0.55 : 0.45; });
  const u32 loop_gain = getLoopGain();
  (void)PreScanNeeded(1);
  // The area was forgotten just before, so this call has to run the raster. The inputs alternate
  // between 0.45 and 0.55 V, so two successive reads already span the range, and its middle gives
  // the offset of 500.
  DoPreScan(1);
  EXPECT_EQ(ADCChannels.GetGain(src::kTopography), 32u);
  EXPECT_EQ(ADCChannels.GetGain(src::kForce), 8u);
  EXPECT_NEAR(ADCChannels.GetOffset(src::kForce), 500, 2);
  EXPECT_EQ(getLoopGain(), loop_gain) << "restored after the raster";
  // The same area again: only the restore and the end notice.
  ADCChannels.SetGainOffset(1, 0, src::kForce);
  // Gain 1 and offset 0 were planted beforehand; a second raster would have replaced the gain with
  // 8. The host still gets its end notice.
  DoPreScan(1);
  EXPECT_EQ(ADCChannels.GetGain(src::kForce), 1u);
  EXPECT_EQ(g_finished, 2);
}

TEST_F(PreScanTest, EscapeLeavesGainsAndOffsetsAsTheyWere) {
  qvSTM.preScanEnabled = 1;
  ADCChannels.SetGainOffsetAutoset(2, 123, 1, src::kForce);
  // The key is already down when DoPreScan starts. Gain 2 and offset 123 must survive although the
  // source is autoset, and the end notice is still sent.
  ol::SetKeyDown(ol::kKeyEscape, true);
  (void)PreScanNeeded(1);
  DoPreScan(1);
  EXPECT_EQ(ADCChannels.GetGain(src::kForce), 2u);
  EXPECT_EQ(ADCChannels.GetOffset(src::kForce), 123);
  EXPECT_EQ(g_finished, 1);
}

TEST_F(PreScanTest, TableGoesToTheHostWholeAndBack) {
  // A null table is answered with 1, the same value as a successful exchange, so the result does
  // not tell the two apart.
  EXPECT_EQ(dl_GetPreScanSettings(nullptr), 1);
  EXPECT_EQ(dl_SetPreScanSettings(nullptr), 1);
  auto table = std::make_unique<PreScanSettingsType>();
  ASSERT_EQ(dl_GetPreScanSettings(table.get()), 1);
  EXPECT_EQ(table->filterIndex[3], 7);
  EXPECT_EQ(table->loopGain[8], 16);
  i32 current = 0;
  // The clock index lies at offset 4 of a clockTable row and is copied with memcpy in both
  // directions.
  std::memcpy(&current, table->clockTable[2] + 4, sizeof current);
  EXPECT_EQ(current, 40);
  table->loopGain[4] = 4;
  current = 12;
  std::memcpy(table->clockTable[4] + 4, &current, sizeof current);
  ASSERT_EQ(dl_SetPreScanSettings(table.get()), 1);
  EXPECT_EQ(PreScanSettings.second[4], 4);
  EXPECT_EQ(PreScanSettings.clockIndex[4], 12u);
}

TEST_F(PreScanTest, SettingIndexByStageModeAndSize) {
  EXPECT_EQ(PreScanSettingIndex(kStageSTM, 0, 999.0), 6);
  EXPECT_EQ(PreScanSettingIndex(kStageAFM, 1, 1000.0), 4);
  EXPECT_EQ(PreScanSettingIndex(kStageAFM, 4, 10000.0), 2);
  // Mode 3 has no setting of its own: it yields index 0, which is still inside the table, and an
  // error line that names the mode.
  EXPECT_EQ(PreScanSettingIndex(kStageAFM, 3, 0.0), 0);
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("DoPreScan 3"), std::string::npos);
}

}  // namespace
