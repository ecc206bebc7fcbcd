/*
 * Fits a natural cubic spline through control points and evaluates it. The first function solves a
 * tridiagonal system for the second derivatives, which the second needs together with the same
 * points.
 */
#include "display/lut_spline.h"

#include "base/errors.h"

bool SplineSecondDerivatives(const f32* x, const f32* y, i32 n, f32* y2, f32* u) {
  if (n < 2) {
    ReportError(kInternalError, "SplineSecondDerivatives n=%d", n);
    return false;
  }
  // The negated comparison also refuses an x that is not a number.
  for (i32 k = 1; k < n; ++k)
    if (!(x[k] > x[k - 1])) {
      ReportError(kInternalError, "SplineSecondDerivatives x[%d]=%g", k, static_cast<f64>(x[k]));
      return false;
    }
  y2[0] = 0.0f;
  u[0] = 0.0f;
  for (i32 k = 1; k < n - 1; ++k) {
    const f32 sig = (x[k] - x[k - 1]) / (x[k + 1] - x[k - 1]);
    const f32 p = sig * y2[k - 1] + 2.0f;
    y2[k] = (sig - 1.0f) / p;
    const f32 slopes =
        (y[k + 1] - y[k]) / (x[k + 1] - x[k]) - (y[k] - y[k - 1]) / (x[k] - x[k - 1]);
    u[k] = (6.0f * slopes / (x[k + 1] - x[k - 1]) - sig * u[k - 1]) / p;
  }
  y2[n - 1] = 0.0f;
  // Back substitution: until here y2 held the factors of the forward loop. y2[0] stays 0 because
  // its factor and u[0] are 0.
  for (i32 k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  return true;
}

f32 SplineEvaluate(const f32* x, const f32* y, const f32* y2, i32 n, f32 at) {
  if (at >= x[n - 1]) return y[n - 1];
  if (at <= x[0]) return y[0];
  i32 lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const i32 mid = (lo + hi) / 2;
    if (x[mid] > at)
      hi = mid;
    else
      lo = mid;
  }
  const f32 h = x[hi] - x[lo];
  const f32 a = (x[hi] - at) / h, b = (at - x[lo]) / h;
  return a * y[lo] + b * y[hi] +
         ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0f;
}
