#include "scan/hardware/controller_state.h"

#include <memory>

#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"

ControllerSettingsState ControllerSettings;

// A fresh record in place: no field can be left out, and the references
// bound to the fields keep naming them (same complete object, same type, no
// const or reference members).
void ControllerSettingsState::Reset() {
  std::destroy_at(this);
  std::construct_at(this);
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
f64& SPSZLimit1 = ControllerSettings.SPSZLimit1;
f64& SPSZLimit2 = ControllerSettings.SPSZLimit2;
wint_SPMCalType (&SPMCalParam)[kScannerCount] = ControllerSettings.SPMCalParam;
