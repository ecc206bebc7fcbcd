// The lock-in signal control kept per SPM scan mode: whether the lock-in
// signal is on and the two mode fields of register 73 (`lockinamp_mode`).
// The host edits the entries; the library writes the entry of a scan mode to
// the controller.
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
struct LIA_SignalControlType {
  u16 signalOn;
  u32 mode;        // register 73 bits 0-2 (1..3; 2147483647 leaves the field)
  u32 secondMode;  // register 73 bits 3-5
};
#pragma pack(pop)
static_assert(sizeof(LIA_SignalControlType) == 10);
static_assert(offsetof(LIA_SignalControlType, signalOn) == 0 &&
              offsetof(LIA_SignalControlType, mode) == 2 &&
              offsetof(LIA_SignalControlType, secondMode) == 6);

inline constexpr int kLIASignalControlEntries = 5;
extern LIA_SignalControlType LIASignalControl[kLIASignalControlEntries];

// The entry of an SPM scan mode: 2 -> 1, 4 -> 2, 8 -> 3, 256 -> 4, others 0.
int LIASignalControlIndex(u32 spm_scan_mode);
