// Pixel kernels of the geometric image operations: mirrors, quarter turns,
// transposition, translation, rotation about a point, drift correction and
// padding. Each reads the whole plane of a view (nx x ny 16-bit pixels, row 0
// first) and writes a new plane; none allocates. The image operations built
// on them are in image_operations.h.
#pragma once
#include "base/image_view.h"
#include "base/types.h"

// Row order reversed (new row r = source row ny - 1 - r).
void MirrorPixelsY(ImageView source, u16* dst);
// Every row reversed.
void MirrorPixelsX(ImageView source, u16* dst);
// Quarter turns and transposition; for 90, 270 and the transposition the
// result is ny points wide and nx rows high.
void RotatePixels90(ImageView source, u16* dst);
void RotatePixels180(ImageView source, u16* dst);
void RotatePixels270(ImageView source, u16* dst);
void TransposePixels(ImageView source, u16* dst);

// Shifts the image by (dx, dy); what is shifted in is 0.
void TranslatePixels(ImageView source, i32 dx, i32 dy, u16* dst);

// The fixed-point factors of a rotation by `degrees`: cos and sin times
// 16384, truncated toward zero.
struct RotationFactors {
  i32 c, s;
};
RotationFactors RotationFactorsFor(f32 degrees);

// The angle between the lines from point 0 to points 1 and 2, in degrees;
// 0 when two points coincide.
f32 AngleBetweenPicks(const i16 x[3], const i16 y[3]);

// Rotation about (x0, y0), bilinear in 1/32 pixel steps; positions that fall
// outside the source (or on its last row or column) stay 0.
void RotatePixelsAbout(ImageView source, i32 x0, i32 y0, RotationFactors f, u16* dst);

// The parallelogram of a drift correction, from three picked corners.
struct DriftGeometry {
  i32 x0, y0, x1, y1, x2, y2;  // the ordered corners P0, P1, P2
  f64 ex, ey;                  // unit vector along P0 -> P1
  f64 cosT, sinT;              // angle between the two edges
  i32 newNx, newNy;            // trunc(|P1 - P0|), trunc(|P2 - P1| sin t)
};
// Orders the corners and measures the parallelogram (P3 = P0 + P2 - P1).
DriftGeometry MeasureDrift(const i16 x[3], const i16 y[3]);
// Resamples the parallelogram into the newNx x newNy plane `dst`.
void DriftCorrectPixels(ImageView source, const DriftGeometry& g, u16* dst);

// Places the image in the middle of an n x n plane of zeros (row r at
// r + (n - ny) / 2, column (n - nx) / 2).
void PadPixels(ImageView source, i32 n, u16* dst);
