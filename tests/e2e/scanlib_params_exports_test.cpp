// scanlib's scan-parameter dialogues as the host uses them: each Set through
// the loaded library reaches the simulated controller's registers (or the
// state the scan reads), clamps what is out of range and writes the applied
// value back, and the matching Get shows it again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_params.h"

namespace {

// The tests share one pattern: Get fills a record, a few fields are changed, Set applies it, and a
// second Get into a fresh record shows what the library kept. Set may change the caller's record,
// so checks for clamping look at the record that was passed in.
class ScanlibParamsExports : public StartedScanlibTest {
 protected:
  ScanlibParamsExports() : StartedScanlibTest("scanlib-params") {}
  // Bits are counted from 0 at the low end: Bit(57, 6) tests the mask 64 of register 57.
  bool Bit(int reg, int bit) { return (Controller().Register(reg) >> bit) & 1; }
};

TEST_F(ScanlibParamsExports, ScanAreaAndAdvancedScanReachTheController) {
  RunStarted([&] {
    wint_SPMParamScanType scan{};
    // The record is read before it is edited because Set takes it as a whole; fields left at zero
    // would otherwise be sent as settings.
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    ASSERT_GT(scan.scanSize, 0.0);
    scan.scanSize = 3000.0;
    scan.xOffset = 400.0;
    scan.yOffset = -200.0;
    scan.ScanOptionFlag = 0x1234;
    scan.scanOptionFlags[3] = 1;  // AutoTitle
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &scan), 0);
    // The controller's values are compared to within 5 nm, the library's own record further down
    // to within 1 nm.
    EXPECT_NEAR(Controller().FastSpanNm(), 3000.0, 5.0);
    EXPECT_NEAR(Controller().OffsetXNm(), 400.0, 5.0);
    EXPECT_NEAR(Controller().OffsetYNm(), -200.0, 5.0);
    wint_SPMParamScanType back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &back), 0);
    EXPECT_NEAR(back.scanSize, 3000.0, 1.0);
    EXPECT_NEAR(back.xOffset, 400.0, 1.0);
    EXPECT_EQ(back.ScanOptionFlag, 0x1234);
    EXPECT_EQ(back.scanOptionFlags[3], 1);
    EXPECT_NE(std::strstr(back.scanTime, " s"), nullptr) << back.scanTime;
    EXPECT_EQ(back.scanning, 1);

    // Beyond the scanner's range: clamped and written back.
    const double range = 15000.0;
    // Both values are far outside the range on purpose. The size has to come back between 7500 and
    // 15001 nm, so it is limited and not just set to something small.
    back.scanSize = 1e9;
    back.xOffset = -1e9;
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &back), 0);
    EXPECT_LE(back.scanSize, range + 1.0);
    EXPECT_GT(back.scanSize, range / 2);
    // The offset limit follows from the size just applied: a size of 15000 puts the lowest offset
    // at -7500. The comparison uses the size written back, not the one asked for.
    EXPECT_DOUBLE_EQ(back.xOffset, -back.scanSize / 2) << "offset at -range/2";

    // While the active-dialogue flag is set the clock travels as a clock
    // type (a power of two); without it the field is the host's.
    ASSERT_EQ(CALL(dl_SPMParam_ActiveDialogue, 1, 1, 0), 0);
    wint_SPMParamScanType typed{};
    // A negative number can never be a clock type, so it shows whether Get wrote the field at all.
    typed.clockType = -7;
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &typed), 0);
    ASSERT_GT(typed.clockType, 0);
    // A power of two has one bit set, so masking it with itself minus one gives zero: 8 & 7 = 0,
    // but 12 & 11 = 8. The check for a value above 0 must come first, since 0 would pass this one.
    EXPECT_EQ(typed.clockType & (typed.clockType - 1), 0) << typed.clockType;
    ASSERT_EQ(CALL(dl_SPMParam_ActiveDialogue, 1, 0, 0), 0);
    typed.clockType = -7;
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &typed), 0);
    // With the flag cleared, Get leaves the field alone and the marker is still there.
    EXPECT_EQ(typed.clockType, -7);

    wint_SPMParamAdvScanType adv{};
    ASSERT_EQ(CALL(dl_GetSPMParam_AdvScan, &adv), 0);
    EXPECT_EQ(adv.always1, 1);
    adv.scanAngle = 30.0f;
    // Three flags of one record that end in three different registers: 59 bit 0, 52 bit 4 and 2
    // bit 7.
    adv.misc1Bit0 = 1;
    adv.spsBit4 = 1;
    adv.approachBit7 = 1;
    ASSERT_EQ(CALL(dl_SetSPMParam_AdvScan, &adv), 0);
    EXPECT_NEAR(Controller().AngleDegrees(), 30.0, 0.5);
    EXPECT_TRUE(Bit(59, 0));
    EXPECT_TRUE(Bit(52, 4));
    EXPECT_TRUE(Bit(2, 7));
    wint_SPMParamAdvScanType adv_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_AdvScan, &adv_back), 0);
    EXPECT_NEAR(adv_back.scanAngle, 30.0f, 0.01f);
    EXPECT_EQ(adv_back.misc1Bit0, 1);
    // Bit 5 was not asked for and must stay 0 although its neighbour, bit 4, was set.
    EXPECT_EQ(adv_back.spsBit5, 0);
    EXPECT_EQ(adv_back.driftPointsState, 2) << "no drift point set";
  });
}

TEST_F(ScanlibParamsExports, BiasAndFeedbackReachTheController) {
  RunStarted([&] {
    wint_SPMParamBiasAdvType adv{};
    ASSERT_EQ(CALL(dl_GetSPMParam_BiasAdv, &adv), 0);
    // The offset is zeroed before the bias is set, so that the output voltage checked below is the
    // bias alone.
    adv.biasOffset = 0.0;
    adv.backBias = 0.75;
    adv.biasSelect = 2;
    adv.highBias = 0;
    ASSERT_EQ(CALL(dl_SetSPMParam_BiasAdv, &adv), 0);
    wint_SPMParamBiasAdvType adv_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_BiasAdv, &adv_back), 0);
    EXPECT_NEAR(adv_back.backBias, 0.75, 1e-9);
    EXPECT_EQ(adv_back.biasSelect, 2u);

    wint_SPMParamBiasType bias{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias), 0);
    EXPECT_STREQ(bias.lowerLimitText, "-10 V");
    EXPECT_STREQ(bias.upperLimitText, "10 V");
    bias.bias = 1.25;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    EXPECT_NEAR(Controller().BiasVolts(), 1.25, 0.01);
    bias.bias = 50.0;  // beyond the output: clamped, written back
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    // The limit agrees with the text shown to the user, "10 V", and the clamped value replaces the
    // 50 in the caller's record.
    EXPECT_DOUBLE_EQ(bias.bias, 10.0);
    wint_SPMParamBiasType bias_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias_back), 0);
    EXPECT_DOUBLE_EQ(bias_back.bias, 10.0);
    EXPECT_NEAR(Controller().BiasVolts(), 10.0, 0.01);

    wint_SPMParamFbackFilterType fb{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb), 0);
    // The limits must be in order, as the setpoint below is worked out from their middle.
    ASSERT_GT(fb.upperLimit, fb.lowerLimit);
    // One large step off the middle, computed from the record so that it fits the units and range
    // in force.
    const double set_point = (fb.upperLimit + fb.lowerLimit) / 2 + fb.largeStep;
    fb.filter = 9;
    fb.setpoint = set_point;
    ASSERT_EQ(CALL(dl_SetSPMParam_FBack, &fb), 0);
    wint_SPMParamFbackFilterType fb_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb_back), 0);
    EXPECT_EQ(fb_back.filter, 9);
    EXPECT_NEAR(fb_back.setpoint, set_point, 0.01);
    // A hundred times the upper limit is beyond the range, so the value written back has to be the
    // limit itself.
    fb_back.setpoint = fb_back.upperLimit * 100.0;
    ASSERT_EQ(CALL(dl_SetSPMParam_FBack, &fb_back), 0);
    EXPECT_NEAR(fb_back.setpoint, fb_back.upperLimit, 0.01) << "clamped and written back";

    wint_SPMParamFbackFilterAdvType fba{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBackAdv, &fba), 0);
    EXPECT_EQ(fba.gainTypes, 7u);
    fba.sampling = 0;
    fba.loopGain = 8;
    fba.externalOffset = 0.5;
    ASSERT_EQ(CALL(dl_SetSPMParam_FBackAdv, &fba), 0);
    // The sense is inverted: sampling 0 sets the hold bit, and sampling 1 clears it again below.
    EXPECT_TRUE(Bit(57, 6)) << "main sample-and-hold on hold";
    wint_SPMParamFbackFilterAdvType fba_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBackAdv, &fba_back), 0);
    EXPECT_EQ(fba_back.sampling, 0);
    EXPECT_EQ(fba_back.loopGain, 8);
    EXPECT_NEAR(fba_back.externalOffset, 0.5, 1e-3);
    fba_back.sampling = 1;
    ASSERT_EQ(CALL(dl_SetSPMParam_FBackAdv, &fba_back), 0);
    EXPECT_FALSE(Bit(57, 6));
  });
}

TEST_F(ScanlibParamsExports, SourcesScanFilterAndOptionsRoundTrip) {
  RunStarted([&] {
    ASSERT_EQ(CALL(dl_SPMParam_ActiveDialogue, 1, 0, 0), 0) << "the scan dialogue";
    wint_SPMParamSourceType source{};
    std::uint16_t changed = 0;
    ASSERT_EQ(CALL(dl_GetSPMParamSource, &source, &changed), 0);
    EXPECT_EQ(changed, 0) << "no channel moved to the amplifier unit's sources";
    // A selectable channel takes another of its allowed sources.
    int channel = -1;
    std::uint32_t other = 0;
    // Looks for the first channel that is in state 1 and has an allowed source besides its current
    // one. The channel is not fixed in advance because states and sources depend on the
    // instrument's set-up.
    for (int c = 0; c < 4 && channel < 0; ++c) {
      if (source.state[c] != 1) continue;
      // Sources are bits in a mask: this leaves the allowed ones without the one now in use.
      const std::uint32_t rest = source.allowed[c] & ~source.source[c];
      if (rest != 0) {
        channel = c;
        // Picks the lowest set bit: for rest = 12 (binary 1100) the result is 4. The arithmetic is
        // unsigned, so the wrap-around is well defined.
        other = rest & (~rest + 1);
      }
    }
    // Without a match channel is still -1 and would index in front of the arrays below, so the
    // test has to end here. The message lists the states and masks to show why nothing fitted.
    ASSERT_GE(channel, 0) << "no selectable channel: states " << source.state[0] << " "
                          << source.state[1] << " " << source.state[2] << " " << source.state[3]
                          << " allowed " << source.allowed[0] << " " << source.allowed[1] << " "
                          << source.allowed[2] << " " << source.allowed[3] << " sources "
                          << source.source[0] << " " << source.source[1] << " " << source.source[2]
                          << " " << source.source[3];
    source.source[channel] = other;
    ASSERT_EQ(CALL(dl_SetSPMParamSource, &source), 0);
    wint_SPMParamSourceType source_back{};
    ASSERT_EQ(CALL(dl_GetSPMParamSource, &source_back, nullptr), 0);
    EXPECT_EQ(source_back.source[channel], other) << "channel " << channel;

    wint_SPMParamSourceType output{};
    ASSERT_EQ(CALL(dl_GetSPMParamCh2Source, &output), 0);
    // Only the low 16 bits are compared; whatever stands above them is ignored.
    EXPECT_EQ(output.allowedOutput & 0xFFFFu, 0xFFFFu);
    output.outputSource = 16;
    ASSERT_EQ(CALL(dl_SetSPMParamCh2Source, &output), 0);
    wint_SPMParamSourceType output_back{};
    ASSERT_EQ(CALL(dl_GetSPMParamCh2Source, &output_back), 0);
    EXPECT_EQ(output_back.outputSource, output.outputSource);
    // The register holds the number of the source's bit, not the mask: 16 is bit 4, so the low
    // four bits read 4.
    EXPECT_EQ(Controller().Register(60) & 0x0F, 4) << "the output routing register";

    // Again a mask on the host's side and a bit number in the register: 4, 8 and 1 become 2, 3 and
    // 0 in bits 2 and 3 of register 51. Ending with 1 also shows that bits set earlier are
    // cleared.
    for (std::uint32_t filter : {4u, 8u, 1u}) {
      wint_SPMParamScanFilterType test{filter};
      ASSERT_EQ(CALL(dl_SetSPMParamTest, &test), 0);
      EXPECT_EQ((Controller().Register(51) >> 2) & 3, static_cast<int>(std::log2(filter)));
      wint_SPMParamScanFilterType test_back{};
      ASSERT_EQ(CALL(dl_GetSPMParamTest, &test_back), 0);
      EXPECT_EQ(test_back.filter, filter);
    }

    // The simulated lock-in is not opened by the start of the options page;
    // closing a lock-in that is not open answers 0.
    EXPECT_EQ(CALL(dl_GetSPMParam_ScanOption_Initialise), 0);
    wint_SPMParamScanOptionType options{};
    // A value other than the expected 0, so that the check below proves that Get wrote the field.
    options.status = 5;
    ASSERT_EQ(CALL(dl_GetSPMParam_ScanOption, &options), 0);
    EXPECT_STREQ(options.heaterLabel, "Heater");
    EXPECT_STREQ(options.shutterLabel, "Shutter");
    EXPECT_EQ(options.status, 0);
    // The two flags get opposite values, so that swapped bits in register 1 would be noticed.
    options.driveBit0 = 1;
    options.driveBit1 = 0;
    // The new label is shorter than "Heater", which the same field has just held, so the copy fits
    // with its terminating zero.
    std::strcpy(options.heaterLabel, "Oven");
    ASSERT_EQ(CALL(dl_SetSPMParam_ScanOption, &options), 0);
    EXPECT_TRUE(Bit(1, 0));
    EXPECT_FALSE(Bit(1, 1));
    wint_SPMParamScanOptionType options_back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_ScanOption, &options_back), 0);
    EXPECT_STREQ(options_back.heaterLabel, "Oven");
    EXPECT_EQ(options_back.driveBit0, 1);
    // Closes the options page opened by the Initialise call above; as no lock-in was opened in
    // between, the answer is 0.
    EXPECT_EQ(CALL(dl_GetSPMParam_ScanOption_Finish), 0);
  });
}

}  // namespace
