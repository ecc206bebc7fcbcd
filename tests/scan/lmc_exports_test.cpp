#include "scan/engine/lmc_parameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board_test_support.h"
#include "platform/kolt_unit.h"
#include "scan/engine/lmc_header.h"
#include "scan/hardware/feature_mask.h"
#include "vorlan/image_record.h"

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
  // The unit drives at the record's frequency (kHz).
  KOLTParam.passSettings = 1;
  r.driveFrequency = 150.0;
  dl_SetLMCantileverParam(&r);
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 150.0);
}

// A map file holds square sets of 16 to 512 pixels a side in powers of
// two: a side asked between them is measured at the next, one outside at
// the nearest end, whether the record comes through the setter or is
// normalised for the host. Never a map that cannot be saved.
TEST_F(LMCExportsTest, MapSideIsOneAFileHolds) {
  const struct {
    i16 asked, measured;
  } cases[] = {{8, 16},    {1, 16},    {0, 16},    {-4, 16},   {16, 16},    {17, 32},
               {100, 128}, {256, 256}, {512, 512}, {600, 512}, {32767, 512}};
  for (const auto& c : cases) {
    wint_LMCantileverType r = Get();
    r.LMCMode = 8;
    r.imageSize = c.asked;
    dl_SetLMCantileverParam(&r);
    EXPECT_EQ(r.imageSize, c.measured) << c.asked;
    EXPECT_EQ(LMCantileverParam.imageSize, c.measured) << c.asked;
    LMCantileverParam.imageSize = c.asked;  // as a stored record holds it
    EXPECT_EQ(Get().imageSize, c.measured) << c.asked;
  }
}

// A sensitivity that is not positive drives nothing: no division by zero or
// negative drive reaches the amplifier.
TEST_F(LMCExportsTest, SensitivityNotPositiveGivesNoDrive) {
  KOLTParam.passSettings = 1;
  for (f64 sensitivity : {-0.7, 0.0}) {
    KOLTParam.SetAmpV(3.0, 0);
    wint_LMCantileverType r = Get();
    r.vibrationSensitivity = sensitivity;
    r.driveAmplitude = 2.0;
    dl_SetLMCantileverParam(&r);
    EXPECT_EQ(KOLTParam.GetAmpV(-1, 0), 0.0) << sensitivity;
  }
}

}  // namespace

// The three LMC blocks of an image header, read back at their offsets.
namespace {

template <typename T>
T At(const ImageHeaderType& h, std::size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&h) + offset, sizeof v);
  return v;
}

TEST_F(LMCExportsTest, HeaderCarriesTheParameterThresholdAndAcquisitionBlocks) {
  wint_LMCantileverType& p = LMCantileverParam;
  p.oscillatorOn = 1;
  p.vibrationSensitivity = 0.5;
  p.factorA = 2.0;
  p.factorB = 3.0;
  p.divisorC = 40.0;
  p.LMCMode = 8;
  p.driveFrequency = 123.0;
  p.driveAmplitude = 4.5;
  p.source1 = 16;
  p.source2 = 4;
  p.threshold.enabled1 = 1;
  p.threshold.threshold1 = 0.25;
  p.zHalfRange = 50.0;
  p.zCentre = -5.0;
  p.imageSize = 32;
  p.rampDelay = 700;
  ImageHeaderType h{};
  StoreLMCParamInHeader(&h);
  EXPECT_EQ(At<u8>(h, 2972), 1);
  EXPECT_EQ(At<u8>(h, 2973), 1);
  EXPECT_EQ(At<f64>(h, 2974), 0.5);
  EXPECT_EQ(At<f64>(h, 2982), 2.0);
  EXPECT_EQ(At<f64>(h, 2990), 3.0);
  EXPECT_EQ(At<f64>(h, 2998), 40.0);
  EXPECT_EQ(At<f64>(h, 3006), kLMCAmplifierFactor);
  EXPECT_EQ(At<u32>(h, 3014), 8u);
  EXPECT_EQ(At<f64>(h, 3018), 123.0);
  EXPECT_EQ(At<f64>(h, 3026), 4.5);
  EXPECT_EQ(At<u8>(h, 3246), 1);
  EXPECT_EQ(At<f64>(h, 3248), 0.25);
  EXPECT_EQ(At<u32>(h, 3246 + 26), 16u);  // source codes follow the sources
  EXPECT_EQ(At<u32>(h, 3246 + 30), 4u);
  EXPECT_EQ(p.threshold.sourceCode2, 4u);
  EXPECT_EQ(At<u16>(h, 3308), 1);
  EXPECT_NEAR(At<f32>(h, 3310), 1.0f, 0.001f);
  EXPECT_NEAR(At<f32>(h, 3314), 0.1f, 0.001f);
  EXPECT_EQ(At<f32>(h, 3318), 50.0f);
  EXPECT_EQ(At<f32>(h, 3322), -5.0f);
  EXPECT_EQ(At<u16>(h, 3326), 32);
  EXPECT_EQ(At<u32>(h, 3328), 1u);
  EXPECT_EQ(At<u32>(h, 3332), 700u);
  // The display's amplitude conversion reads the block as written.
  EXPECT_DOUBLE_EQ(LMC_AmpVolt2nm(&h, 1.0), 2.0 * kLMCAmplifierFactor * 0.14142135 * 3.0 / 40.0);
  EXPECT_DOUBLE_EQ(LMC_Volt2nm(&h, 2.0), 1.0);
}

// The LMC unit conversions by the header's LMC parameter block: P the
// vibration sensitivity, A, B the factors, C the divisor, D the amplifier
// factor; the force's A, D and B count as 1 where not positive.
TEST(LMCConversions, FromTheHeadersParameterBlock) {
  struct Case {
    f64 p, a, b, c, d, v;
    f64 amp_nm, force, nm2volt, volt2nm;
  };
  const f64 r = 0.14142135;
  const Case cases[] = {
      {0.7, 1.0, 1.0, 40.0, 1.0, 2.0, 2.0 * r / 40.0, 2.0 / r * 40.0, 2.0 / 0.7, 1.4},
      {0.5, 2.0, 3.0, 40.0, 1.0, 1.0, 2.0 * r * 3.0 / 40.0, 1.0 / 2.0 / r / 3.0 * 40.0, 2.0, 0.5},
      {2.0, 2.0, 3.0, 10.0, 4.0, -1.5, -2.0 * 1.5 * 4.0 * r * 3.0 / 10.0,
       -1.5 / 2.0 / 4.0 / r / 3.0 * 10.0, -0.75, -3.0},
      // Factors that are not positive: the amplitude takes them as they
      // are, the force as 1.
      {1.0, 0.0, -2.0, 40.0, 0.0, 1.0, 0.0, 1.0 / r * 40.0, 1.0, 1.0},
      {1.0, -1.0, 2.0, 20.0, 1.0, 3.0, -3.0 * r * 2.0 / 20.0, 3.0 / r / 2.0 * 20.0, 3.0, 3.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "A=" << k.a << " B=" << k.b << " D=" << k.d);
    ImageHeaderType h{};
    h.calib0 = k.p;
    h.calib1 = k.a;
    h.calib2 = k.b;
    h.calib3 = k.c;
    h.calib4 = k.d;
    EXPECT_NEAR(LMC_AmpVolt2nm(&h, k.v), k.amp_nm, 1e-12);
    EXPECT_NEAR(LMC_Signal2Force(&h, k.v), k.force, 1e-9);
    EXPECT_NEAR(LMC_nm2Volt(&h, k.v), k.nm2volt, 1e-12);
    EXPECT_NEAR(LMC_Volt2nm(&h, k.v), k.volt2nm, 1e-12);
    // The force undoes the amplitude where every factor is positive.
    if (k.a > 0 && k.b > 0 && k.d > 0) {
      EXPECT_NEAR(LMC_Signal2Force(&h, LMC_AmpVolt2nm(&h, k.v)), k.v, 1e-12);
    }
  }
}

}  // namespace
