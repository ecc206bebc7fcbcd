// The host's display parameter record (vorlan/display_param.h) against the
// display settings both libraries keep: the annotation options, the scale
// bar's style, the three fonts of the record (display fonts 4 to 6) with
// their colours and, in the library whose record drives its image display
// (base/flavour.h), the display size, render mode, shading divisor, factor,
// overlay texts and full-display option.
#pragma once
#include "base/types.h"
#include "vorlan/display_param.h"

// The host's record into the settings. A value that would size, divide or
// select out of range is reported (0x8003) and the old setting kept; the
// render mode then becomes 0, as the host expects.
void SetDisplayParamRecord(const wint_DisplayParamType& record);
// The settings into the host's record; fields the library does not keep
// get their fixed answers.
void GetDisplayParamRecord(wint_DisplayParamType* record);

// The values of the record that no other display module keeps.
struct DisplayParamValues {
  u32 displaySize = 0;  // scanlib: the host's value, kept only
  u32 hostValue = 1;    // kept for the host
  f32 factor = 5.0f;    // 1.0 to 10.0
  char overlayTexts[5][31] = {};
};
const DisplayParamValues& DisplayParamKept();

// Back to the values at load.
void ResetDisplayParamRecord();
