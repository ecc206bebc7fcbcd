/*
 * Checks FFT(), which transforms 2^m complex points in place, stored as real and imaginary parts
 * in turn. Direction 1 is the forward transform and divides by the number of points, while 0 is
 * the inverse without scaling, so one after the other restores the input. Short lengths are
 * compared with a direct sum, long ones by a round trip.
 */
#include "base/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// The plain O(n²) sum in double precision, unscaled in both directions; callers divide the forward
// result by n themselves.
std::vector<std::complex<f64>> NaiveDft(const std::vector<f32>& x, int sign) {
  const int n = static_cast<int>(x.size() / 2);
  std::vector<std::complex<f64>> out(n);
  for (int k = 0; k < n; ++k) {
    std::complex<f64> s = 0;
    for (int j = 0; j < n; ++j) {
      const f64 a = sign * 2 * M_PI * static_cast<f64>(j) * k / n;
      s += std::complex<f64>(x[2 * j], x[2 * j + 1]) * std::complex<f64>(std::cos(a), std::sin(a));
    }
    out[k] = s;
  }
  return out;
}

// A fixed seed gives the same signal on each run.
std::vector<f32> Random(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<f32> u(-1, 1);
  std::vector<f32> v(2 * n);
  for (auto& x : v) x = u(rng);
  return v;
}

TEST(Fft, EightOnesAndBack) {
  std::vector<f32> d(16, 0.0f);
  for (int i = 0; i < 8; ++i) d[2 * i] = 1.0f;
  FFT(d.data(), 3, 1);
  // The eight ones add up to 8, and the forward scaling by 1/8 leaves 1 in the first bin.
  EXPECT_FLOAT_EQ(d[0], 1.0f);
  for (int i = 1; i < 16; ++i) EXPECT_NEAR(d[i], 0.0f, 1e-7) << i;
  FFT(d.data(), 3, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(d[2 * i], 1.0f, 1e-6);
    EXPECT_NEAR(d[2 * i + 1], 0.0f, 1e-6);
  }
}

TEST(Fft, TwoPoints) {
  f32 d[4] = {3.0f, 1.0f, 1.0f, -1.0f};
  FFT(d, 1, 1);
  // (3+i) + (1-i) = 4 halves to 2, and the difference 2+2i halves to 1+i.
  EXPECT_FLOAT_EQ(d[0], 2.0f);
  EXPECT_FLOAT_EQ(d[1], 0.0f);
  EXPECT_FLOAT_EQ(d[2], 1.0f);
  EXPECT_FLOAT_EQ(d[3], 1.0f);
}

TEST(Fft, MatchesTheDefinitionInBothDirections) {
  for (int m = 1; m <= 10; ++m) {
    const int n = 1 << m;
    auto x = Random(n, m);
    const auto fwd = NaiveDft(x, -1);
    const auto inv = NaiveDft(x, +1);
    auto f = x;
    FFT(f.data(), m, 1);
    auto g = x;
    FFT(g.data(), m, 0);
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(f[2 * k], fwd[k].real() / n, 2e-6) << "m=" << m << " k=" << k;
      EXPECT_NEAR(f[2 * k + 1], fwd[k].imag() / n, 2e-6) << "m=" << m << " k=" << k;
      // Unscaled sums grow with length, so the tolerance grows with the square root of n.
      EXPECT_NEAR(g[2 * k], inv[k].real(), 2e-5 * std::sqrt(n)) << "m=" << m << " k=" << k;
      EXPECT_NEAR(g[2 * k + 1], inv[k].imag(), 2e-5 * std::sqrt(n)) << "m=" << m << " k=" << k;
    }
  }
}

TEST(Fft, ForwardThenInverseRestoresLongSignals) {
  for (int m : {12, 16}) {
    const int n = 1 << m;
    auto x = Random(n, 100 + m);
    auto y = x;
    FFT(y.data(), m, 1);
    FFT(y.data(), m, 0);
    f64 worst = 0;
    for (int i = 0; i < 2 * n; ++i)
      worst = std::max(worst, static_cast<f64>(std::fabs(y[i] - x[i])));
    EXPECT_LT(worst, 1e-5) << m;
  }
}

TEST(Fft, OutOfRangeLengthDoesNothing) {
  f32 d[2] = {1.5f, -2.5f};
  FFT(d, 0, 1);
  FFT(d, -3, 0);
  EXPECT_EQ(d[0], 1.5f);
  EXPECT_EQ(d[1], -2.5f);
}

}  // namespace
