// The host's exchange of the LM-cantilever parameters: the record handed out
// normalised to what the instrument allows now, taken back clamped, and the
// vibration sensitivity.
#pragma once
#include "base/types.h"
#include "scan/lifecycle/lmc_parameters.h"
#include "vorlan/export.h"

// Normalises LMCantileverParam and copies all 7099 bytes out; 0.
VORLAN_EXPORT i32 dl_GetLMCantileverParam(wint_LMCantileverType* record);
// Clamps the host's record in place, keeps it and applies the drive; 0.
VORLAN_EXPORT i32 dl_SetLMCantileverParam(wint_LMCantileverType* record);
VORLAN_EXPORT f64 dl_GetLMCCantiVibSens();
