// Lift height in its three register forms, Z sensitivity, external offset
// and Z control, the lift amplitude on the amplifier unit, and the Z step of
// a speed; the scanner in use has P = 150 V and S = 10 nm/V.
#include "controller_settings_support.h"

TEST_F(ControllerTest, LiftHeightRegisters) {
  // The register pair holds hundredths of a nm/V, so 10 becomes 1000.
  stm_setZSensitivity(10.0);
  EXPECT_EQ(Reg16(108, 109), 1000);
  // With L = 1500 nm the columns are height / L x 4095, height / L x 32768 and height x 10, cut to
  // whole numbers: 1 nm gives 2.73, 21.8 and 10. Negative heights count as 0.
  struct Row {
    f64 height;
    int liftup, dsp_up, dsp_height;
  } rows[] = {{2000.0, 4095, 32768, 15000},  // limited to L = 1500 nm
              {750.0, 2047, 16384, 7500},
              {-5.0, 0, 0, 0},
              {1.0, 2, 21, 10}};
  for (const Row& r : rows) {
    Clear();
    stm_setLiftHeight(r.height);
    EXPECT_EQ(LatchedRegs(), (std::vector<int>{74, 75, 55, 104, 105, 106, 107})) << r.height;
    EXPECT_EQ(Reg16(74, 75), r.liftup) << r.height;
    EXPECT_EQ(Reg16(104, 105), r.dsp_up) << r.height;
    EXPECT_EQ(Reg16(106, 107), r.dsp_height) << r.height;
  }
  stm_setLiftHeight(1500.0);
  EXPECT_DOUBLE_EQ(stm_getLiftHeight(), 1500.0);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, ZSensitivityKeepsTheLiftHeight) {
  stm_setZSensitivity(10.0);
  stm_setLiftHeight(1500.0);
  Clear();
  // The sensitivity is raised to the smallest code, 0.01 nm/V, which makes L 1.5 nm. The stored
  // 1500 nm is not limited again, so 1500 / 1.5 x 32768 gives the reported 32768000, and the word
  // stops at 65535.
  stm_setZSensitivity(0.001);
  EXPECT_EQ(Reported("stm_setZSensitivity 0.001000"), 1u);
  EXPECT_EQ(Reg16(108, 109), 1);
  EXPECT_EQ(stm_getZSensitivity(), 0.01);
  // Recomputed with 0.01 nm/V: the signal processor's word overflows.
  EXPECT_EQ(Reg16(74, 75), 4095);
  EXPECT_EQ(Reg16(104, 105), 65535);
  EXPECT_EQ(Reported("stm_setLiftHeight dsp_up d=32768000"), 1u);
  EXPECT_EQ(Reg16(106, 107), 15000);
  stm_setZSensitivity(1000.0);
  EXPECT_EQ(Reg16(108, 109), 65535);
  EXPECT_EQ(Reported("stm_setZSensitivity 1000.000000"), 1u);
  ControllerRegisterShadow.Set(108, 0);
  ControllerRegisterShadow.Set(109, 0);
  // A register pair of zero reads as 0.01, not as 0.
  EXPECT_EQ(stm_getZSensitivity(), 0.01);
  EXPECT_EQ(Reported("stm_getZSensitivity 0.000000"), 1u);
}

TEST_F(ControllerTest, ExternalOffsetAndZControl) {
  // The code is 0x800 + mV x 2047 / 10000, so the range is even about zero and its lower end is 1,
  // not 0.
  const std::pair<i16, int> rows[] = {{20000, 0xFFF},  {10000, 0xFFF},  {0, 0x800},
                                      {-10000, 0x001}, {-20000, 0x001}, {5000, 0xBFF}};
  for (const auto& [mv, code] : rows) {
    Clear();
    stm_setExtOffset(mv);
    EXPECT_EQ(LatchedRegs(), (std::vector<int>{76, 77, 55})) << mv;
    EXPECT_EQ(Reg16(76, 77), code) << mv;
  }
  // The getter returns the 5000 that was set, though 0xBFF by itself decodes to about 4998. After
  // 20000 it returns the limited value.
  EXPECT_EQ(stm_getExtOffset(), 5000);
  stm_setExtOffset(20000);
  EXPECT_EQ(stm_getExtOffset(), 10000);
  stm_setreg8_and_store(59, 0x41);
  stm_setExtZControl(1);
  EXPECT_EQ(Reg(59), 0xC1);
  EXPECT_EQ(stm_getExtZControl(), 1);
  stm_setExtZControl(0);
  EXPECT_EQ(Reg(59), 0x41);
}

TEST_F(ControllerTest, LiftAmplitudeGoesToTheAmplifierUnit) {
  stm_setLiftAmp(0.25);
  // The second argument is 1 for the lift amplitude; stm_setCantileverAmp sends 0 there.
  EXPECT_EQ(KOLTParam.Calls(), (std::vector<std::string>{"SetAmpV 0.25, 1"}));
  EXPECT_EQ(stm_getLiftAmp(), 0.25);
}

TEST_F(ControllerTest, ZStepOfASpeed) {
  const f64 scale = 15.0 * 0.66 * 10.0 / (102.0 / 4095.0);
  // Half a step above 100, so rounding errors cannot tip the truncated result to 99. Results are
  // held between 1 and 16383.
  EXPECT_EQ(ZStepFromSpeed(scale * 100.5 / 16383.0), 100);
  EXPECT_EQ(ZStepFromSpeed(0.0), 1);
  EXPECT_EQ(ZStepFromSpeed(-3.0), 1);
  EXPECT_EQ(ZStepFromSpeed(1e12), 16383);
  EXPECT_DOUBLE_EQ(ZStep2Speed(16383), scale);
}
