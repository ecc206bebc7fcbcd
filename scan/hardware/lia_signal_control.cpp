#include "scan/hardware/lia_signal_control.h"

LIA_SignalControlType LIASignalControl[kLIASignalControlEntries] = {};

int LIASignalControlIndex(u32 spm_scan_mode) {
  switch (spm_scan_mode) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 256: return 4;
    default: return 0;
  }
}
