#include "scan/lifecycle/lmc_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board_test_support.h"
#include "scan/hardware/feature_mask.h"

namespace {

class LMCExportsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Enable_LMCSoftFC_Dlg = 0;
    LMCFlag = 0;
    InitLMCantileverDefaults(&LMCantileverParam);
  }
  void TearDown() override {
    Enable_LMCSoftFC_Dlg = 0;
    LMCFlag = 0;
    BoardTest::TearDown();
  }
  static wint_LMCantileverType Get() {
    wint_LMCantileverType r;
    dl_GetLMCantileverParam(&r);
    return r;
  }
};

TEST(LMCDefaults, RecordDefaults) {
  Enable_LMCSoftFC_Dlg = 0;
  wint_LMCantileverType r;
  std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
  InitLMCantileverDefaults(&r);
  EXPECT_NEAR(r.lmcClock.GetCurrentClock_us(), 1000.0, 1.0);
  EXPECT_NEAR(r.topoClock.GetCurrentClock_us(), 100.0, 0.1);
  EXPECT_EQ(r.lmcClock.selector, 1);
  EXPECT_EQ(r.rampDelay, 0u);
  EXPECT_EQ(r.rampCode, 32u);
  EXPECT_EQ(r.rampMask, 0xFFFFFFFFu);
  EXPECT_EQ(r.source2, 1024u);
  EXPECT_EQ(r.sourceMask[3], 0xFFFFFFFFu);
  EXPECT_EQ(r.imageSize, 128);
  EXPECT_EQ(r.spsAcqModeMask, 3u);
  EXPECT_EQ(r.threshold.comparison2, 3u);
  EXPECT_EQ(r.threshold.sourceCode1, 16u);
  EXPECT_EQ(r.threshold.threshold1, 0.0);
  EXPECT_EQ(r.hmask, 0);
  EXPECT_EQ(r.divisorC, 40.0);
  EXPECT_EQ(r.values7057[4], 5.0);
  EXPECT_EQ(r.softForceCurve, 1);
  EXPECT_EQ(r.oscillatorOn, 0);
  Enable_LMCSoftFC_Dlg = 1;
  InitLMCantileverDefaults(&r);
  EXPECT_EQ(r.softForceCurve, 0);
  Enable_LMCSoftFC_Dlg = 0;
}

TEST_F(LMCExportsTest, GetLimitsToWhatTheInstrumentOffers) {
  LMCantileverParam.imageSize = 512;
  LMCantileverParam.pointsPerSweep = 3000;
  LMCantileverParam.biasStart = -50.0;
  LMCantileverParam.spsAcqMode = 2;
  const auto r = Get();
  EXPECT_EQ(r.pointsPerSweep, 1024u);
  EXPECT_EQ(r.biasStart, -10.0);
  EXPECT_EQ(r.spsAcqMode, 1u);
  EXPECT_EQ(r.rampMask, 96u);
  EXPECT_EQ(r.sourceMask[0], GetFeatureMask() & ~8u);

  LMCFlag = 1;
  LMCantileverParam.imageSize = 300;
  LMCantileverParam.pointsPerSweep = 10;
  LMCantileverParam.threshold.enabled1 = 1;
  const auto limited = Get();
  EXPECT_EQ(limited.imageSize, 128);
  EXPECT_EQ(limited.pointsPerSweep, 64u);
  EXPECT_EQ(limited.threshold.enabled1, 0);
}

TEST_F(LMCExportsTest, SoftForceCurveDialogueRampRules) {
  Enable_LMCSoftFC_Dlg = 1;
  const struct {
    u32 mode, ramp, mode_out, mask, ramp_out;
  } cases[] = {
      {1, 256, 1, 120, 8}, {1, 32, 1, 120, 32}, {2, 32, 2, 1920, 128}, {5, 1024, 1, 120, 8}};
  for (const auto& c : cases) {
    LMCantileverParam.spsAcqMode = c.mode;
    LMCantileverParam.rampCode = c.ramp;
    const auto r = Get();
    EXPECT_EQ(r.spsAcqMode, c.mode_out) << c.mode << " " << c.ramp;
    EXPECT_EQ(r.rampMask, c.mask) << c.mode << " " << c.ramp;
    EXPECT_EQ(r.rampCode, c.ramp_out) << c.mode << " " << c.ramp;
    EXPECT_EQ(r.spsAcqModeMask, 3u);
  }
}

TEST_F(LMCExportsTest, SetClampsAndKeepsTheRecord) {
  wint_LMCantileverType r = Get();
  r.freqSweepStart = 600.0;
  r.freqSweepEnd = 20.0;
  r.driveFrequency = 5e6;
  r.driveAmplitude = 100.0;  // above 10 x 0.7
  r.ampSweepStart = -1.0;
  r.hmask = 40;
  r.vmask = -3;
  r.LMCMode = 8;
  r.sweepsToAverage = 16;
  r.biasEnd = 30.0;
  dl_SetLMCantileverParam(&r);
  EXPECT_EQ(r.freqSweepStart, 20.0);
  EXPECT_EQ(r.freqSweepEnd, 600.0);
  EXPECT_EQ(r.driveFrequency, 1e6);
  EXPECT_DOUBLE_EQ(r.driveAmplitude, 7.0);
  EXPECT_EQ(r.ampSweepStart, 0.0);
  EXPECT_EQ(r.hmask, 32);
  EXPECT_EQ(r.vmask, 0);
  EXPECT_EQ(r.sweepsToAverage, 1u);
  EXPECT_EQ(r.biasEnd, 10.0);
  EXPECT_EQ(std::memcmp(&r, &LMCantileverParam, sizeof r), 0);
  EXPECT_EQ(dl_GetLMCCantiVibSens(), 0.7);
}

}  // namespace
