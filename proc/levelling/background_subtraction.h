// Background subtraction: removes line offsets, a tilt or a polynomial bow
// from the current image, interactively. While a subtraction is open the
// source window shows a preview of the source with the chosen value range
// coloured (below it blue, above it red) and a second window the normalised
// result (optionally beside the background); Apply closes it and, with
// action 3, makes one new item with the background removed.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_levelling.h"

struct ImageHeaderType;

// Methods.
inline constexpr i32 kSubtOffsets = 3;
inline constexpr i32 kSubtPolyX = 4;
inline constexpr i32 kSubtPolyY = 5;
inline constexpr i32 kSubtLineAveraging = 6;
inline constexpr i32 kSubt3PointPlane = 7;
inline constexpr i32 kSubtPolySurface = 8;
inline constexpr i32 kSubtManualPlane = 9;

// The dialog's defaults.
wint_SubtBckgrndParamType DefaultSubtBckgrndParam();

// The subtractors on items, over the kernels of background_kernels.h: the
// background of the source into `background` (when given; 8 bytes per pixel
// of memory), source minus background stretched into `result`, with `work`
// (nx x ny entries of 8 bytes) as scratch. Each returns 0, or 1 after
// reporting missing or mismatched items.
i32 SubtOffsets(ImageHeaderType* result, const ImageHeaderType* source, ImageHeaderType* background,
                void* work);
// The row mean; only of the pixels in [low, high] when useRange is set and
// the row has any.
i32 SubtLineAveraging(ImageHeaderType* result, const ImageHeaderType* source,
                      ImageHeaderType* background, void* work, i16 useRange, u16 low, u16 high);
i32 NonLinearBackgroundX(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree);
i32 NonLinearBackgroundY(ImageHeaderType* result, const ImageHeaderType* source,
                         ImageHeaderType* background, void* work, i16 degree);
// Points (x, y) in 512 x 512 display coordinates.
i32 Fit3PointPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, const i16 points[3][2]);
i32 FitManualPlane(ImageHeaderType* result, const ImageHeaderType* source,
                   ImageHeaderType* background, void* work, i32 tiltX, i32 tiltY);
