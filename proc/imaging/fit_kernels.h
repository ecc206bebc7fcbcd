// Straight-line, polynomial and polynomial-surface fits as kernels: plain
// arrays and plane views in, coefficients and packed planes out, no data
// item. FitPoly2D (fits.h) is the surface fit on items; the plane fit and
// the line removal used by both libraries are in base/levelling_kernels.h.
#pragma once
#include "base/image_view.h"
#include "base/types.h"
#include "proc/imaging/parallelogram_region.h"

// Highest X and Y degree of the surface fit.
inline constexpr i32 kMaxSurfaceDegree = 19;

// The straight line y = slope x + intercept through n >= 3 points; otherwise
// internal error "FitLineX %p %p %d" and nothing written.
void FitLineX(const f32* x, const f32* y, i32 n, f32* slope, f32* intercept);

// Least squares y = c0 + c1 x + ... + cd x^d (x used as given). The d + 1
// coefficients are zero after a failure: "Not enough memory", or the
// internal error "Fit Poly" for a singular system.
void FitPoly(const f64* x, const f64* y, i32 n, i32 degree, f64* coefficients);

// What the surface fit fits: degrees 0..kMaxSurfaceDegree, the pixel value
// range it samples, and optionally the parallelogram (three corners in
// pixels) it samples within, built into `regionRecord`.
struct SurfaceFitRequest {
  i16 degX = 0, degY = 0;
  u16 low = 0, high = 65535;
  const RegionPoint* corners = nullptr;
  ParallelogramRegion* regionRecord = nullptr;
};

// Fits the surface sum C[ey][ex] x^ex y^ey (x and y the column and row
// centred and divided by the width and height) to the source pixels in
// range, sampling at most about 65536 of them, and subtracts it from every
// pixel. The difference goes to `work` (nx x ny doubles) and, stretched to
// 0..65535, into `result`; the surface itself, stretched likewise, into
// `background` unless that view is empty. Both planes have the source's
// size. The (degX + 1)(degY + 1) coefficients, numbered ey (degX + 1) + ex,
// go to `coefficients` when given. A singular system gives all-zero results.
// False after reporting a lack of memory.
bool FitPolySurface(ImageView source, PixelPlane result, PixelPlane background,
                    const SurfaceFitRequest& request, f64* coefficients, f64* work);
