/*
 * Maps an SPM scan mode to its entry in the control table; unlisted modes share entry 0.
 */
#include "scan/hardware/lia_signal_control.h"

#include "base/afm_modes.h"

LIA_SignalControlType LIASignalControl[kLIASignalControlEntries] = {};

int LIASignalControlIndex(u32 spm_scan_mode) {
  switch (spm_scan_mode) {
    case spmscan::kVeAfm: return 1;
    case spmscan::kLmFfm: return 2;
    case spmscan::kSkpm: return 3;
    case spmscan::kScfm: return 4;
    default: return 0;
  }
}
