// The levelling kernels both libraries use: line removal from a trace, the
// least-squares plane of 32-bit work data and its subtraction, packing work
// values into 16-bit pixels and pixel minimum and maximum. They work on plain
// arrays and plane views; the forms on data items (physical Z range, rescale
// factor, drawing) are in image_levelling.h.
#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/image_view.h"
#include "base/types.h"

// A work value from a computed one: truncated toward zero and held to the
// 32-bit range (saturating, never wrapping); NaN, which has no place, is 0.
inline i32 TruncateToI32(f64 v) {
  if (std::isnan(v)) return 0;
  return static_cast<i32>(std::clamp(std::trunc(v), f64(std::numeric_limits<i32>::min()),
                                     f64(std::numeric_limits<i32>::max())));
}

// out[i] = in[i] - (slope i + intercept) for the least-squares line of the
// values over their indices; out may be in. Needs both arrays and n >= 3,
// else internal error "FitLineF %p %p %d" and nothing written.
void FitLineF(const f32* in, f32* out, i32 n);

// Smallest and largest pixel within the view's rectangle clipped to the
// plane. False, with nothing written, when the plane is empty or the
// rectangle misses it.
bool ViewMinMax(ImageView view, u16* minimum, u16* maximum);

// Fits z = p + q x + r y to at most 64 x 64 samples of the work values inside
// the view's rectangle (corners in either order; x, y from its first corner)
// and stores (p, -q, -r). A rectangle of zero width or height, or a sample
// grid that would leave the plane, leaves the coefficients untouched.
void FitPlaneData(PlaneView<const i32> work, f64 coefficients[3]);

// The smallest and largest work value after a kernel.
struct WorkRange {
  i32 low, high;
};

// Which values set the range that SubtractPlaneData returns.
enum class PlaneRangeOver { kWholePlane, kFitRectangle };

// Adds c1 x + c2 y to every work value (removing the fitted tilt), truncated
// and held to 32 bits, and returns the range of the whole plane or of the
// view's rectangle (which must lie inside the plane).
WorkRange SubtractPlaneData(WorkPlane work, const f64 coefficients[3], PlaneRangeOver over);

// Packs `rowCount` rows of `valuesPerRow` work values (rows `rowLength`
// apart) linearly into the pixels at the same positions: low -> 0,
// high -> 65535, clamped; low == high packs zeros. The pixels may share the
// work values' memory (values packed from the front). Returns the scale
// (65535 / (high - low)), 0 for a flat range.
f32 PackWorkRows(const i32* work, u16* pixels, i32 low, i32 high, i32 rowLength, i32 rowCount,
                 i32 valuesPerRow);

// Stretches the pixel range low..high of the source into 0..65535 of `out`
// (a plane of the source's size; a flat range clears it), handing each
// finished row to `rowDone` when one is given.
void StretchPixels(ImageView source, u16 low, u16 high, u16* out, const PlaneRowSink& rowDone);
