#include "base/fft.h"

#include <utility>

namespace {

void Conjugate(f32* data, int n) {
  for (int i = 0; i < n; ++i) data[2 * i + 1] = -data[2 * i + 1];
}

void BitReverse(f32* data, int n) {
  int j = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    int k = n >> 1;
    while (k <= j) {
      j -= k;
      k >>= 1;
    }
    j += k;
  }
}

// The length-2 butterflies of the split-radix scheme: the pairs that start
// the length-2 blocks of the L-shaped decomposition.
void FirstStage(f32* data, int n) {
  for (int s = 1, d = 4; s < n; s = 2 * d - 1, d *= 4) {
    for (int i = s - 1; i < n - 1; i += d) {
      f32* a = data + 2 * i;
      f32* b = a + 2;
      const f32 ar = a[0], ai = a[1];
      a[0] = ar + b[0];
      a[1] = ai + b[1];
      b[0] = ar - b[0];
      b[1] = ai - b[1];
    }
  }
}

// One L-shaped butterfly on (z0, z1, z2, z3) spaced q apart, with the
// twiddles w1 = c1 - i s1 and w3 = c3 - i s3.
inline void LButterfly(f32* z0, int q2, f32 c1, f32 s1, f32 c3, f32 s3) {
  f32* z1 = z0 + q2;
  f32* z2 = z1 + q2;
  f32* z3 = z2 + q2;
  // z2' = z2 w1, z3' = z3 w3
  const f32 r2 = z2[0] * c1 + z2[1] * s1;
  const f32 i2 = z2[1] * c1 - z2[0] * s1;
  const f32 r3 = z3[0] * c3 + z3[1] * s3;
  const f32 i3 = z3[1] * c3 - z3[0] * s3;
  const f32 tr = r2 + r3, ti = i2 + i3;
  const f32 ur = r2 - r3, ui = i2 - i3;
  z2[0] = z0[0] - tr;
  z2[1] = z0[1] - ti;
  z0[0] = z0[0] + tr;
  z0[1] = z0[1] + ti;
  // z3 = z1 + i u, z1 = z1 - i u
  const f32 r1 = z1[0], i1 = z1[1];
  z3[0] = r1 - ui;
  z3[1] = i1 + ur;
  z1[0] = r1 + ui;
  z1[1] = i1 - ur;
}

void Transform(f32* data, int m) {
  const int n = 1 << m;
  BitReverse(data, n);
  FirstStage(data, n);
  for (int k = 2; k <= m; ++k) {
    const int S = 1 << k;
    const int q = S / 4;
    ForEachFftTwiddle(k, [&](int j, const FftTwiddle& w) {
      for (int is = j, d = 2 * S; is < n; is = 2 * d - S + j, d *= 4) {
        for (int i0 = is - 1; i0 < n - 1; i0 += d)
          LButterfly(data + 2 * i0, 2 * q, w.c1, w.s1, w.c3, w.s3);
      }
    });
  }
}

}  // namespace

void FFT(f32* data, i32 m, i32 forward) {
  if (m < 1 || m > 30) return;
  const int n = 1 << m;
  if (!forward) Conjugate(data, n);
  Transform(data, m);
  if (forward) {
    const f32 scale = 1.0f / static_cast<f32>(n);  // exact: n is a power of two
    for (int i = 0; i < 2 * n; ++i) data[i] *= scale;
  } else {
    Conjugate(data, n);
  }
}
