// A fixture for the geometry, sweep and stage tests: the board fixture with
// the controller open on a simulated DT3016, and scanner 0 calibrated like
// the simulated scanner (50 nm per volt, linear, 200 V), so that register
// values can be checked against what the simulated controller decodes.
#pragma once
#include <cstring>

#include "board_test_support.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_state.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/spm_calibration.h"

class GeometryTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SetControllerLinks({});
    ControllerSettings.Reset();
    Calibrate(SPMCalParam[0], 0.05, 0.0);
    Open("DT3016");
    stm_setPiezoVoltage(200);
    Sim().ClearJournal();
  }

  static void Calibrate(wint_SPMCalType& cal, f64 linear, f64 quadratic) {
    cal.piezoVoltage = 200.0;
    cal.xCoeff[12] = cal.yCoeff[12] = linear;
    cal.xCoeff[13] = cal.yCoeff[13] = quadratic;
    for (f64& g : cal.distAdj.factor) g = 1.0;
  }

  static vorlan::platform::SimController& Sim() {
    return vorlan::platform::SimControllerInstance();
  }
  static int Sim16(int lo) { return Sim().Register16(lo, lo + 1); }
  // Registers latched since the last clear, in order.
  static std::vector<int> Latched() {
    std::vector<int> regs;
    for (const auto& l : Sim().Journal()) regs.push_back(l.reg);
    return regs;
  }
  static void Maintenance(bool on) {
    ControllerLinks links = GetControllerLinks();
    links.maintenance_mode = on ? +[] { return true; } : nullptr;
    SetControllerLinks(links);
  }
};
