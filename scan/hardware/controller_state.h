// The controller's settings state as one record: the stage mode and the
// set-points, the lock-in oscillator level, the acquisition mode and clock,
// the clock table and spectroscopy parameters, the scan geometry, the bias
// values and the scanner calibrations. The initialisers are the load-time
// values and Reset() puts them all back (the start-up does, and so does
// every controller test fixture). The modules keep using each field by its
// own name (a reference declared in the module's header).
#pragma once
#include <atomic>

#include "base/types.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

struct ControllerSettingsState {
  std::atomic<i32> StageMode{kStageSTM};
  f64 STMSetpoint = -1.0;
  f64 AFMSetpoint = 0.0;
  f64 LIAOscillatorLevel = 0.0;
  std::atomic<u32> AcqMode{4};
  std::atomic<u8> ClockIndex{0};
  CClockTable ScanClockTable{};
  CSPSParamBlock sts_param{};
  ScanGeometryState ScanGeometry{};
  BiasState BiasValues{};
  wint_SPMCalType SPMCalParam[kScannerCount] = {};
  // Spectroscopy displacement limits (nm): Z1 for the I-S and force curves,
  // Z2 for the force curve's extended range; the scanner calibration sets them.
  f64 SPSZLimit1 = 10.0;
  f64 SPSZLimit2 = 20.0;

  void Reset();
};
extern ControllerSettingsState ControllerSettings;
