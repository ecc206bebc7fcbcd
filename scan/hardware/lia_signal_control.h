// The lock-in signal control kept per SPM scan mode: whether the lock-in
// signal is on and the two mode fields of register 73 (`lockinamp_mode`).
// The host edits the entries; the library writes the entry of a scan mode to
// the controller.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_lockin.h"

inline constexpr int kLIASignalControlEntries = 5;
extern LIA_SignalControlType LIASignalControl[kLIASignalControlEntries];

// The entry of an SPM scan mode: 2 -> 1, 4 -> 2, 8 -> 3, 256 -> 4, others 0.
int LIASignalControlIndex(u32 spm_scan_mode);
