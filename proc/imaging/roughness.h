// The roughness figures of a profile and of an image area, the triangulated
// surface area, and the histogram with bearing ratio of raw values. These
// are the system's own figures: Rz is the highest minus the lowest value,
// Rzjis its own ten-point height (the mean distance of the five highest
// peaks and the five lowest valleys from the mean, over windows of the
// profile or the image); they are not meant as the standardised figures of
// the same names. The kernels work on arrays and planes of raw values and
// know no data item; the profile computation converts their results.
#pragma once
#include <functional>

#include "base/image_view.h"

struct ProfileRoughness {
  f32 ra = 0, rq = 0, rzjis = 0, rz = 0, length = 0, above = 0, below = 0;
};

// The figures of the profile (X ascending, n samples) in single precision;
// the areas are those against the reference line a x + b. An empty profile
// gives zeros.
ProfileRoughness CalcProfileRoughness(const f32* x, const f32* z, i32 n, f32 a, f32 b);

// True when sign x z[0] >= sign x z[k] for every k from -left to right.
bool IsExtremum(i32 sign, const f32* z, i32 left, i32 right);

// Peak and valley positions: the five highest peaks, then the five lowest
// valleys, as {x, y} in view units 0..256; 65535 marks an empty entry.
inline constexpr u16 kNoPeak = 65535;
struct PeakPosition {
  u16 x = kNoPeak, y = kNoPeak;
};

// The area's figures in raw units: its mean, the sample standard deviation
// (0 for a single pixel), the mean absolute distance from the truncated
// mean, the lowest and highest raw values and the ten-point height.
struct AreaRoughnessRaw {
  f64 mean = 0, sd = 0, ra = 0, rzjis = 0;
  u16 min = 0, max = 0;
  PeakPosition peaks[10];
};

// `progress` (optional) sees each row of each of the two extremum passes
// with its percentage 0..100.
using AreaProgress = std::function<void(i32 percent)>;

// The figures of the rectangle of `area` (inclusive; it must lie in the
// plane). With `withRzjis` the ten-point height is found: in a square
// window of nx / 32 pixels (clipped to the plane) each pixel not below
// (peaks) or not above (valleys) every other is an extremum, equal values
// within half a window of a kept one count once, and the five highest
// peaks and five lowest valleys give (|sum (P - m)| + |sum (V - m)|) / 5
// with m the truncated mean (0 with fewer than five of either).
AreaRoughnessRaw AreaRoughnessPixels(ImageView area, bool withRzjis,
                                     const AreaProgress& progress = {});

// The triangulated surface of the rectangle of `area`: two triangles for
// each cell of four neighbouring pixels, with pixel spacings dx and dy and
// the height of raw value v given by height[v] (65536 entries).
f64 SurfaceAreaPixels(ImageView area, f64 dx, f64 dy, const f64* height);

// The bearing ratio of a histogram: 1 - (counts below bin k) / total; all
// 0 for an empty histogram.
void BearingRatio(const f32* histogram, i32 bins, f32* bearing);

// The histogram of the raw values of columns x0..x1 - 1 and rows
// y0..y1 - 1 (bounds clamped to the plane and ordered), bin
// p (bins - 1) / 65535, with its bearing ratio. Both arrays are cleared
// first; equal corners count nothing.
void HistogramBearingPixels(ImageView plane, i32 x0, i32 y0, i32 x1, i32 y1, f32* histogram,
                            f32* bearing, i32 bins);
