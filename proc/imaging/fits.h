// Straight-line, polynomial and polynomial-surface fits of image and trace
// data. The plane fit and the line removal used by both libraries are in
// base/image_levelling.h.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Highest X and Y degree of the surface fit.
inline constexpr i32 kMaxSurfaceDegree = 19;

// The straight line y = slope x + intercept through n >= 3 points; otherwise
// internal error "FitLineX %p %p %d" and nothing written.
void FitLineX(const f32* x, const f32* y, i32 n, f32* slope, f32* intercept);

// Least squares y = c0 + c1 x + ... + cd x^d (x used as given). The d + 1
// coefficients are zero after a failure: "Not enough memory", or the
// internal error "Fit Poly" for a singular system.
void FitPoly(const f64* x, const f64* y, i32 n, i32 degree, f64* coefficients);

// Fits the surface sum C[ey][ex] x^ex y^ey (ex <= degX, ey <= degY, x and y
// the column and row centred and divided by the width and height) to the
// source pixels whose value lies in [low, high], sampling at most about 65536
// of them (within the parallelogram of the three corners, given in 512-pixel
// display coordinates, when `useRegion` is set), and subtracts it from every
// pixel. The difference goes to `work` (nx x ny doubles) and, stretched to
// 0..65535, into the destination's pixels; the surface itself, stretched
// likewise, into the background item's pixels when one is given. The
// (degX + 1)(degY + 1) coefficients, numbered ey (degX + 1) + ex, go to
// `coefficients` when given. A singular system gives all-zero results.
// Returns 0, or 1 after reporting bad arguments or a lack of memory.
i32 FitPoly2D(ImageHeaderType* dst, const ImageHeaderType* src, ImageHeaderType* background,
              u16 low, u16 high, i16 useRegion, const i16 cornerX[3], const i16 cornerY[3],
              i16 degX, i16 degY, f64* coefficients, f64* work);
