// The host's acquisition-mode codes (wint_AcqModeType, 0 to 34) against the
// library's acquisition modes (header numbers 1 to 71): the host's dialogues
// and parameter records speak the codes, data headers and the scan engine
// the modes. Both libraries translate with the same tables.
#pragma once
#include "base/types.h"

// The host code of an internal acquisition mode; an unknown mode reports
// 0x8003 "AcqMode2Wint %d" and gives 7.
u32 AcqMode2Wint(u32 mode);
// The internal mode of a host code; an unknown code reports 0x8003
// "Wint2AcqMode %d" and gives 4.
u32 Wint2AcqMode(u32 code);
