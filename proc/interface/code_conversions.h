// Translations between the library's numbering and the host's (the
// acquisition-mode codes are base/acquisition_mode_codes.h): file extensions to the
// host's open-file types, the host's overlay colour choices to palette
// entries, and the colour of the n-th plot curve or marker. The text code
// page lives in base/code_page.h.
#pragma once
#include "base/acquisition_mode_codes.h"
#include "base/types.h"

// Open-file types (wint_ListFilesType) by extension, any case: ".tif" 2,
// ".spc" 3, ".bin" 4, ".bft" 5, ".asc" 6, ".aft" 7, ".bmp" 8; none or any
// other 2.
int FileExt2OpenType(const char* path);

// The palette entry of an overlay colour choice 0 to 17; another choice
// reports 0x8003 "GetColurLUTIndex (%d)" and gives 0.
i16 GetColurLUTIndex(i16 choice);

// The colour of curve or marker n (n >= 0; repeats every 184) as
// 0x00BBGGRR.
u32 GetPlotColour(i32 n);
