// A fixture for the controller-setting tests: the board fixture with the
// controller open on a simulated DT3016, every setting module back at its
// load-time state, no neighbour links installed, the scanner in use at
// 150 V and 10 nm/V with the spot at (0, 0) and no stage flag, and helpers
// that read what the simulated controller latched.
#pragma once
#include <string>
#include <vector>

#include "board_test_support.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_state.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

class ControllerTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SetControllerLinks({});
    SetLockInSignalLinks({});
    Open("DT3016");
    // Opening sends the start-up defaults; each setter is tested from the
    // load-time state instead: a zero register file and the modules' own
    // initial values.
    ControllerSettings.Reset();
    PreampFlag = 0;
    ZeroRegisterFile();
    CurrentSPMCal().piezoVoltage = 150.0;
    CurrentSPMCal().zSensitivity = 10.0;
    stm_setspotx(0);
    stm_setspoty(0);
    stm_setStageFlag(0);
    ADCChannels.Init();
    Clear();
  }
  void TearDown() override {
    SetControllerLinks({});
    SetLockInSignalLinks({});
    ADCChannels.Init();
    BoardTest::TearDown();
  }

  // Every register back to 0 in the shadow and in the controller, except the
  // amplifier unit's own 78..95.
  static void ZeroRegisterFile() {
    ControllerRegisterShadow.Clear();
    for (int r = 0; r < 128; ++r)
      if (r < 78 || r > 95) stm_setreg(static_cast<u8>(r), 0);
  }
  static void Clear() {
    vorlan::platform::DaqSimClearWrites();
    vorlan::platform::SimControllerInstance().ClearJournal();
    KOLTParam.ClearCalls();
  }
  static int Reg(int reg) { return vorlan::platform::SimControllerInstance().Register(reg); }
  static int Reg16(int lo, int hi) {
    return vorlan::platform::SimControllerInstance().Register16(lo, hi);
  }
  // Registers latched since the last clear, in order.
  static std::vector<int> LatchedRegs() {
    std::vector<int> out;
    for (const auto& l : vorlan::platform::SimControllerInstance().Journal()) out.push_back(l.reg);
    return out;
  }
  // The values latched into one register since the last clear.
  static std::vector<int> Latched(int reg) {
    std::vector<int> out;
    for (const auto& l : vorlan::platform::SimControllerInstance().Journal())
      if (l.reg == reg) out.push_back(l.value);
    return out;
  }
  static std::vector<int> DacValues(unsigned channel) {
    std::vector<int> out;
    for (const auto& w : DacWrites())
      if (w.channel == channel) out.push_back(w.value);
    return out;
  }
  // Every register latched since the last clear holds in the simulated
  // controller what the shadow says (78..95 belong to the amplifier unit,
  // which writes them itself).
  static void ExpectControllerMatchesShadow() {
    const auto regs = vorlan::platform::SimControllerInstance().Registers();
    for (int r : LatchedRegs())
      if (r < 78 || r > 95) {
        EXPECT_EQ(regs[r], ControllerRegisterShadow[r]) << "register " << r;
      }
  }
  std::size_t Reported(const std::string& text) const {
    return ErrorLines("Program error - " + text).size();
  }
};
