/*
 * Selects one scanner's record for callers; the clamp keeps an out-of-range stored number inside
 * the table.
 */
#include "scan/hardware/spm_calibration.h"

int CurrentScannerIndex() {
  const int i = SPMCalParam[0].currentScanner;
  return i < 0 ? 0 : i >= kScannerCount ? kScannerCount - 1 : i;
}

wint_SPMCalType& CurrentSPMCal() { return SPMCalParam[CurrentScannerIndex()]; }

f64 CurrentDriveSpan() { return 2.0 * CurrentSPMCal().piezoVoltage; }
