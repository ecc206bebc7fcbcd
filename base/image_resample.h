// Resampling of 16-bit pixel rows and the conversion of a pixel plane to a
// square of n x n points, shared by both libraries: kernels on plain rows
// and plane views. ConvertImageSize and
// ConvertImageSizeRC make items with these.
#pragma once
#include "base/image_view.h"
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

// Converts the whole plane `src` into the n x n plane `dst` (2 x 2 and
// 4 x 4 means and 2- and 4-fold enlargements between 128, 256 and 512,
// separable conversion otherwise). Returns false when a line buffer cannot
// be had (nothing reported).
bool ResamplePlane(ImageView src, u16* dst, i32 n, const PlaneRowSink& rowDone);

// The mark-preserving separable conversion, for every size.
bool ResamplePlaneRC(ImageView src, u16* dst, i32 n, const PlaneRowSink& rowDone);
