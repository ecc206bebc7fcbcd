// KFM offset and control, lock-in mode fields, the lock-in signal switch,
// the cantilever drive through the amplifier unit and the LMC bits.
#include "base/afm_modes.h"
#include "controller_settings_support.h"

// The code is (volts + 10) x 255 / 20, cut to a whole number and limited to 0 to 255: 5 V gives
// 191.25 and so 191, 0 V gives 127. With the high-bias output on, the volts are first divided by
// 20, so 100 V also gives 191 and -400 V ends at 0.
TEST_F(ControllerTest, KFMOffsetCodes) {
  // The high-bias output (register 3 bit 6) scales the offset by 20.
  struct Row {
    bool high;
    f32 volts;
    int code;
  } rows[] = {{false, 5.0f, 191},  {true, 100.0f, 191}, {false, 10.0f, 255}, {false, -10.0f, 0},
              {false, 30.0f, 255}, {false, 0.0f, 127},  {true, -400.0f, 0}};
  for (const Row& r : rows) {
    stm_setHighBias(r.high);
    stm_setKFMOffset(r.volts);
    EXPECT_EQ(Reg(96), r.code) << r.volts;
  }
  stm_setHighBias(0);
  stm_setKFMOffset(5.0f);
  // Reading back decodes the register, so 5 V returns as about 4.98 V; one code is worth about
  // 0.08 V. Turning the high-bias output on afterwards makes the same code read as about 99.6 V.
  EXPECT_NEAR(stm_getKFMOffset(), 191 * 20.0 / 255 - 10, 1e-12);
  stm_setHighBias(1);
  EXPECT_NEAR(stm_getKFMOffset(), (191 * 20.0 / 255 - 10) * 20, 1e-12);
}

TEST_F(ControllerTest, KFMControlFields) {
  // Bits 6 and 7 are set beforehand to show that the field writes leave them alone. Gain sits in
  // bits 0 and 1, filter in bits 2 and 3, so value 4 with code 2 gives 0xCA.
  stm_setreg8_and_store(97, 0xC0);
  const std::pair<i32, int> steps[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}};
  for (const auto& [value, code] : steps) {
    stm_setKFMgain(value);
    stm_setKFMFilter(value);
    EXPECT_EQ(Reg(97), 0xC0 | code | code << 2) << value;
    EXPECT_EQ(stm_getKFMGain(), value);
    EXPECT_EQ(stm_getKFMFilter(), value);
  }
  // Values without a code put their field back to 0, the code of value 1, rather than keeping the
  // last one: the register held 0xCF before these two calls.
  stm_setKFMgain(3);
  stm_setKFMFilter(16);
  EXPECT_EQ(Reg(97), 0xC0);
  EXPECT_EQ(Reported("stm_setKFMgain 3"), 1u);
  EXPECT_EQ(Reported("stm_setKFMFilter 16"), 1u);
  stm_setKFMControlBit4(1);
  stm_setKFMControlBit5(1);
  EXPECT_EQ(Reg(97), 0xF0);
  EXPECT_EQ(stm_getKFMControlBit4() + stm_getKFMControlBit5(), 2);
  stm_setKFMControlBit4(0);
  EXPECT_EQ(Reg(97), 0xE0);
}

TEST_F(ControllerTest, LockInModeFieldsAreWrittenOnlyWhenChanged) {
  stm_setreg8_and_store(73, 0xC0);
  Clear();
  stm_setLockInAmpMode(2);
  stm_setLockInAmpMode(2);
  // Two calls with the same mode latch the register once. The mode is one bit of bits 0 to 2: mode
  // 1 is 4, mode 2 is 2 and mode 3 is 1.
  EXPECT_EQ(Latched(73), (std::vector<int>{0xC2}));
  EXPECT_EQ(stm_getLockInAmpMode(), 2);
  const std::pair<i32, int> rows[] = {{1, 0x04}, {3, 0x01}, {7, 0x00}};
  for (const auto& [mode, bits] : rows) {
    stm_setLockInAmpMode(mode);
    EXPECT_EQ(Reg(73) & 7, bits) << mode;
  }
  // Mode 7 left all three bits clear, which matches no mode, so the getter returns the largest
  // i32.
  EXPECT_EQ(stm_getLockInAmpMode(), 2147483647);
  Clear();
  stm_setLockInAmpModeB(1);
  stm_setLockInAmpModeB(1);
  stm_setLockInAmpModeB(3);
  // The B mode uses bits 3 to 5 in the same reversed order: mode 1 adds 0x20 to 0xC0 and mode 3
  // adds 0x08. The repeated call leaves no entry.
  EXPECT_EQ(Latched(73), (std::vector<int>{0xE0, 0xC8}));
  EXPECT_EQ(stm_getLockInAmpModeB(), 3);
  // Two bits of the B field set at once match no mode either.
  stm_setreg8_and_store(73, 0x30);
  EXPECT_EQ(stm_getLockInAmpModeB(), 2147483647);
}

namespace {
// The links below capture nothing and reach this one global instead. They hand out the addresses
// of its levels, so the code under test writes straight into it. Each test that uses it assigns a
// fresh FakeLockIn first, or counts and levels of an earlier test would remain.
struct FakeLockIn {
  bool enabled = true;
  int settings_sent = 0;
  f64 block_level = 0.0, current_level = 0.0, setpoint = 0.8;
  std::vector<f64> osc_levels;
} g_lia;

LockInSignalLinks FakeLinks() {
  LockInSignalLinks links;
  links.open = [] { return g_lia.enabled; };
  links.send_stored_settings = [] { ++g_lia.settings_sent; };
  links.mode_block_level = [](u32) { return &g_lia.block_level; };
  links.current_level = [] { return &g_lia.current_level; };
  links.condition_setpoint = [] { return &g_lia.setpoint; };
  links.skpm_amplitude = [] { return 0.3; };
  links.set_osc_level = [](f64 level) { g_lia.osc_levels.push_back(level); };
  return links;
}
}  // namespace

TEST_F(ControllerTest, LockInSignalWithoutALockInChangesNothing) {
  LIAOscillatorLevel = 0.7;
  stm_setLIASignalOn(1);
  EXPECT_EQ(LIAOscillatorLevel, 0.7);
  EXPECT_EQ(stm_getLIASignalOn(), 0);
  g_lia = FakeLockIn{};
  g_lia.enabled = false;
  SetLockInSignalLinks(FakeLinks());
  stm_setLIASignalOn(1);
  EXPECT_EQ(LIAOscillatorLevel, 0.7);
  EXPECT_EQ(g_lia.settings_sent, 0);
  EXPECT_TRUE(g_lia.osc_levels.empty());
  EXPECT_TRUE(vorlan::platform::DaqSimWrites().empty());
}

TEST_F(ControllerTest, LockInSignalSwitchesTheOscillatorLevel) {
  g_lia = FakeLockIn{};
  SetLockInSignalLinks(FakeLinks());
  LIAOscillatorLevel = 0.7;
  stm_setLIASignalOn(1);
  EXPECT_EQ(stm_getLIASignalOn(), 1);
  EXPECT_EQ(g_lia.block_level, 0.7);
  EXPECT_EQ(g_lia.current_level, 0.7);
  stm_setLIASignalOn(0);
  // Switching off sends 0.0 to the lock-in but keeps the wanted level in LIAOscillatorLevel, so
  // that a later switch-on can use it again.
  EXPECT_EQ(LIAOscillatorLevel, 0.7);
  EXPECT_EQ(g_lia.block_level, 0.0);
  LIAOscillatorLevel = -1.0;
  stm_setLIASignalOn(1);  // on while on: the level 1.0
  EXPECT_EQ(g_lia.current_level, 1.0);
  // Over the three switches the level went out each time, the stored settings just once.
  EXPECT_EQ(g_lia.settings_sent, 1);
  EXPECT_EQ(g_lia.osc_levels, (std::vector<f64>{0.7, 0.0, 1.0}));
  // In SKPM mode with the feedback working, switching off lowers the set-point.
  StageMode = kStageAFM;
  stm_setSPMScanMode(spmscan::kSkpm);
  stm_setHold(0);
  Clear();
  stm_setLIASignalOn(0);
  // 0.8 less the 0.3 that skpm_amplitude returns.
  EXPECT_NEAR(g_lia.setpoint, 0.5, 1e-12);
  EXPECT_EQ(AFMSetpoint, g_lia.setpoint);
  EXPECT_EQ(DacValues(0).size(), 1u);
  EXPECT_EQ(LIAOscillatorLevel, 1.0);
}

TEST_F(ControllerTest, CantileverDriveThroughTheAmplifierUnit) {
  KOLTParam.passSettings = 1;
  stm_setCantileverFreq(300000.0);
  stm_setCantileverAmp(2.5);
  stm_setCantileverOsc(1);
  // The frequency is given in Hz and sent in kHz. One call to switch the oscillation makes two
  // calls on the unit, SetLMC before SetOSC.
  EXPECT_EQ(KOLTParam.Calls(), (std::vector<std::string>{"SetFrequency 300", "SetAmpV 2.5, 0",
                                                         "SetLMC 1", "SetOSC 1"}));
  KOLTParam.passSettings = 0;
  KOLTParam.ClearCalls();
  stm_setCantileverFreq(100000.0);
  stm_setCantileverAmp(1.0);
  // With passSettings at 0 the unit is still called, but with the earlier 300 and 2.5 instead of
  // the new values.
  EXPECT_EQ(KOLTParam.Calls(), (std::vector<std::string>{"SetFrequency 300", "SetAmpV 2.5, 0"}));
  KOLTParam.passSettings = 1;
}

TEST_F(ControllerTest, LMCAcquisitionBitsRestoreRegister52) {
  stm_setreg8_and_store(52, 0xA4);
  stm_setLMCAcqBits(1);
  EXPECT_EQ(Reg(52), 0xA7);
  // Switching on a second time must not save 0xA7 as the value to restore; if it did, switching
  // off would leave bits 0 and 1 set.
  stm_setLMCAcqBits(1);
  stm_setLMCAcqBits(0);
  EXPECT_EQ(Reg(52), 0xA4);
  Clear();
  stm_setLMCAcqBits(0);  // nothing saved: left as it is
  EXPECT_EQ(Reg(52), 0xA4);
  stm_setMisc1Bit7(1);
  EXPECT_EQ(Reg(59), 0x80);
  ExpectControllerMatchesShadow();
}
