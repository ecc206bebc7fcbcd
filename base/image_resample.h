// Resampling of 16-bit pixel rows and the conversion of a pixel plane to a
// square of n x n points, shared by both libraries. ConvertImageSize and
// ConvertImageSizeRC make items with these.
#pragma once
#include <functional>

#include "base/types.h"

// Pixel values at or below this are overlay marks (high byte 35 or below in
// colour-index images) that the mark-preserving resamplers never blend.
inline constexpr u16 kMarkLimit = 8960;

// Resamples one line of `from` points into `to` points: exact shortcuts for
// the standard lengths, otherwise a box mean when shrinking and linear
// interpolation in 1/128 steps when stretching.
void ResampleImageData(i32 from, i32 to, const u16* in, u16* out);

// As ResampleImageData for other lengths, but when stretching a point next
// to a mark takes the nearer value instead of a blend.
void ResampleLine(i32 from, i32 to, const u16* in, u16* out);

// Called with each finished row of a conversion, in order.
using ResampledRowSink = std::function<void(i32 row, const u16* values)>;

// Converts the sx x sy plane `src` into the n x n plane `dst` (2 x 2 and
// 4 x 4 means and 2- and 4-fold enlargements between 128, 256 and 512,
// separable conversion otherwise). Returns false when a line buffer cannot
// be had (nothing reported).
bool ResamplePlane(const u16* src, i32 sx, i32 sy, u16* dst, i32 n, const ResampledRowSink& rowDone);

// The mark-preserving separable conversion, for every size.
bool ResamplePlaneRC(const u16* src, i32 sx, i32 sy, u16* dst, i32 n,
                     const ResampledRowSink& rowDone);
