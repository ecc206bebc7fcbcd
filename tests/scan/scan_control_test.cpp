// Scan control: pulses and levels of registers 52 and 53 with their traces,
// the SPM scan modes, single-bit switches, the state tests and the display
// values.
#include "base/afm_modes.h"
#include "controller_settings_support.h"
#include "scan/engine/scan_state.h"

// Runs the scan control setters against the simulated controller and checks them from three sides:
// the values latched into a register in order, the level the register is left at, and what the
// getters return. Clear() empties the record of latched writes, so a test calls it after its
// preparation and before the call it measures. Pulses take time on the manual clock, so their
// length is read as a difference of clock_.Milliseconds(). Most settings are global, so each test
// first puts the ones it depends on into a known state.
TEST_F(ControllerTest, ResetScanPulsesBit7ExceptInCurveModes) {
  struct Row {
    u32 acq;
    // A list of one value also selects the 3 ms expectation below; the full pulse of three values
    // takes 13 ms.
    std::vector<int> reg53;
  } rows[] = {{3, {0x80, 0x00, 0x20}}, {12, {0x20}}, {16, {0x20}}, {1, {0x80, 0x00, 0x20}}};
  for (const Row& r : rows) {
    // Releasing the reset first gives each row the same starting level. Clear() then drops that
    // write, so only the call with 1 is compared.
    stm_resetScan(0);
    AcqMode = r.acq;
    Clear();
    const u64 before = clock_.Milliseconds();
    stm_resetScan(1);
    EXPECT_EQ(Latched(53), r.reg53) << r.acq;
    EXPECT_EQ(stm_getResetScan(), 1);
    EXPECT_EQ(clock_.Milliseconds() - before, r.reg53.size() == 1 ? 3u : 13u);
  }
}

TEST_F(ControllerTest, PulsesAndTheirTracesUnderMore) {
  stm_restartScan();
  stm_finishScan();
  stm_setPause(1);
  stm_setPSPS(1);
  // The pulse is back at 0 before the pause level 0x40 goes in. PSPS then adds 0x10 and must keep
  // the pause bit, hence 0x50 as the last value.
  EXPECT_EQ(Latched(53), (std::vector<int>{0x08, 0x00, 0x40, 0x50}));
  EXPECT_EQ(Latched(52), (std::vector<int>{0x40, 0x00}));
  EXPECT_EQ(stm_getPause(), 1);
  // The pause set above left no trace because VerboseFlag was still off.
  EXPECT_TRUE(LinesWith(ReadFile("VorlanScan700.log"), "PAUSE").empty());
  VerboseFlag = 1;
  stm_setPause(0);
  stm_setPSPS(0);
  stm_resetScan(0);
  stm_restartScan();
  // The clock is read after the other calls, so the 110 ms belong to the finish pulse alone.
  const u64 before = clock_.Milliseconds();
  stm_finishScan();
  EXPECT_EQ(clock_.Milliseconds() - before, 110u);
  const std::string log = ReadFile("VorlanScan700.log");
  for (const char* line :
       {"PAUSE OFF", "PSPS: OFF", "RESET SCAN OFF", "RESTART on/off", "FIN on/off"})
    EXPECT_EQ(LinesWith(log, line).size(), 1u) << line;
  EXPECT_EQ(Reg(53), 0);
}

TEST_F(ControllerTest, SingleBitSwitches) {
  struct Row {
    void (*set)(i16);
    // Null where the row has no getter; the read-back check is skipped for it.
    i16 (*get)();
    int reg, bit;
    // True where the bit is set while the switch is off. With 0x5A in register 52, switching bit 3
    // on gives 0x52 and switching it off gives 0x5A again.
    bool inverted;
  } rows[] = {{stm_setControlBit2, nullptr, 53, 2, false},
              {stm_setSPSBit3, stm_getSPSBit3, 52, 3, true},
              {stm_setSPSBit4, stm_getSPSBit4, 52, 4, false},
              {stm_setSPSBit5, stm_getSPSBit5, 52, 5, false},
              {stm_setScanModeBit2, nullptr, 46, 2, false},
              {stm_setMisc1Bit0, stm_getMisc1Bit0, 59, 0, false},
              {stm_setMisc1Bit1, stm_getMisc1Bit1, 59, 1, false}};
  for (const Row& r : rows) {
    // 0x5A mixes ones and zeros, so a setter that touches a neighbouring bit is caught in either
    // direction. Bit 2 of register 53 goes 0x5A, 0x5E, 0x5A.
    stm_setreg8_and_store(static_cast<u8>(r.reg), 0x5A);
    for (i16 on : {1, 0}) {
      r.set(on);
      const bool bit_set = (Reg(r.reg) >> r.bit & 1) != 0;
      EXPECT_EQ(bit_set, r.inverted ? on == 0 : on != 0) << r.reg << "." << r.bit;
      EXPECT_EQ(Reg(r.reg) & ~(1 << r.bit), 0x5A & ~(1 << r.bit)) << r.reg;
      if (r.get) {
        EXPECT_EQ(r.get(), on) << r.reg << "." << r.bit;
      }
    }
  }
  stm_setDspDebugBit7(1);
  EXPECT_EQ(Reg(127), 0x80);
}

namespace {
// At namespace scope so that the link's lambda can reach it without a capture.
std::vector<u32> g_lia_control;
}  // namespace

TEST_F(ControllerTest, SPMScanModeSwitchesItsRegisters) {
  ControllerLinks links;
  links.set_lia_signal_control = [](u32 mode) { g_lia_control.push_back(mode); };
  SetControllerLinks(links);
  // Starting from normal makes the later switch to kMfmLL a real change, as setting the current
  // mode again writes nothing. The three presets that follow are bits the mode switch has to
  // preserve.
  stm_setSPMScanMode(spmscan::kNormal);
  stm_setreg8_and_store(57, 0x07);
  stm_setreg8_and_store(46, 0x04);
  stm_setreg8_and_store(126, 0x01);
  g_lia_control.clear();
  Clear();
  stm_setSPMScanMode(spmscan::kMfmLL);
  // Register 57 goes to 0x87 for the hold and then to 0x8F with the mode bit, before 46 and 126
  // change.
  EXPECT_EQ(LatchedRegs(), (std::vector<int>{57, 57, 46, 126}));  // hold first
  EXPECT_EQ(Reg(57), 0x80 | 0x08 | 0x07);
  EXPECT_EQ(Reg(46), 0x05);
  EXPECT_EQ(Reg(126), 0x09);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kMfmLL);
  Clear();
  stm_setSPMScanMode(spmscan::kMfmLL);
  EXPECT_TRUE(LatchedRegs().empty());
  stm_setSPMScanMode(spmscan::kMfmPP);
  EXPECT_EQ(LatchedRegs(), (std::vector<int>{57, 46, 126}));  // hold already set
  // The new mode bit 0x10 replaces 0x08 instead of joining it, and registers 46 and 126 fall back
  // to their presets.
  EXPECT_EQ(Reg(57), 0x80 | 0x10 | 0x07);
  EXPECT_EQ(Reg(46), 0x04);
  EXPECT_EQ(Reg(126), 0x01);
  stm_setSPMScanMode(spmscan::kSkpm);
  EXPECT_EQ(Reg(57), 0x87);
  // An unknown mode is reported and falls back to normal.
  stm_setSPMScanMode(32);
  EXPECT_EQ(Reported("stm_setSPMScanMode 32"), 1u);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kNormal);
  // Five calls but four entries: the repeated kMfmLL did not reach the link, while the fallback
  // from mode 32 did.
  EXPECT_EQ(g_lia_control, (std::vector<u32>{128, 64, 8, 1}));
  ExpectControllerMatchesShadow();
}

TEST_F(ControllerTest, StateTests) {
  struct Row {
    i32 state;
    u32 acq;
    i16 scanning;
  } rows[] = {{kScanScanning, 21, 0}, {kScanScanning, 4, 1}, {kScanPaused, 31, 1},
              {kScanNoise, 1, 1},     {kScanRepeat, 12, 1},  {kScanIdle, 4, 0},
              {kScanScanning, 32, 0}, {kScanFinished, 3, 0}};
  // The result depends on both values: the scanning state counts in mode 4 but not in modes 21 and
  // 32, while a paused scan in mode 31 counts.
  for (const Row& r : rows) {
    ScanMode = r.state;
    AcqMode = r.acq;
    EXPECT_EQ(stm_isScanning(), r.scanning) << r.state << " " << r.acq;
  }
  for (i32 m = 0; m <= 60; ++m) {
    EXPECT_EQ(stm_isLineAcqMode(m), m == 1 || m == 6 || m == 7 || m == 8) << m;
    EXPECT_EQ(stm_isCurveAcqMode(m), m >= 12 && m <= 16) << m;
    EXPECT_EQ(stm_isCurveOrLMCMode(m), (m >= 12 && m <= 16) || m == 51) << m;
  }
  stm_setSPMScanMode(spmscan::kNormal);
  EXPECT_EQ(stm_isLiftScanAcq(9), 0);
  stm_setSPMScanMode(spmscan::kMfmLL);
  EXPECT_EQ(stm_isLiftScanAcq(9), 1);
  EXPECT_EQ(stm_isLiftScanAcq(29), 1);
  EXPECT_EQ(stm_isLiftScanAcq(3), 0);
  ControllerLinks links;
  links.active_dialogue = [] { return 1; };
  SetControllerLinks(links);
  // The mode is still kMfmLL here, so the active dialogue alone turns the answer to 0.
  EXPECT_EQ(stm_isLiftScanAcq(9), 0);
}

TEST_F(ControllerTest, DisplayValues) {
  // 2047.6 is nearest to 2048, one above the top of the range, so it is reported and the old 0
  // stays. 2047.4 is kept as 2047.
  stm_setBrightness(2047.6);
  EXPECT_EQ(Reported("set brightness 2047.600000"), 1u);
  EXPECT_EQ(stm_getBrightness(), 0);
  stm_setBrightness(2047.4);
  EXPECT_EQ(stm_getBrightness(), 2047);
  stm_setBrightness(-2048.0);
  EXPECT_EQ(stm_getBrightness(), -2048);
  stm_setTiltX(25.0);
  stm_setTiltY(-30.0);
  // Tilt is limited to 20 degrees either way, unlike brightness, which refuses a value out of
  // range.
  EXPECT_EQ(stm_getTiltX(), 20.0);
  EXPECT_EQ(stm_getTiltY(), -20.0);
  stm_setTiltX(3.5);
  EXPECT_EQ(stm_getTiltX(), 3.5);
  stm_setDisplayMode(0x12345678);
  EXPECT_EQ(stm_getDisplayMode(), 0x12345678u);
  // Contrast is kept as a Z step: the speed of that step comes back.
  const f64 unit = ZStep2Speed(1);
  // Only whole steps are kept, so 100.5 steps come back as the speed of 100.
  stm_setContrast(unit * 100.5);
  EXPECT_NEAR(stm_getContrast(), unit * 100, unit * 1e-9);
  stm_setContrast(0.0);
  // Zero is raised to one step, so the getter returns the smallest speed and not 0.
  EXPECT_NEAR(stm_getContrast(), unit, unit * 1e-9);
}
