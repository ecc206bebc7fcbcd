/*
 * Computes on plain arrays that the callers own: smoothing, median, derivatives, arithmetic
 * between spectra, searches and resampling. DifferentiateData is the longest path: it fits a
 * sliding window with SavitzkyGolayPoint, optionally normalises and replaces no-data values, and
 * then stretches the shorter result back over n points. Results that cannot be computed are first
 * written as kNoDataValue and later replaced by a value just outside the range of the rest, so
 * that they do not ruin a plot's scale. The interpolating searches rely on rising X and do not
 * check it.
 */
#include "proc/spectra/spectrum_kernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errors.h"
#include "base/memory.h"

namespace {

// One ten-thousandth of the no-data value, wide enough to absorb single-precision rounding.
constexpr f64 kNoDataTolerance = static_cast<f64>(9.999e26f);
constexpr i32 kMaxDiffWindow = 25;
constexpr i32 kMinDiffPoints = 32;
constexpr i32 kMinZoomSamples = 17;

i32 Clamp(i32 i, i32 n) { return std::clamp(i, 0, n - 1); }

// Extremes of the values that are not no-data values, from the given starts.
void ValidExtremes(const f32* v, i32 n, f32* lo, f32* hi) {
  // When no valid value exists, lo and hi keep the caller's starts.
  for (i32 i = 0; i < n; ++i) {
    if (IsNoDataValue(v[i])) continue;
    *lo = std::min(*lo, v[i]);
    *hi = std::max(*hi, v[i]);
  }
}

// Mean of |X[j+1] - X[j]| over `steps` steps from `first`.
f64 MeanStep(const f32* x, i32 first, i32 steps) {
  // Reads one element past the last step, so x must reach index first + steps.
  f64 sum = 0;
  for (i32 j = first; j < first + steps; ++j) sum += std::fabs(f64(x[j + 1]) - f64(x[j]));
  return steps > 0 ? sum / steps : 0;
}

}  // namespace

bool IsNoDataValue(f32 v) {
  return std::fabs(std::fabs(f64(v)) - f64(kNoDataValue)) <= kNoDataTolerance;
}

void ClampNoDataValues(f32* v, i32 n) {
  if (v == nullptr) return;
  f32 lo = 9.9e20f, hi = -9.9e20f;
  ValidExtremes(v, n, &lo, &hi);
  // With valid values from 10 to 20 the margin is 2: positive no-data values become 22 and
  // negative ones 8.
  const f32 margin = 0.2f * (hi - lo);
  for (i32 i = 0; i < n; ++i) {
    if (!IsNoDataValue(v[i])) continue;
    v[i] = v[i] > 0 ? hi + margin : lo - margin;
  }
}

void SmoothValues(const f32* y, f32* out, i32 n, i32 points) {
  if (n < 1 || points < 1) return;
  const i32 h = points / 2;
  for (i32 i = 0; i < n; ++i) {
    f32 sum = 0;
    // Clamping repeats the end value: with h = 2 the first point sums y[0] three times, then y[1]
    // and y[2].
    for (i32 k = i - h; k <= i + h; ++k) sum += y[Clamp(k, n)];
    out[i] = sum / f32(points);
  }
}

bool MedianValues(const f32* y, f32* out, i32 n, i32 points) {
  const i32 h = points / 2;
  // An even count still takes 2h + 1 samples: the buffer holds them all.
  std::vector<f32> buffer;
  try {
    // Allocated once before the loop, so a failure leaves `out` untouched.
    buffer.resize(std::size_t(2 * h + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (i32 i = 0; i < n; ++i) {
    for (i32 k = -h; k <= h; ++k) {
      // Insertion into the sorted part.
      const f32 v = y[Clamp(i + k, n)];
      // The first k + h entries are sorted already; larger ones move up until v fits. The buffer
      // is refilled from the start for each point.
      i32 j = k + h;
      while (j > 0 && buffer[std::size_t(j - 1)] > v) {
        buffer[std::size_t(j)] = buffer[std::size_t(j - 1)];
        --j;
      }
      buffer[std::size_t(j)] = v;
    }
    // With 2h + 1 sorted values, index h is the middle one.
    out[i] = buffer[std::size_t(h)];
  }
  return true;
}

f32 SavitzkyGolayPoint(const f32* w, i32 order, i32 halfMinusOne) {
  const i32 m = halfMinusOne + 1;
  if (m < 2 || m > 12) return 0;
  if (order == 1) {
    f32 sum = 0;
    for (i32 j = 0; j <= 2 * m; ++j) sum += f32(j - m) * w[j];
    // The divisor is the sum of k * k for k from -m to m, which makes this the least-squares
    // slope. For m = 2 it is 2 * 3 * 5 / 3 = 10 = 4 + 1 + 0 + 1 + 4.
    return sum / f32(m * (m + 1) * (2 * m + 1) / 3);
  }
  if (order == 2) {
    const i32 mm = m * (m + 1);
    // When mm is divisible by 3, so is each weight, and dividing keeps them small and exact. For m
    // = 2 the weights are 2, -1, -2, -1, 2.
    const i32 g = mm % 3 == 0 ? 3 : 1;
    i32 norm = 0;
    // Half of the symmetric sum, so that a parabola k * k yields its second derivative 2. For m =
    // 2 the norm is -1 + 8 = 7 and the weighted sum 14.
    for (i32 k = 1; k <= m; ++k) norm += (3 * k * k - mm) / g * k * k;
    f32 sum = 0;
    for (i32 j = 0; j <= 2 * m; ++j) {
      const i32 k = j - m;
      sum += f32((3 * k * k - mm) / g) * w[j];
    }
    return sum / f32(norm);
  }
  return 0;
}

i32 DifferentiateData(i16 order, i16 normalise, i16 window, i32 n, const f32* x, const f32* y,
                      f32* outX, f32* outY) {
  if (window > kMaxDiffWindow) {
    ReportError(kInternalError, "DifferentiateData() - diffN2 invalid");
    return -1;
  }
  // Window 5 gives m = 2, and window 6 gives m = 3 and thus 7 points. The upper limit of 25 keeps
  // m within the 12 that SavitzkyGolayPoint accepts.
  const i32 m = window / 2;
  if (m < 2) return -1;
  if (n < kMinDiffPoints || !x || !y || !outX || !outY || (order != 1 && order != 2)) {
    ReportError(kInternalError, "DifferentiateData() - Invalid parameter");
    return -1;
  }
  // A fallback step from the first half of the data, used where a window's X values are all equal;
  // 1 if this is zero as well.
  f32 h0 = f32(std::pow(MeanStep(x, 0, n / 2 - 1), order));
  if (h0 == 0) h0 = 1;
  // Only full windows are evaluated: 100 points with window 5 give 96 values, in outY[2..97].
  const i32 windows = n - 2 * m;
  // The outputs may alias nothing of the inputs but are written in place:
  // the derivative values go to outY[m .. m + windows - 1].
  for (i32 i = 0; i < windows; ++i) {
    // The step carries the direction of the ramp before it is raised to the
    // order: a falling ramp turns the first derivative's sign, not the
    // second's.
    f64 step = MeanStep(x, i, 2 * m);
    if (x[i + 1] < x[i]) step = -step;
    f32 h = f32(std::pow(step, order));
    if (h == 0) h = h0;
    // The kernel's result is per sample step; dividing by the step raised to the order turns it
    // into X units.
    outY[i + m] = SavitzkyGolayPoint(y + i, order, m - 1) / h;
  }
  for (i32 i = 0; i < n; ++i) outX[i] = x[i];
  if (normalise) {
    for (i32 i = 0; i < windows; ++i) {
      f32 sum = 0;
      for (i32 j = i; j <= i + 2 * m; ++j) sum += y[j];
      const f32 mean = sum / f32(2 * m + 1);
      // The derivative is divided by the local Y/X, with Y averaged over the same window to limit
      // noise.
      outY[i + m] = mean == 0 ? kNoDataValue : x[i + m] / mean * outY[i + m];
    }
    // Must come before the stretching, which would otherwise blend the huge no-data value into its
    // neighbours.
    ClampNoDataValues(outY + m, windows);
  }
  // One block holds both work arrays, so the single efree releases both. The copies are needed
  // because outX and outY are overwritten while being read.
  f32* tx = static_cast<f32*>(emalloc(std::size_t(n) * 2 * sizeof(f32)));
  if (tx == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return -1;
  }
  f32* ty = tx + n;
  std::copy(outX, outX + n, tx);
  std::copy(outY, outY + n, ty);
  for (i32 i = 0; i < n; ++i) {
    // Maps 0..n-1 onto 0..windows-1: with n = 100 and 96 windows, i = 50 gives t = 47.98, so k =
    // 47 and f = 0.98. X is stretched in the same way, so each pair still matches.
    const f64 t = f64(windows - 1) * i / (n - 1);
    const i32 k = i32(t);
    const f32 f = f32(t - std::floor(t));
    // The last point takes the last derivative value alone: nothing past it
    // is read.
    const i32 k1 = std::min(k + 1, windows - 1);
    outY[i] = ty[m + k] * (1 - f) + ty[m + k1] * f;
    outX[i] = tx[m + k] * (1 - f) + tx[m + k1] * f;
  }
  efree(tx);
  return 0;
}

f32 DCBias(const f32* x, const f32* y, i32 n) {
  if (n < 1) return 0;
  if (x[0] < 0 && x[n - 1] > 0) {
    i32 k = 1;
    while (k < n - 1 && x[k] < 0) ++k;
    if (x[k] == x[k - 1]) return y[k];
    // With X -1 and 3 and Y 10 and 18, the share is -1 / -4 = 0.25 and the bias 12.
    return y[k - 1] + (y[k] - y[k - 1]) * x[k - 1] / (x[k - 1] - x[k]);
  }
  // Also taken when X merely starts or ends at 0, since the crossing test is strict.
  f32 sum = 0;
  for (i32 i = 0; i < n; ++i) sum += y[i];
  return sum / f32(n);
}

void CombineSpectra(i32 op, const f32* a, const f32* b, f32* out, i32 n) {
  for (i32 i = 0; i < n; ++i) {
    switch (op) {
      case 1: out[i] = a[i] + b[i]; break;
      case 2: out[i] = a[i] - b[i]; break;
      case 3: out[i] = std::fabs(a[i] - b[i]); break;
      case 4: out[i] = a[i] * b[i]; break;
      case 5: out[i] = b[i] == 0 ? kNoDataValue : a[i] / b[i]; break;
      case 6: out[i] = (a[i] + b[i]) / 2; break;
      default: out[i] = a[i]; break;
    }
  }
  // Only the positive no-data value occurs here.
  f32 lo = 1e38f, hi = -1e38f;
  // The range is taken over the computable results only: if they run from 4 to 9, a division by
  // zero ends up as 10.
  for (i32 i = 0; i < n; ++i) {
    if (std::fabs(f64(out[i]) - f64(kNoDataValue)) > kNoDataTolerance) {
      lo = std::min(lo, out[i]);
      hi = std::max(hi, out[i]);
    }
  }
  for (i32 i = 0; i < n; ++i)
    if (std::fabs(f64(out[i]) - f64(kNoDataValue)) <= kNoDataTolerance)
      out[i] = hi + 0.2f * (hi - lo);
}

i32 FindSlopeSignChange(const f32* v, i32 n) {
  if (v == nullptr || n < 2) return -1;
  auto sign = [](f32 d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
  // A flat step has its own sign 0, so a plateau counts as a change: 1, 2, 2, 1 returns 2. The
  // result is the end of the changed step, and the turn lies one sample before it.
  const int s0 = sign(v[1] - v[0]);
  for (i32 k = 1; k < n; ++k)
    if (sign(v[k] - v[k - 1]) != s0) return k;
  return -1;
}

i32 FindNearestIndex(const f32* a, i32 n, f32 v) {
  if (a == nullptr || n < 1) return 0;
  for (i32 i = 0; i < n; ++i) {
    if (a[i] == v) return i;
    if (i >= n - 1) break;
    if (a[i + 1] == v) return i + 1;
    // The first interval counts as rising: the callers pass ascending arrays.
    const bool rising = i == 0 || a[i] > a[i - 1];
    if (rising && a[i] < v && v < a[i + 1])
      return std::fabs(a[i] - v) < std::fabs(a[i + 1] - v) ? i : i + 1;
  }
  // Reached when v lies in no rising interval, as beyond either end; the nearer end value wins.
  return std::fabs(a[n - 1] - v) <= std::fabs(a[0] - v) ? n - 1 : 0;
}

f64 InterpolateAt(const f32* x, const f32* y, i32 n, f64 at) {
  if (n < 1) return 0;
  i32 i = 0;
  while (i < n && f64(x[i]) < at) ++i;
  if (i == n) return y[n - 1];
  // Also covers a position exactly on the first sample, so i - 1 below is valid.
  if (i == 0) return y[0];
  if (x[i] == x[i - 1]) return (f64(y[i]) + y[i - 1]) / 2;
  return y[i - 1] + (f64(y[i]) - y[i - 1]) / (f64(x[i]) - x[i - 1]) * (at - x[i - 1]);
}

bool ZoomRange(const f32* x, i32 n, f32 low, f32 high, i32* i1, i32* i2) {
  // Written as a negation so that a NaN limit is refused too.
  if (n < 1 || !(low < high)) return false;
  i32 first = 0;
  while (first < n && x[first] < low) ++first;
  i32 last = n - 1;
  while (last >= 0 && x[last] > high) --last;
  // Both ends count: samples 10 to 26 are 17 and pass, 10 to 25 are refused. The outputs are set
  // only on success.
  if (last - first < kMinZoomSamples - 1) return false;
  *i1 = first;
  *i2 = last;
  return true;
}

void ResampleRange(const f32* x, const f32* y, i32 n, i32 i1, i32 i2, f32* outX, f32* outY) {
  for (i32 k = 0; k < n; ++k) {
    // With n = 101, i1 = 10 and i2 = 30, point 51 gives t = 20.2, a fifth of the way from sample
    // 20 to 21.
    const f32 t = n > 1 ? f32(i2 - i1) * f32(k) / f32(n - 1) + f32(i1) : f32(i1);
    const i32 j = i32(t);
    const f32 f = t - std::floor(t);
    // The last sample has no right neighbour to interpolate with.
    if (j >= n - 1) {
      outX[k] = x[n - 1];
      outY[k] = y[n - 1];
    } else {
      outX[k] = x[j] + (x[j + 1] - x[j]) * f;
      outY[k] = y[j] + (y[j + 1] - y[j]) * f;
    }
  }
}
