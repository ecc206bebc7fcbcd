// The polynomial-surface fit on data items, over the kernels of
// fit_kernels.h.
#pragma once
#include "base/types.h"
#include "proc/imaging/fit_kernels.h"

struct ImageHeaderType;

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
