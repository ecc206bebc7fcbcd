// The two interactive display adjustments of the current image, driven by
// host sliders: contrast, brightness and gamma (previewed through the
// display's output colour table, applied as the new item's display table)
// and the threshold window (previewed as a contrast change, applied as a
// display table that maps the window onto the full grey scale and, when the
// user agrees, as data that fill the full 16-bit range). The first slider
// movement opens an adjustment, every movement previews, the host's final
// answer applies or cancels it.
#pragma once
#include "base/types.h"

inline constexpr u8 kCodeThresholdWindow = 47;
inline constexpr u8 kCodeContrast = 81;

// Actions of a slider movement.
inline constexpr i16 kAdjustPreview = 0;
inline constexpr i16 kAdjustApply = 1;
inline constexpr i16 kAdjustCancel = 2;

// `redrawEachValue` is the host's choice in the start-up record (0: the full
// view is redrawn whenever a value changes). Both return 1 when the
// adjustment cannot open, else 0.
i32 AdjustContrastBrightness(f32 brightness, f32 contrast, f32 gamma, i16 action,
                             i16 redrawEachValue);
// `low` and `high` in raw / 256 units (0..256), in either order.
i32 AdjustContrastBrightnessData(f32 low, f32 high, i16 action, i16 redrawEachValue);

// Closes an open adjustment without applying it (the library's reset).
void ResetContrastAdjustments();
