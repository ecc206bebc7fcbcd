#include "scan/hardware/spm_calibration.h"
#include "vorlan/scanlib_calibration.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/errors.h"
#include "base/message_boxes.h"
#include "base/strings.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/settings_store.h"
#include "scan/interface/calibration_exports.h"
#include "scan/interface/mesh_overlay.h"
#include "scan/interface/param_values.h"

namespace {

// The piezo calibration through the scan value: the coefficients,
// over-scans, Z sensitivity, the two values, the piezo voltage and the
// speed-correction word (276 bytes).
constexpr std::size_t kPiezoBlockStart = offsetof(wint_SPMCalType, xCoeff);
constexpr std::size_t kPiezoBlockBytes = 276;
static_assert(kPiezoBlockStart + kPiezoBlockBytes == offsetof(wint_SPMCalType, adminState));

}  // namespace

void dl_GetSPMCalParam(wint_SPMCalType* record) {
  if (!record) return;
  std::memcpy(record, &CurrentSPMCal(), sizeof *record);
  strncpy0(record->boardName, DAQBoard.type == kDT3016 ? "dt3016 (00)" : "dt3034 (00)",
           sizeof record->boardName);
  record->calibrationState = 1;
  record->piezoVoltage = stm_getPiezoVoltage();
  const bool admin = IsAdministratorLogin();
  record->adminState = admin ? 1 : 2;
  record->adminEditState = admin ? 1 : 3;
  record->dialogueState = 3;
  record->controllerState = !NoSpmFlag && ControllerOpen ? 1 : 2;
  UpdateStatusLine();
}

void dl_SetSPMCalParam(wint_SPMCalType* r) {
  if (!r) return;
  int index = r->currentScanner;
  if (index < 0 || index >= kScannerCount) {
    ReportError(kInternalError, "dl_SetSPMCalParam %d", index);
    index = 1;
  }
  if (index == CurrentScannerIndex()) {
    wint_SPMCalType& cal = SPMCalParam[index];
    std::memcpy(cal.name, r->name, sizeof cal.name);
    cal.name[sizeof cal.name - 1] = '\0';
    CopyForceAndFriction(cal, *r);
    r->xOverScan = std::clamp(r->xOverScan, 0.0, 499.0);
    r->yOverScan = std::clamp(r->yOverScan, 0.0, 254.0);
    std::memcpy(reinterpret_cast<u8*>(&cal) + kPiezoBlockStart,
                reinterpret_cast<const u8*>(r) + kPiezoBlockStart, kPiezoBlockBytes);
  } else {
    for (wint_SPMCalType& cal : SPMCalParam) cal.currentScanner = static_cast<i16>(index);
  }

  wint_SPMCalType& cal = SPMCalParam[index];
  stm_setZSensitivity(cal.zSensitivity);
  const i32 present = stm_getPiezoVoltage();
  if (cal.piezoVoltage > present &&
      !AskYesNo("Changing scanner voltage to 200V.  This may damage the scanner. Proceed?", true,
                true))
    cal.piezoVoltage = present;
  // Only 150 and 200 V exist. Any other value (a damaged host record) is
  // refused by the setter without overflowing the conversion, and the
  // record takes the voltage the controller is left at, so the scan range
  // is computed for the real one.
  const f64 volts = cal.piezoVoltage;
  stm_setPiezoVoltage(
      volts == volts ? static_cast<i32>(std::clamp(volts, -2147483648.0, 2147483647.0)) : 0);
  if (volts != 150.0 && volts != 200.0) cal.piezoVoltage = stm_getPiezoVoltage();

  const f64 size = stm_getScanSize();
  stm_updateScanRange();
  stm_setScanSize(std::min(size, ScanGeometry.maxScanSize));

  // The spectroscopy distances stay within what the scanner can reach, and
  // the limits are kept for the curves set up later.
  SetSPSDisplacementLimits(CurrentSPMCal().piezoVoltage);
  stm_setfinexy(0.0, 0.0);
}

// The distance adjustment, with its mesh overlay on the scan display.
std::int32_t dl_GetSPMCalDistAdjParam(wint_DistAdjType* record, std::int32_t mode) {
  if (record) *record = CurrentSPMCal().distAdj;
  if (mode == 1) ShowMeshOverlay(0);
  return 0;
}

std::int32_t dl_SetSPMCalDistAdjParam(wint_DistAdjType* record) {
  if (!record) return 0;
  for (f64& factor : record->factor) factor = ClampHostValue(factor, 0.0, 2.0, 0.0);
  CurrentSPMCal().distAdj = *record;
  ShowMeshOverlay(record->meshFlag);
  return 0;
}

namespace {

struct MaintenanceState {
  wint_SPMCalMaintenanceType record{1, 1, 1};
  bool on = false;  // the maintenance calibration holds the scan registers
};
MaintenanceState g_maintenance;

}  // namespace

bool MaintenanceCalibrationOn() { return g_maintenance.on; }
void ResetMaintenanceCalibration() { g_maintenance = MaintenanceState{}; }

std::int32_t dl_SetSPMCalMaintenanceParam(wint_SPMCalMaintenanceType* record) {
  if (!record) return 0;
  if (record->activeSet == 1) {
    Maintenance1_SetRegs(record->testPosition1);
  } else if (record->activeSet == 2) {
    Maintenance2_SetRegs(record->testPosition2);
  } else {
    ReportError(kInternalError, "dl_SetSPMCalMaintenanceParam %d", record->activeSet);
    record->activeSet = 1;
  }
  g_maintenance.record = *record;
  return 0;
}

std::int32_t dl_GetSPMCalMaintenanceParam(wint_SPMCalMaintenanceType* record, std::int32_t mode) {
  if (record) *record = g_maintenance.record;
  if (mode == -1) {
    g_maintenance.on = true;
    wint_SPMCalMaintenanceType applied = g_maintenance.record;
    (void)dl_SetSPMCalMaintenanceParam(&applied);
  } else if (mode == 1) {
    g_maintenance.on = false;
  }
  return 0;
}
