// Feedback and set-point: loop gain, I-gain and amplifier gain, feedback
// filter, sample/hold bits, the STM and AFM set-points on D/A channel 0 and
// their limits, the AFM mode through the amplifier unit.
#include <cmath>

#include "controller_settings_support.h"
#include "scan/hardware/setpoint_scale.h"

// The word is the gain times 100, so 16 gives 1600. Gain 1000 would need 100000, which does not
// fit 16 bits, so it is reported and 400 is written instead.
TEST_F(ControllerTest, LoopGainCodeAndWord) {
  struct Row {
    u32 gain;
    int code;  // register 56 bits 4-6
    int word;  // registers 100/101
    const char* report;
  } rows[] = {{3, 0, 300, nullptr},
              {1000, 0, 400, "stm_setLoopGain d1=100000 lg=1000"},
              {100, 0x70, 10000, nullptr},
              {16, 0x40, 1600, nullptr},
              {1, 0, 100, nullptr}};
  for (const Row& r : rows) {
    // The low four bits belong to the feedback filter index and must survive: gain 16 turns 0x0F
    // into 0x4F.
    ControllerRegisterShadow.Set(56, 0x0F);
    Clear();
    stm_setLoopGain(r.gain);
    EXPECT_EQ(LatchedRegs(), (std::vector<int>{56, 100, 101})) << r.gain;  // no update register
    EXPECT_EQ(Reg(56), 0x0F | r.code) << r.gain;
    EXPECT_EQ(Reg16(100, 101), r.word) << r.gain;
    if (r.report) {
      EXPECT_EQ(Reported(r.report), 1u);
    }
  }
  stm_setLoopGain(64);
  EXPECT_EQ(getLoopGain(), 64u);
}

// Gain 10 has code 2 and gain 100 code 4 in the low bits of register 58. Without a preamp the same
// code also goes to the I-gain in register 57.
TEST_F(ControllerTest, AmplifierGainSetsTheIGainUnlessPreamp) {
  ControllerRegisterShadow.Set(58, 0x30);  // the ADC 0 gain field stays
  stm_setCurrentAmpGain(10);
  EXPECT_EQ(Reg(58), 0x32);
  EXPECT_EQ(Reg(57) & 7, 2);
  EXPECT_EQ(getHAgain(), 10);
  // With a preamp the I-gain is separate: the amplifier gain moves to code 4 while register 57
  // keeps 2 until stm_setIGain changes it.
  PreampFlag = 1;
  stm_setCurrentAmpGain(100);
  EXPECT_EQ(Reg(58), 0x34);
  EXPECT_EQ(Reg(57) & 7, 2);
  stm_setIGain(1);
  EXPECT_EQ(Reg(57) & 7, 1);
  stm_setCurrentAmpGain(5);
  EXPECT_EQ(Reg(58) & 7, 4);
  EXPECT_EQ(Reported("ConvertIG2Data 100"), 1u);
  // A code outside the table is repaired to gain 10.
  stm_setreg8_and_store(58, 0x07);
  EXPECT_EQ(getHAgain(), 10);
  EXPECT_EQ(Reported("getHAgain 7"), 1u);
  EXPECT_EQ(Reg(58) & 7, 2);
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, SampleHoldBitsAndTheirTraces) {
  stm_setMainSampleHold(1);
  // The SPS bit works the other way round: 0 sets it and 1 clears it. That is why all three bits
  // are set here and all are clear after the opposite calls below.
  stm_setSPSSampleHold(0);
  stm_setHold(1);
  EXPECT_EQ(Reg(57), 0x80 | 0x40 | 0x20);
  EXPECT_EQ(stm_getMainSampleHold(), 1);
  EXPECT_EQ(stm_getHold(), 1);
  EXPECT_TRUE(LinesWith(ReadFile("VorlanScan700.log"), "SAMPLE/HOLD").empty());
  // The traces are written only when verbose; the same kind of calls above left no line in the
  // log.
  VerboseFlag = 1;
  stm_setMainSampleHold(0);
  stm_setSPSSampleHold(1);
  stm_setHold(0);
  EXPECT_EQ(Reg(57), 0);
  const std::string log = ReadFile("VorlanScan700.log");
  EXPECT_EQ(LinesWith(log, "(MAIN) SAMPLE/HOLD: SAMPLE").size(), 1u);
  EXPECT_EQ(LinesWith(log, "(SPS) SAMPLE/HOLD: HOLD").size(), 1u);
}

// The word is the filter value times 1000, and the index goes into the low four bits of register
// 56. 70.0 would need 70000, beyond 16 bits, so both steps report it and fall back to index 5 and
// word 1000.
TEST_F(ControllerTest, FeedbackFilterIndexAndWord) {
  stm_setFBfile(0.5);
  EXPECT_EQ(Reg(56) & 0x0F, 5);
  EXPECT_EQ(Reg16(102, 103), 500);
  EXPECT_EQ(stm_getFBfilter(), 0.5);
  stm_setFBfile(5.0);
  EXPECT_EQ(Reg(56) & 0x0F, 15);
  EXPECT_EQ(Reg16(102, 103), 5000);
  stm_setFBfile(70.0);
  EXPECT_EQ(Reg(56) & 0x0F, 5);
  EXPECT_EQ(Reg16(102, 103), 1000);
  EXPECT_EQ(Reported("FBFilter2Wint 70.000000"), 1u);
  EXPECT_EQ(Reported("stm_setFBfile d1=70000 f=70.000000"), 1u);
  // The table match has a small tolerance: 0.0699999 still finds index 2, while 0.0699 is too far
  // off and gets the fallback 5.
  EXPECT_EQ(FBFilter2Wint(0.0699999), 2);
  EXPECT_EQ(FBFilter2Wint(0.0699), 5);
  // A four-bit index ends at 15, so 16 is reported and answered with 1.0.
  EXPECT_EQ(Wint2FBFilter(16), 1.0);
  EXPECT_EQ(Reported("Wint2FBFilter 16"), 1u);
  ExpectControllerMatchesShadow();
}

// AFM modes 1 and 16 allow both signs, and modes 2, 4 and 8 only values up to zero. Mode 3 is
// unknown: it is reported and gets 0 to 10.
TEST_F(ControllerTest, SetpointLimitsByStageAndAFMMode) {
  struct Row {
    i32 stage, afm;
    f64 lo, hi;
  } rows[] = {{1, 1, -10.0, 10.0}, {1, 16, -10.0, 10.0}, {1, 2, -10.0, 0.0},
              {1, 4, -10.0, 0.0},  {1, 8, -10.0, 0.0},   {1, 3, 0.0, 10.0}};
  for (const Row& r : rows) {
    EXPECT_EQ(MinFeedbackSetting(r.stage, r.afm, 1), r.lo) << r.afm;
    EXPECT_EQ(MaxFeedbackSetting(r.stage, r.afm, 1), r.hi) << r.afm;
  }
  EXPECT_EQ(Reported("MinFeedbackSetting 1 3"), 1u);
  EXPECT_EQ(Reported("MaxFeedbackSetting 1 3"), 1u);
  // STM: the DAC's range at the gain, at most 1000 / gain.
  EXPECT_EQ(MaxFeedbackSetting(2, 0, 10), 100.0);
  // The lowest code is one step above -10000 mV, about -9999.7. Shifted by 4000 and divided by
  // 4000 that is an exponent of about -1.5, so the limit is near 0.0316.
  EXPECT_NEAR(MinFeedbackSetting(2, 0, 1), std::pow(10.0, (-32767 * 10000.0 / 32768 + 4000) / 4000),
              1e-12);
  // Code 0x8000 is 0 mV, and (0 + 4000) / 4000 = 1 gives 10 to the power 1.
  EXPECT_EQ(DAC2CurrentSetpoint(0x8000, 1), 10.0);
  MaxFeedbackSetting(5, 1, 1);
  EXPECT_EQ(Reported("MaxFeedbackSetting 5 1"), 1u);
}

// The set-point is limited for its mode first and then coded around 0x8000. For -5 the code is
// 0x4001, and its 16-bit negative 0xBFFF is sent. In mode 16 a request of 20 becomes 10, and in
// mode 2 a request of 5 becomes 0.
TEST_F(ControllerTest, AFMSetpointCodes) {
  StageMode = kStageAFM;
  struct Row {
    i16 afm;
    f64 setpoint;
    int dac;  // what the converter receives: minus the code, 16 bits
    f64 stored;
  } rows[] = {{1, 10.0, 0x0001, 10.0},  // code 0xFFFF
              {1, 0.0, 0x8000, 0.0},    // code 0x8000
              {1, -10.0, 0xFFFF, -10.0}, {16, 20.0, 0x0001, 10.0}, {2, 5.0, 0x8000, 0.0},
              {4, 0.5, 0x8000, 0.0},     {8, -5.0, 0xBFFF, -5.0}};
  for (const Row& r : rows) {
    KOLTParam.SetMode(r.afm);
    Clear();
    stm_setCurrent(r.setpoint);
    EXPECT_EQ(DacValues(0), (std::vector<int>{r.dac})) << r.afm << " " << r.setpoint;
    // The limited value is stored, not the requested one.
    EXPECT_EQ(AFMSetpoint, r.stored);
    EXPECT_EQ(Reg(59) & 0x40, 0x40);
    EXPECT_NEAR(stm_getCurrent(), r.stored, 0.0011);
  }
  stm_setApproachCurrent(20000.0);
  EXPECT_EQ(stm_getApproachCurrent(), 10000.0);
}

TEST_F(ControllerTest, STMSetpointOnTheLogarithmicScale) {
  stm_setCurrentAmpGain(10);
  // Register and amplifier unit are left as if AFM had been in use. The STM set-point must clear
  // bit 0x40, keep bit 0x01 and put the unit into mode 0.
  stm_setreg8_and_store(59, 0x41);
  KOLTParam.SetMode(1);
  Clear();
  // -4000 mV is -13107 steps of 10000 / 32768 mV, and 0x8000 - 13107 = 0x4CCD.
  stm_setCurrent(0.1);                                  // 0.1 nA x 10 = 1: -4000 mV
  EXPECT_EQ(DacValues(0), (std::vector<int>{0xB333}));  // minus 0x4CCD
  EXPECT_EQ(Reg(59), 0x01);
  EXPECT_EQ(KOLTParam.GetMode(), 0);
  // STMSetpoint holds the current times the gain, 0.1 * 10, and stm_getCurrent divides the gain
  // out again.
  EXPECT_NEAR(STMSetpoint, 1.0, 1e-12);
  EXPECT_NEAR(stm_getCurrent(), 0.1, 1e-9);
  Clear();
  stm_setCurrent(0.1);
  EXPECT_TRUE(DacValues(0).empty()) << "the same set-point is written once";
  stm_setCurrent(1e6);  // limited to 1000 / gain
  EXPECT_EQ(DacValues(0).size(), 1u);
  EXPECT_NEAR(stm_getCurrent(), 100.0, 1e-9);
  stm_setApproachCurrent(0.3);
  EXPECT_EQ(stm_getApproachCurrent(), 0.3);
}

// With the controller closed the value is still remembered, but nothing may reach the converter.
TEST_F(ControllerTest, SetpointOfAClosedControllerIsStoredNotWritten) {
  stm_close();
  Clear();
  stm_setCurrent(0.5);
  EXPECT_TRUE(DacWrites().empty());
  EXPECT_GT(STMSetpoint, 0.0);
}

TEST_F(ControllerTest, SetpointTheDACRefusedIsSentAgain) {
  stm_setCurrentAmpGain(1);
  // The simulated converter refuses the first write. An unchanged set-point is normally skipped,
  // so a refused one must not count as sent, or the second call would write nothing.
  vorlan::platform::DaqSimFail(vorlan::platform::DaqOp::kPutSingle, 0x2A, 1);
  stm_setCurrent(1.0);
  EXPECT_TRUE(DacValues(0).empty());
  stm_setCurrent(1.0);
  EXPECT_EQ(DacValues(0).size(), 1u);
}

// An unknown stage mode makes each getter return 0 and each call leave its own report; the
// approach current set here is not kept.
TEST_F(ControllerTest, StageModeOutsideTheTable) {
  StageMode = 3;
  EXPECT_EQ(stm_getCurrent(), 0.0);
  EXPECT_EQ(Reported("stm_getCurrent mode=3"), 1u);
  stm_setCurrent(1.0);
  EXPECT_EQ(Reported("stm_setCurrent stagemode=3"), 1u);
  stm_setApproachCurrent(1.0);
  EXPECT_EQ(Reported("stm_setApproachCurrent stagemode=3"), 1u);
  EXPECT_EQ(stm_getApproachCurrent(), 0.0);
  EXPECT_EQ(Reported("stm_getApproachCurrent stagemode=3"), 1u);
}

TEST_F(ControllerTest, AFMModeThroughTheAmplifierUnit) {
  StageMode = kStageAFM;
  stm_setAFMMode(4);
  // Mode 4 is reached through mode 2, and the order of the two calls is part of the check.
  EXPECT_EQ(KOLTParam.Calls(), (std::vector<std::string>{"SetMode 2", "SetMode 4"}));
  EXPECT_EQ(stm_getAFMMode(), 4);
  StageMode = kStageSTM;
  KOLTParam.ClearCalls();
  stm_setAFMMode(16);
  // On the STM stage the requested mode is ignored and the unit is sent to 0.
  EXPECT_EQ(KOLTParam.Calls(), (std::vector<std::string>{"SetMode 0"}));
  KOLTParam.ClearCalls();
  // Setting the bit directly changes only register 59 and does not involve the amplifier unit.
  stm_setMisc1Bit6(1);
  EXPECT_TRUE(KOLTParam.Calls().empty());
  EXPECT_EQ(Reg(59), 0x40);
}
