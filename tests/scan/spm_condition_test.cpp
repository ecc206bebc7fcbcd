// The controller state record: capture from the controller, apply back.
#include <gtest/gtest.h>

#include <cstring>

#include "controller_settings_support.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/scan_geometry.h"

namespace {

// Checks the round trip between the controller and the global record qvSTM. A test sets values
// through the stm_ setters, CaptureSPMCondition reads them into qvSTM, and ApplySPMCondition
// writes a record back to the controller. The record starts zeroed, so a value found after a
// capture was put there by the test. The points-left query is a global hook and is removed before
// the base class tears down.
class SPMConditionTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    std::memset(static_cast<void*>(&qvSTM), 0, sizeof qvSTM);
  }
  void TearDown() override {
    SetLMCPointsLeftQuery(nullptr);
    ControllerTest::TearDown();
  }
};

TEST_F(SPMConditionTest, CaptureReadsTheControllerSettings) {
  stm_setbias_check(1500);
  SetBackBias(-250);
  stm_setCurrentAmpGain(10);
  stm_setLoopGain(32);
  stm_setSPSBit4(1);
  stm_setScanFilter(4);
  setClock(5, 0);
  setAcqMode(3);
  ADCChannels.SetSrc(512, 0);
  qvSTM.upDownScan = 1;
  qvSTM.RepeatScan = 1;

  CaptureSPMCondition();
  EXPECT_EQ(qvSTM.valid, 1);
  // The setters take millivolts and the record holds volts, so 1500 becomes 1.5 and -250 becomes
  // -0.25.
  EXPECT_DOUBLE_EQ(qvSTM.bias, 1.5);
  EXPECT_DOUBLE_EQ(qvSTM.backBias, -0.25);
  EXPECT_EQ(qvSTM.ampGain, 10);
  EXPECT_EQ(qvSTM.loopGain, 32u);
  EXPECT_EQ(qvSTM.spsBit4, 1u);
  EXPECT_EQ(qvSTM.scanFilter, 4u);
  EXPECT_EQ(qvSTM.clockIndex, 5u);
  EXPECT_EQ(qvSTM.acqMode, 3u);
  EXPECT_EQ(qvSTM.adc.GetSrc(0), 512);
  EXPECT_STREQ(qvSTM.heaterLabel, "Heater");
  EXPECT_STREQ(qvSTM.shutterLabel, "Shutter");
  EXPECT_EQ(qvSTM.stageMode, static_cast<u32>(kStageSTM));
  // The host's scan options are not the controller's.
  EXPECT_EQ(qvSTM.upDownScan, 1);
  EXPECT_EQ(qvSTM.RepeatScan, 1);

  // An LMC object with points left keeps the acquisition mode it set.
  SetLMCPointsLeftQuery([] { return true; });
  setAcqMode(4);
  CaptureSPMCondition();
  EXPECT_EQ(qvSTM.acqMode, 3u);
}

TEST_F(SPMConditionTest, NoCaptureWithoutController) {
  NoSpmFlag = 1;
  CaptureSPMCondition();
  // Still the zero from SetUp: without a controller the capture leaves the record unmarked.
  EXPECT_EQ(qvSTM.valid, 0);
  NoSpmFlag = 0;
}

TEST_F(SPMConditionTest, ApplyingASavedSetRestoresTheBiasButKeepsTheLiftHeight) {
  stm_setbias_check(2000);
  stm_setLiftHeight(20.0);
  stm_setCurrentAmpGain(100);
  stm_setScanFilter(2);
  CaptureSPMCondition();
  // A copy is needed because the next capture overwrites qvSTM.
  SavedSPMConditions[3] = qvSTM;
  // -0.7509 V is -750.9 mV, so rounding would give -751 and the check below tells the two apart.
  SavedSPMConditions[3].tipBias = -0.7509;  // truncated to -750 mV

  stm_setbias_check(-500);
  stm_setLiftHeight(35.0);
  stm_setCurrentAmpGain(1);
  stm_setScanFilter(8);
  ADCChannels.SetSrc(1024, 0);
  CaptureSPMCondition();
  // Read back rather than taken as 35.0, since the register holds the height only in whole steps.
  const f64 lift = stm_getLiftHeight();

  ApplySPMCondition(&SavedSPMConditions[3]);
  EXPECT_EQ(stm_getbias(), 2000);
  EXPECT_EQ(getHAgain(), 100);
  EXPECT_EQ(stm_getScanFilter(), 2);
  EXPECT_EQ(stm_getTipBias(), -750);
  EXPECT_NEAR(stm_getLiftHeight(), lift, 1.0);  // one register step
  // Without a real difference between the two heights, the check above would pass even if the
  // saved one had been applied.
  EXPECT_NE(lift, SavedSPMConditions[3].liftHeight);
  EXPECT_EQ(ADCChannels.GetSrc(0), SavedSPMConditions[3].adc.GetSrc(0));
  // Capturing again gives the saved set back but for the lift height.
  CaptureSPMCondition();
  EXPECT_DOUBLE_EQ(qvSTM.bias, SavedSPMConditions[3].bias);
  EXPECT_NE(qvSTM.liftHeight, SavedSPMConditions[3].liftHeight);
}

TEST_F(SPMConditionTest, ApplyTakesTheLiftAmplitudeFromTheAmplifierUnitAndTheLabels) {
  KOLTParam.SetAmpV(1.25, 0);
  CaptureSPMCondition();
  SPMCondition c = qvSTM;
  // All 16 bytes are text, so applying must cut the label to 15 characters plus a terminator,
  // which drops the final "h".
  std::memcpy(c.heaterLabel, "Oven heater 16ch", 16);  // no terminator in the record
  ApplySPMCondition(&c);
  EXPECT_STREQ(HeaterLabel, "Oven heater 16c");
  EXPECT_DOUBLE_EQ(stm_getLiftAmp(), KOLTParam.GetAmpV(-1, 1));
  std::strcpy(HeaterLabel, "Heater");
}

}  // namespace
