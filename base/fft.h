// In-place complex FFT of 2^m single-precision values (split radix,
// decimation in time).
#pragma once
#include <algorithm>
#include <cmath>

#include "base/types.h"

// `data` holds n = 2^m complex values as interleaved (real, imaginary) pairs.
// forward != 0: X_k = (1/n) sum_j x_j e^(-2 pi i jk/n) (scaled by 1/n);
// forward == 0: x_j = sum_k X_k e^(+2 pi i jk/n), unscaled, so a forward
// transform followed by the inverse restores the input. m outside 1..30 does
// nothing.
void FFT(f32* data, i32 m, i32 forward);

// The twiddles of one L-shaped butterfly: w1 = c1 - i s1, w3 = c3 - i s3.
struct FftTwiddle {
  f32 c1, s1, c3, s3;
};

// Calls visit(j, twiddle) for j = 1..2^(k-2), the butterflies of the stage
// of span 2^k (k >= 2), with the twiddles FFT() uses: one sine and cosine
// per stage, the others by a double-precision rotation. Every transform
// built on FFT()'s arithmetic takes its twiddles from here, so they agree
// bit for bit.
template <typename Visit>
inline void ForEachFftTwiddle(i32 k, Visit&& visit) {
  const int S = 1 << k;
  const int q = S / 4;
  const f32 angle = static_cast<f32>(6.28318530717959 / S);
  const f64 c = std::cos(static_cast<f64>(angle));
  const f64 s = std::sin(static_cast<f64>(angle));
  f64 cs = 1.0, sn = 0.0;
  for (int j = 1; j <= q; ++j) {
    if (j > 1) {
      cs = cs * c - sn * s;
      sn = std::sqrt(std::max(0.0, 1.0 - cs * cs));
    }
    visit(j, FftTwiddle{static_cast<f32>(cs), static_cast<f32>(sn),
                        static_cast<f32>(cs * (4.0 * cs * cs - 3.0)),
                        static_cast<f32>(sn * (3.0 - 4.0 * sn * sn))});
  }
}
