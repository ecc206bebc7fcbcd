// The lock-in settings of the scan options kept per lock-in parameter block:
// each SPM scan mode (LockInAmpParamIndex) has its own pair, so changing the
// scan mode brings back the lock-in settings last used in that mode.
#pragma once

// Keeps the live pair as the block of the present SPM scan mode.
void SaveScanOptionBlock();
// When the present SPM scan mode uses another block than the one kept,
// applies that block through dl_SetSPMParam_ScanOption (an open amplifier
// receives what changed) and asks the host to refresh its displays.
void RestoreScanOptionBlock();
