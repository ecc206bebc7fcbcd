#include "scan/hardware/controller_state.h"

#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/sampling_clock.h"

ControllerSettingsState ControllerSettings;

void ControllerSettingsState::Reset() {
  // The atomics cannot be assigned as a whole; their load-time values are
  // taken from a fresh record, the rest is copied from it.
  const ControllerSettingsState fresh;
  StageMode = fresh.StageMode.load();
  AcqMode = fresh.AcqMode.load();
  ClockIndex = fresh.ClockIndex.load();
  STMSetpoint = fresh.STMSetpoint;
  AFMSetpoint = fresh.AFMSetpoint;
  LIAOscillatorLevel = fresh.LIAOscillatorLevel;
  ScanClockTable = fresh.ScanClockTable;
  sts_param = fresh.sts_param;
  ScanGeometry = fresh.ScanGeometry;
  BiasValues = fresh.BiasValues;
  for (int i = 0; i < kScannerCount; ++i) SPMCalParam[i] = fresh.SPMCalParam[i];
}

std::atomic<i32>& StageMode = ControllerSettings.StageMode;
f64& STMSetpoint = ControllerSettings.STMSetpoint;
f64& AFMSetpoint = ControllerSettings.AFMSetpoint;
f64& LIAOscillatorLevel = ControllerSettings.LIAOscillatorLevel;
std::atomic<u32>& AcqMode = ControllerSettings.AcqMode;
std::atomic<u8>& ClockIndex = ControllerSettings.ClockIndex;
CClockTable& ScanClockTable = ControllerSettings.ScanClockTable;
CSPSParamBlock& sts_param = ControllerSettings.sts_param;
ScanGeometryState& ScanGeometry = ControllerSettings.ScanGeometry;
BiasState& BiasValues = ControllerSettings.BiasValues;
wint_SPMCalType (&SPMCalParam)[kScannerCount] = ControllerSettings.SPMCalParam;
