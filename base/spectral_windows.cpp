/*
 * Shapes a signal in place ahead of a Fourier transform: three functions multiply it by weights,
 * the last one subtracts its mean. With n below 1 the signal is not touched.
 */
#include "base/spectral_windows.h"

#include <cmath>
#include <cstdlib>

void HammingWindow(f32* signal, i32 n) {
  if (n < 1) return;
  // For n = 4 the weights are 0.08, 0.54, 1 and 0.54.
  const f32 step = 6.2831855f / static_cast<f32>(n);
  for (i32 j = 0; j < n; ++j) {
    const f32 angle = static_cast<f32>(j) * step;
    const f64 weight = 0.54 - 0.46 * std::cos(static_cast<f64>(angle));
    signal[j] = static_cast<f32>(signal[j] * weight);
  }
}

void ParzenWindow(f32* signal, i32 n, i32 kind) {
  if (n < 1) return;
  const f32 h = static_cast<f32>(n - 1) / 2.0f;
  // Being one more than h, d keeps the end weights above zero: for n = 5 the first value gets 1/3
  // (triangular) or 5/9 (parabolic).
  const f32 d = static_cast<f32>(n + 1) / 2.0f;
  for (i32 j = 0; j < n; ++j) {
    const f32 t = static_cast<f32>(j) - h;
    f64 weight;
    if (kind == 2) {
      weight = 1.0 - std::fabs(static_cast<f64>(t)) / static_cast<f64>(d);
    } else {
      const f64 r = static_cast<f64>(t) / static_cast<f64>(d);
      weight = 1.0 - r * r;
    }
    signal[j] = static_cast<f32>(signal[j] * weight);
  }
}

void CosineWindow(f32* signal, i32 n, i32 taper) {
  if (n < 1) return;
  // Multiplied in 64 bits to avoid overflow; the fraction is dropped, so n = 25 with taper 1 gives
  // 2.
  const i64 len = static_cast<i64>(n) * taper / 10;
  if (len < 2) return;
  const f64 step = 3.1415926535 / static_cast<f64>(len);
  // A taper above ten tenths would run past the signal: the ramps stop at its ends.
  for (i64 j = 0; j <= len - 2 && j < n; ++j) {
    const f64 weight = (1.0 - std::cos(static_cast<f64>(j) * step)) / 2.0;
    signal[j] = static_cast<f32>(signal[j] * weight);
    signal[n - 1 - j] = static_cast<f32>(signal[n - 1 - j] * weight);
  }
}

void CosineArchWindow(f32* signal, i32 n) {
  if (n < 1) return;
  f32 sum = 0.0f;
  for (i32 j = 0; j < n; ++j) sum += signal[j];
  const f32 mean = sum / static_cast<f32>(n);
  for (i32 j = 0; j < n; ++j) signal[j] -= mean;
}
