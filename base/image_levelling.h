// Levelling of data items shared by both libraries, on the kernels of
// levelling_kernels.h: the physical Z range that matches packed data, the
// scan-size correction after a plane removal, the pixel minimum and maximum
// of an item, packing work data into an item's pixels (with its cumulative
// rescale factor) and the plane subtraction and range stretch of an item.
// The scan engine levels every finished image with these; the image
// processing builds on them.
#pragma once
#include "base/image_view.h"
#include "base/levelling_kernels.h"
#include "base/types.h"

struct ImageHeaderType;

// Sets the destination's physical values of raw 0 and raw 65535 to the
// source's values of raw `low` and raw `high`; topography (data source 1)
// is shifted to start at 0. Nothing happens when either item is missing.
void SetZRangeFromData(ImageHeaderType* dst, const ImageHeaderType* src, i32 low, i32 high);

// Smallest and largest pixel of the item within `rect` (clipped to the
// image) or, without a rectangle, over the whole image. Returns 1, or 0 with
// nothing written when the item has no pixels or the rectangle misses them.
i32 ImageMinMax(const ImageHeaderType* item, const ImageRect* rect, u16* minimum, u16* maximum);
// The scan engine's form: whole rows firstRow..lastRow.
i32 ImageMinMax(const ImageHeaderType* item, i32 firstRow, i32 lastRow, u16* minimum, u16* maximum);

// Packs `rowCount` rows of `valuesPerRow` work values (rows `rowLength`
// apart) linearly into the item's pixels at the same positions: low -> 0,
// high -> 65535, clamped. Updates the item's cumulative rescale factor. The
// pixels may share the work data's memory (values packed from the front).
void RescaleRows(const i32* work, ImageHeaderType* item, i32 low, i32 high, i32 rowLength,
                 i32 rowCount, i16 valuesPerRow);

// Stretches the source's pixel range m..M to 0..65535 into the destination
// (same size), drawing each finished row when `drawRows` is set; a flat
// source clears the destination. The destination's Z range is set from the
// source's values of m and M, and m and M are returned (each optional).
// Returns 1, or 0 after an internal error for missing or unequal items.
i32 NormaliseRange(ImageHeaderType* dst, const ImageHeaderType* src, i16 drawRows, u16* minimum,
                   u16* maximum);

// After a plane removal: lengthens the X and Y scan sizes by the removed tilt
// and shrinks the Z range to match. Topography with valid scan parameters only.
void CorrectXYCalibration(ImageHeaderType* item, const f64 coefficients[3]);

// With `fit` set, fits a plane to the rectangle (corners clamped into the
// image); without it the coefficients are zero. Removes the tilt from every
// work value (nx x ny of the item), returns the new minimum and maximum and
// packs the data into the item's pixels. scanlib takes the minimum and
// maximum over the rectangle only. Returns 1.
i32 SubtractPlane(i16 fit, i32* work, ImageHeaderType* item, i32* minimum, i32* maximum, i16 x0,
                  i16 y0, i16 x1, i16 y1, f64 coefficients[3]);
