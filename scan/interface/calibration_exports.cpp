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
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/settings_store.h"

namespace {

// The piezo calibration through the scan value: the coefficients,
// over-scans, Z sensitivity, the two values, the piezo voltage and the
// speed-correction word (276 bytes).
constexpr std::size_t kPiezoBlockStart = offsetof(wint_SPMCalType, xCoeff);
constexpr std::size_t kPiezoBlockBytes = 276;
static_assert(kPiezoBlockStart + kPiezoBlockBytes == offsetof(wint_SPMCalType, adminState));

void CopyCantilever(wint_SPMCalType& to, const wint_SPMCalType& from) {
  to.forceCalValid = from.forceCalValid;
  to.springConstant = from.springConstant;
  to.deflectionSensitivity = from.deflectionSensitivity;
  to.zeroDeflectionVoltage = from.zeroDeflectionVoltage;
  to.frictionCalValid = from.frictionCalValid;
  to.frictionZeroOffset = from.frictionZeroOffset;
  to.frictionFactor1 = from.frictionFactor1;
  to.frictionFactor2 = from.frictionFactor2;
  to.frictionDivisor = from.frictionDivisor;
}

// The spectroscopy distances stay within what the scanner can reach.
void LimitSpectroscopyDistances(const wint_SPMCalType& cal) {
  const f64 z2 = cal.piezoVoltage * cal.zSensitivity;
  const f64 z1 = cal.piezoVoltage / 10.0 * 0.625 * cal.zSensitivity;
  sts_param.is.rampStart = std::clamp(sts_param.is.rampStart, 0.0, z1);
  sts_param.fc.rampStart =
      std::clamp(sts_param.fc.rampStart, 0.0, sts_param.fc.gainOrFlag ? z2 : z1);
}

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
    CopyCantilever(cal, *r);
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

  LimitSpectroscopyDistances(CurrentSPMCal());
  stm_setfinexy(0.0, 0.0);
}
