// The numeric kernels of spectrum processing over plain arrays: smoothing,
// the median filter, Savitzky-Golay derivatives, the replacement of no-data
// values, the DC bias, arithmetic between two spectra, zoom resampling, the
// FFT amplitude and the searches other spectrum code shares. They know no
// data item, dialog or host; the operations in spectrum_processing and
// spectrum_analysis call them on a copy's arrays.
#pragma once
#include "base/types.h"

// Written where a value cannot be computed (division by zero, a zero mean);
// its negative stands for the logarithm of zero.
inline constexpr f32 kNoDataValue = 9.999e30f;

// True within 9.999e26 of either no-data value.
bool IsNoDataValue(f32 v);
// Every no-data value above zero becomes the maximum of the other values
// plus a fifth of their range, every one below zero their minimum minus a
// fifth.
void ClampNoDataValues(f32* v, i32 n);

// Moving average over `points` samples (h = points / 2 either side); indices
// beyond either end repeat the end value. `out` must not alias `y`.
void SmoothValues(const f32* y, f32* out, i32 n, i32 points);
// Median of the 2h + 1 samples around each value (ends repeated); false when
// the work buffer cannot be allocated. `out` must not alias `y`.
[[nodiscard]] bool MedianValues(const f32* y, f32* out, i32 n, i32 points);

// One derivative value of the window w[0 .. 2M] in units per sample step:
// order 1 or 2, any other order 0. `halfMinusOne` is M - 1, M from 2 to 12.
f32 SavitzkyGolayPoint(const f32* w, i32 order, i32 halfMinusOne);
// Derivative of order 1 or 2 over a window of `window` points (made odd
// upwards), optionally normalised by Y/X, stretched back over all n points.
// 0 on success, -1 on failure (reported, except for a window below 5).
i32 DifferentiateData(i16 order, i16 normalise, i16 window, i32 n, const f32* x, const f32* y,
                      f32* outX, f32* outY);

// The DC bias of a spectrum sorted by X: the Y at X = 0 on the line through
// the samples that bracket it when X crosses zero, else the mean of Y.
f32 DCBias(const f32* x, const f32* y, i32 n);
// a op b for codes 1 sum, 2 difference, 3 absolute difference, 4 product, 5
// quotient (no-data value for b = 0), 6 mean; the quotient's no-data values
// then become the maximum plus a fifth of the range.
void CombineSpectra(i32 op, const f32* a, const f32* b, f32* out, i32 n);

// First index whose step sign differs from the first step's, -1 when none.
i32 FindSlopeSignChange(const f32* v, i32 n);
// The sample of the rising array nearest to v (ties go to the later one).
i32 FindNearestIndex(const f32* a, i32 n, f32 v);
// Y at x on the polyline through the rising X: the end values beyond either
// end, the mean of two samples of equal X.
f64 InterpolateAt(const f32* x, const f32* y, i32 n, f64 at);

// The samples of the sorted X inside [low, high]: first index with X >= low
// and last with X <= high; false when fewer than 17 lie inside.
[[nodiscard]] bool ZoomRange(const f32* x, i32 n, f32 low, f32 high, i32* i1, i32* i2);
// Resamples samples i1 .. i2 of x and y onto n points by linear interpolation.
void ResampleRange(const f32* x, const f32* y, i32 n, i32 i1, i32 i2, f32* outX, f32* outY);
