// The status record the scan tick hands back to the host on every call:
// which of the host's scan controls are available in the current scan
// state, and the tunnel-current indicator reading.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib.h"

// The last indicator reading; -999.0 until the first one.
extern f64 LastCurrentReading;

// The per-tick defaults: every control available but those that the
// running acquisition or the controller state rules out.
void FillMainScanDefaults(wint_MainScanFunctionType* record);
// Fills the whole record for the current state and returns its ControlMask
// (also stored in the record).
u32 FillMainScanRecord(wint_MainScanFunctionType* record);
