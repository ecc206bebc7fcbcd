// Raw samples to pixels, A/D codes to physical values and Z units.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/afm_modes.h"
#include "controller_settings_support.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/setpoint_scale.h"
#include "scan/hardware/spm_calibration.h"

namespace {

// Feeds known sample codes through the raw-data converters and the unit functions and compares the
// results with hand-worked values. The outcome depends on global state as well as arguments: the
// board's encoding and shift, the scanner calibration, the scan mode and the LMC query. Each test
// therefore sets the globals it relies on before converting. Encoding 200 stands for offset-binary
// samples here and 201 for two's complement.
class RawConversionTest : public ControllerTest {
 protected:
  void TearDown() override {
    // The query is a global hook, so it is cleared here lest a lambda set by one test decide
    // heights in the next.
    SetLMCModeQuery(nullptr);
    ControllerTest::TearDown();
  }
  static void Encoding(u32 encoding) { DAQBoard.ad_format.encoding = encoding; }
  // Packs a signed value into the 16-bit pattern a two's complement board delivers, for example -1
  // into 0xFFFF.
  static u16 S(i32 v) { return static_cast<u16>(static_cast<i16>(v)); }
};

TEST_F(RawConversionTest, OffsetBinaryPixelsAverageTheirSamples) {
  Encoding(200);
  const std::vector<u16> raw = {0x7FFF, 0x8001, 0x9000,  // not an error code
                                0x9000, 0x9000, 0xFFFF};
  u16 out[3] = {};
  ConvertRawData2Im(out, raw.data(), 2, 2);
  EXPECT_EQ(out[0], 0x8000);
  // Starts at the third sample, so the group is three times 0x9000 and the mean must come out
  // unchanged.
  ConvertRawData2Im(out, raw.data() + 2, 3, 3);
  EXPECT_EQ(out[0], 0x9000);
  // Unsigned sums: two full-scale samples do not overflow.
  const u16 top[2] = {0xFFFF, 0xFFFF};
  ConvertRawData2Im(out, top, 2, 2);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_TRUE(ErrorLines("ERROR").empty());
}

TEST_F(RawConversionTest, TwosComplementSamplesBecomeOffsetBinaryPixels) {
  Encoding(201);
  const u16 raw[4] = {S(-1), S(1), S(-32768), S(32767)};
  u16 out[4] = {};
  // With groups of one there is no averaging, only the shift of zero to 0x8000: -1 becomes 0x7FFF
  // and -32768 becomes 0.
  ConvertRawData2Im(out, raw, 4, 1);
  EXPECT_EQ(out[0], 0x7FFF);
  EXPECT_EQ(out[1], 0x8001);  // not an error code
  EXPECT_EQ(out[2], 0x0000);
  EXPECT_EQ(out[3], 0xFFFF);
  EXPECT_EQ(ConvertRawSample2Im(S(0)), 0x8000);
}

TEST_F(RawConversionTest, SignedPixelsTruncateTowardsZero) {
  Encoding(201);
  const u16 raw[2] = {S(-3), S(-4)};
  u16 out[1] = {};
  // The sum is -7 and half of it -3.5, which truncates to -3; rounding down would give -4.
  ConvertRawData2ImSigned(out, raw, 2, 2);
  EXPECT_EQ(static_cast<i16>(out[0]), -3);
  // Offset-binary samples are signed first.
  Encoding(200);
  // Less 0x8000 these are -3 and -4, the same pair as above.
  const u16 ob[2] = {0x7FFD, 0x7FFC};
  ConvertRawData2ImSigned(out, ob, 2, 2);
  EXPECT_EQ(static_cast<i16>(out[0]), -3);
}

TEST_F(RawConversionTest, InPlaceConversionReadsEachGroupBeforeWriting) {
  Encoding(201);
  std::vector<u16> buf = {S(10), S(20), S(-10), S(-30), S(7), S(9)};
  // Source and destination are the same buffer. Pixel k is written at index k and its group starts
  // at 2k, so a write never reaches samples still to be read, provided the group is summed first.
  ConvertRawData2ImSigned(buf.data(), buf.data(), 6, 2);
  EXPECT_EQ(static_cast<i16>(buf[0]), 15);
  EXPECT_EQ(static_cast<i16>(buf[1]), -20);
  EXPECT_EQ(static_cast<i16>(buf[2]), 8);
  Encoding(200);
  std::vector<u16> ob = {1, 3, 5, 7};
  ConvertRawData2Im(ob.data(), ob.data(), 4, 2);
  EXPECT_EQ(ob[0], 2);
  EXPECT_EQ(ob[1], 6);
}

TEST_F(RawConversionTest, LengthNotAMultipleIsReportedAndTheWholePixelsConverted) {
  Encoding(200);
  const u16 raw[5] = {2, 4, 6, 8, 100};
  u16 out[3] = {0, 0, 0xABCD};
  // 5 / 2 gives two whole pixels, the means of 2, 4 and of 6, 8; the fifth sample is dropped.
  ConvertRawData2Im(out, raw, 5, 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], 0xABCD);  // nothing beyond n / pa pixels
  EXPECT_EQ(ErrorLines("ConvertRawData2Im n=5 pa=2").size(), 1u);
  // A group size below 1 is refused before any division.
  ConvertRawData2Im(out, raw, 4, 0);
  ConvertRawData2ImSigned(out, raw, 4, -1);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(ErrorLines("ConvertRawData2Im n=4 pa=0").size(), 1u);
}

TEST_F(RawConversionTest, CodesToVoltsAndPhysicalValues) {
  DAQBoard.ad_format.shift = 0;
  EXPECT_FLOAT_EQ(ADC2Volts(16384, 1, 0), 5.0f);
  // The gain divides before the offset, in thousandths of a volt, is added: 5 / 2 + 1 = 3.5.
  EXPECT_FLOAT_EQ(ADC2Volts(16384, 2, 1000), 3.5f);
  // The code travels as u32 but must be read as signed, or this would not come out negative.
  EXPECT_FLOAT_EQ(ADC2Volts(static_cast<u32>(-32768), 1, 0), -10.0f);
  DAQBoard.ad_format.shift = 4;  // a 12-bit board's codes scaled to 16 bits
  // 1024 shifted left by 4 is 16384, the code for 5 V.
  EXPECT_FLOAT_EQ(ADC2Volts(1024, 1, 0), 5.0f);
  DAQBoard.ad_format.shift = 0;

  struct Case {
    u32 code;
    i32 source, gain, offset, reference;
    f32 expected;
  };
  // Code 16384 is 5 V. The logarithmic rows follow 10^(1 + V / 4) divided by the reference: 10 at
  // 0 V, and 10^2.25 / 10, about 17.8, at 5 V with reference 10. The height row is volts times Zs
  // times a tenth of PV, 750.
  const Case cases[] = {
      {16384, 16, 1, 0, 1, 5.0f},   // plain volts
      {16384, 0, 0, 0, 0, 5.0f},    // gain and reference 0 count as 1
      {16384, 4, 1, 0, 10, 50.0f},  // percent of the reference
      {0, 8, 1, 0, 1, 10.0f},       // logarithmic current at 0 V
      {16384, 8, 1, 0, 10, std::pow(10.0f, 2.25f) / 10.0f},
      {16384, 512, 1, 0, 1, 90.0f},               // phase, first-generation unit
      {16384, 4096, 1, 0, 1, 5.0f},               // CPD outside the SKPM high-bias range
      {16384, 1, 1, 0, 1, 5.0f * 10.0f * 15.0f},  // height: Zs 10, PV 150
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ADC2real(c.code, c.source, c.gain, c.offset, c.reference), c.expected,
                std::fabs(c.expected) * 1e-5)
        << c.source;
  // An unknown source yields 0 and one log line.
  EXPECT_EQ(ADC2real(16384, 3, 1, 0, 1), 0.0f);
  EXPECT_EQ(ErrorLines("ADC2real 3").size(), 1u);

  Kolt2Flag = 1;  // the second-generation unit's phase: arccos of the detector output
  // The detector's -5 V to +5 V maps to a cosine of 0 to 1, hence 90 and 0 degrees. The tolerance
  // is absolute because a relative one would vanish at 0.
  EXPECT_NEAR(ADC2real(static_cast<u32>(-16384), 512, 1, 0, 1), 90.0f, 1e-4);
  EXPECT_NEAR(ADC2real(16384, 512, 1, 0, 1), 0.0f, 1e-4);

  // In SKPM at KFM gain 1 the high-bias output's CPD is twenty times the
  // volts the A/D sees.
  stm_setSPMScanMode(spmscan::kSkpm);
  stm_setKFMgain(1);
  stm_setHighBias(1);
  EXPECT_FLOAT_EQ(ADC2real(16384, 4096, 1, 0, 1), 100.0f);
  stm_setHighBias(0);
  EXPECT_FLOAT_EQ(ADC2real(16384, 4096, 1, 0, 1), 5.0f);
}

TEST_F(RawConversionTest, LMCHeightComesFromTheDeflectionVolts) {
  SetLMCModeQuery([] { return 2; });
  // The offset of 500 has no effect in this mode; at gains 16 and 32 the result is divided by the
  // gain and then multiplied by 2 or 4, so both give -6250.
  EXPECT_FLOAT_EQ(ADC2Height(16384, 1, 500), -50000.0f);
  EXPECT_FLOAT_EQ(ADC2Height(16384, 16, 0), -50000.0f / 16 * 2);
  EXPECT_FLOAT_EQ(ADC2Height(16384, 32, 0), -50000.0f / 32 * 4);
  SetLMCModeQuery([] { return 8; });  // mapping: an ordinary height
  EXPECT_FLOAT_EQ(ADC2Height(16384, 1, 0), 750.0f);
}

TEST_F(RawConversionTest, ZUnitsFollowTheScannerCalibration) {
  CurrentSPMCal().piezoVoltage = 200.0;
  CurrentSPMCal().zSensitivity = 5.0;
  // The piezo voltage enters as a tenth, 20, so one volt is 5 x 20 = 100 nm and two volts are 200
  // nm. The inverse functions must return the starting values.
  EXPECT_DOUBLE_EQ(ZVolts2nm(2.0), 2.0 * 5.0 * 20.0);
  EXPECT_DOUBLE_EQ(nm2ZVolts(200.0), 2.0);
  EXPECT_DOUBLE_EQ(ZCode2nm(16.0), 100.0);
  EXPECT_DOUBLE_EQ(nm2ZCode(100.0), 16.0);
  // Uses the sensitivity alone, without the piezo voltage: 3 x 5.
  EXPECT_DOUBLE_EQ(ScaleBySensitivity(3.0), 15.0);
}

TEST_F(RawConversionTest, SetpointScaleExamples) {
  EXPECT_DOUBLE_EQ(DAC2CurrentSetpoint(0x8000, 1), 10.0);
  EXPECT_DOUBLE_EQ(DAC2CurrentSetpoint(0xFFFF, 1), 1000.0);
  // The second argument divides the scale: 1000 / 10.
  EXPECT_DOUBLE_EQ(DAC2CurrentSetpoint(0xFFFF, 10), 100.0);
}

TEST_F(RawConversionTest, SettleTimeAndSmallHelpers) {
  EXPECT_DOUBLE_EQ(SPSSettleTime(), 0.0017);
  stm_setSPSBit3(0);  // active low: the register bit set
  EXPECT_DOUBLE_EQ(SPSSettleTime(), 0.0001);
  // Linear over the 12-bit range: 30 x code / 4095 + 0.33.
  EXPECT_DOUBLE_EQ(BrightnessCode2Value(4095.0), 30.33);
  EXPECT_DOUBLE_EQ(BrightnessCode2Value(0.0), 0.33);
  // The extreme speeds check that the step is held within 1 to 16383; the period must be derived
  // from that limited step, not from the requested speed.
  for (f64 speed : {1e-9, 0.5, 10.0, 1e9}) {
    const i16 step = ZStepFromSpeed(speed);
    EXPECT_GE(step, 1);
    EXPECT_LE(step, 16383);
    EXPECT_DOUBLE_EQ(ZStepPeriod(speed), 408.0747252747253 / step);
  }
}

TEST_F(RawConversionTest, ScanTimeAndTipVelocity) {
  // The calibration entry is global, so it is copied here and put back at the end.
  const wint_SPMCalType saved = SPMCalParam[0];
  SPMCalParam[0].currentScanner = 0;
  SPMCalParam[0].xOverScan = 10.0;
  SPMCalParam[0].yOverScan = 4.0;
  qvSTM.upDownScan = 0;
  f64 time = 0.0;
  // 512-pixel image: (2 x 10 + 2074) x (512 + 2 x 4) samples of 1 ms.
  EXPECT_DOUBLE_EQ(TipVelocity(3, 1.0, 2048.0, 1, &time, 0), 2048.0 / 1.024);
  EXPECT_DOUBLE_EQ(time, 2094.0 * 520.0 * 0.001);
  EXPECT_DOUBLE_EQ(TipVelocityScanTime, time);
  qvSTM.upDownScan = 1;
  // The time pointer may be null; the result is then read from TipVelocityScanTime. This mode has
  // 64 + 2 x 4 = 72 lines, and the up-down scan doubles the time.
  TipVelocity(32, 1.0, 100.0, 1, nullptr, 0);
  EXPECT_DOUBLE_EQ(TipVelocityScanTime, 2.0 * 2094.0 * 72.0 * 0.001);
  qvSTM.upDownScan = 0;
  // Curves below 256 points take the settle time per point.
  sts_param.iv.nPoints = 100;
  TipVelocity(12, 1.0, 0.0, 4, &time, 100);
  // 100 points plus 16 more, at 0.0017 s each, four times over: 0.7888 s.
  EXPECT_NEAR(time, 116 * 0.0017 * 4, 1e-12);
  // A zero clock period gives zero velocity and zero time instead of a division by zero.
  EXPECT_EQ(TipVelocity(21, 0.0, 10.0, 1, &time, 0), 0.0);
  EXPECT_EQ(time, 0.0);
  TipVelocity(99, 1.0, 10.0, 1, &time, 0);
  EXPECT_EQ(ErrorLines("Tip Velocity 99").size(), 1u);
  SPMCalParam[0] = saved;
}

}  // namespace
