// The host sliders of the current image's display adjustments: the
// brightness, contrast and gamma sliders (bar 500) and the two threshold
// sliders (bar 201), and the threshold sliders' physical values turned back
// into the window's levels. The adjustments themselves are in
// proc/imaging/contrast_adjustment.h.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

inline constexpr u16 kSliderBarThreshold = 201;
inline constexpr u16 kSliderBarContrast = 500;

void ShowLUTSliders();
void SetThresholdWindow();
// A threshold slider's value (the display unit of the item) as a level in
// raw / 256 units.
f32 ThresholdLevel(const ImageHeaderType* im, f32 value);
