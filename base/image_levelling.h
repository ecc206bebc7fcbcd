// Levelling of image data shared by both libraries: line removal from a
// trace, the least-squares plane of 32-bit work data and its subtraction,
// packing work data back into 16-bit pixels, the matching physical Z range,
// the scan-size correction after a plane removal, and pixel minimum and
// maximum. The scan engine levels every finished image with these; the image
// processing builds on them.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Inclusive pixel rectangle: columns left..right, rows top..bottom.
struct ImageRect {
  i32 left, top, right, bottom;
};

// out[i] = in[i] - (slope i + intercept) for the least-squares line of the
// values over their indices; out may be in. Needs both arrays and n >= 3,
// else internal error "FitLineF %p %p %d" and nothing written.
void FitLineF(const f32* in, f32* out, i32 n);

// Sets the destination's physical values of raw 0 and raw 65535 to the
// source's values of raw `low` and raw `high`; topography (data source 1)
// is shifted to start at 0. Nothing happens when either item is missing.
void SetZRangeFromData(ImageHeaderType* dst, const ImageHeaderType* src, i32 low, i32 high);

// Minimum and maximum of `count` values (each output optional; nothing is
// written for count < 1).
void RowMinMax(const u16* values, i32 count, u16* minimum, u16* maximum);

// Smallest and largest pixel of the item within `rect` (clipped to the
// image) or, without a rectangle, over the whole image. Returns 1, or 0 with
// nothing written when the item has no pixels or the rectangle misses them.
i32 ImageMinMax(const ImageHeaderType* item, const ImageRect* rect, u16* minimum, u16* maximum);
// The scan engine's form: whole rows firstRow..lastRow.
i32 ImageMinMax(const ImageHeaderType* item, i32 firstRow, i32 lastRow, u16* minimum,
                u16* maximum);

// Fits z = p + q x + r y to at most 64 x 64 samples of the work data
// (nx x ny, row-major) inside the rectangle (x, y from its first corner) and
// stores (p, -q, -r). A rectangle of zero width or height, or a sample grid
// that would leave the image, leaves the coefficients untouched. Returns 0.
i32 FitPlaneData(const i32* work, i16 nx, i16 ny, i16 x0, i16 y0, i16 x1, i16 y1,
                 f64 coefficients[3]);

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
