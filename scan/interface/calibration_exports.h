// The host's scanner calibration dialogue: the current scanner's record of
// the calibration table, copied out with the library's state fields filled,
// and taken back or used to select another scanner.
#pragma once
#include "scan/hardware/spm_calibration.h"
#include "vorlan/export.h"

// Copies the current scanner's record, fills its board name and state
// fields and refreshes the host's status line.
VORLAN_EXPORT void dl_GetSPMCalParam(wint_SPMCalType* record);
// The record's scanner index is the current one: takes its name, cantilever
// numbers and piezo calibration (over-scans clamped, also in the host's
// record). Another index selects that scanner with its stored values. Then
// the scanner's Z sensitivity and piezo range go to the controller (a rise
// to 200 V only when confirmed), the scan range is recomputed and the
// spectroscopy distances are kept within it.
VORLAN_EXPORT void dl_SetSPMCalParam(wint_SPMCalType* record);
