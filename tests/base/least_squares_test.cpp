/*
 * Checks polynomial fits, multiple linear regression and Gauss-Jordan inversion against
 * hand-worked and random systems. The fits write coefficients, fitted values, residuals and
 * statistics through pointers, so the outputs are preloaded with sentinels wherever a test must
 * tell a written value from an untouched one. The inverter is also called directly on row-major
 * matrices; it returns 0 on success and 1 when it refuses. Random inputs come from fixed seeds, so
 * a failure can be repeated.
 */
#include "base/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The -1 in sd, r2 and singular is a value no completed fit gives, so an output that was never
// written stands out. The arrays hold at most 8 coefficients and 16 points; a larger fit needs its
// own buffers.
struct FitOut {
  f64 coef[8] = {};
  f64 fitted[16] = {};
  f64 resid[16] = {};
  f64 sd = -1, r2 = -1, r = -1;
  f64 err[8] = {};
  i16 singular = -1;
};

TEST(LeastSquares, StraightLineThroughThreePoints) {
  const f32 x[] = {0, 1, 2};
  const f32 y[] = {1, 3, 5};
  FitOut o;
  PolyFitFloat(x, y, 3, 1, o.coef, o.fitted, o.resid, &o.sd, o.err, &o.r2, &o.r, &o.singular);
  EXPECT_EQ(o.singular, 0);
  EXPECT_NEAR(o.coef[0], 1.0, 1e-12);
  EXPECT_NEAR(o.coef[1], 2.0, 1e-12);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(o.resid[i], 0.0, 1e-12);
    EXPECT_NEAR(o.fitted[i], y[i], 1e-12);
  }
  // A square root enlarges small errors: a leftover of 1e-16 in the variance becomes 1e-8 in sd,
  // which this wider tolerance admits.
  EXPECT_NEAR(o.sd, 0.0, 1e-7);
  EXPECT_NEAR(o.r2, 1.0, 1e-12);
  EXPECT_NEAR(o.r, 1.0, 1e-12);
}

// Degree 2 has three coefficients and two points cannot determine them. The fit sets the flag to 1
// and returns with the coefficients still 0 and the statistics still -1, so a caller must test the
// flag before reading anything else.
TEST(LeastSquares, TooFewPointsSetsOnlyTheSingularFlag) {
  const f64 x[] = {0, 1};
  const f64 y[] = {2, 4};
  FitOut o;
  PolyFitDouble(x, y, 2, 2, o.coef, o.fitted, o.resid, &o.sd, o.err, &o.r2, &o.r, &o.singular);
  EXPECT_EQ(o.singular, 1);
  EXPECT_EQ(o.coef[0], 0.0);
  EXPECT_EQ(o.sd, -1.0);
  EXPECT_EQ(o.r2, -1.0);
  EXPECT_EQ(o.fitted[0], 0.0);
}

TEST(LeastSquares, ExactlyDegreePlusOnePointsUsesDivisorOne) {
  // A parabola through three points that are not on a line: the fit is exact
  // with a degree-2 polynomial; with degree 1 and 3 points the divisor is 1.
  const f64 x[] = {0, 1, 2};
  const f64 y[] = {0, 1, 0};
  FitOut o;
  PolyFitDouble(x, y, 3, 1, o.coef, o.fitted, o.resid, &o.sd, o.err, &o.r2, &o.r, &o.singular);
  // Line fit: c0 = 1/3, c1 = 0; residuals 1/3, -2/3, 1/3; SSE = 2/3; m - p = 1.
  EXPECT_NEAR(o.coef[0], 1.0 / 3, 1e-12);
  EXPECT_NEAR(o.coef[1], 0.0, 1e-12);
  EXPECT_NEAR(o.sd, std::sqrt(2.0 / 3), 1e-12);
  FitOut q;
  // The parabola is 2x - x^2, which gives 0, 1, 0. Three coefficients on three points leave m - p
  // = 0, and dividing by that would turn sd into NaN and fail the check below.
  PolyFitDouble(x, y, 3, 2, q.coef, q.fitted, q.resid, &q.sd, q.err, &q.r2, &q.r, &q.singular);
  EXPECT_EQ(q.singular, 0);
  EXPECT_NEAR(q.coef[0], 0.0, 1e-12);
  EXPECT_NEAR(q.coef[1], 2.0, 1e-12);
  EXPECT_NEAR(q.coef[2], -1.0, 1e-12);
  EXPECT_NEAR(q.sd, 0.0, 1e-6);  // divisor 1, not 0
}

// The true determinant is 2e24, yet det comes back as 2: the running product starts over once it
// passes the bound, so the 1e12 pivots drop out and only the last pivot is left. A caller can't
// use det as the mathematical determinant of large matrices.
TEST(LeastSquares, DeterminantRestartsAboveTheBound) {
  const f64 a[9] = {1e12, 0, 0, 0, 1e12, 0, 0, 0, 2};
  f64 b[3] = {1e12, 2e12, 4};
  f64 sol[3], inv[9], det = 0;
  ASSERT_EQ(InvertMatrixGaussJordan(a, b, 3, sol, inv, &det), 0);
  EXPECT_DOUBLE_EQ(det, 2.0);
  EXPECT_DOUBLE_EQ(sol[0], 1.0);
  EXPECT_DOUBLE_EQ(sol[1], 2.0);
  EXPECT_DOUBLE_EQ(sol[2], 2.0);
  // The solution also replaces the right-hand side, here 4 / 2 = 2, so a caller that still needs b
  // must keep a copy.
  EXPECT_DOUBLE_EQ(b[2], 2.0);
  EXPECT_DOUBLE_EQ(inv[8], 0.5);
  EXPECT_DOUBLE_EQ(inv[0], 1e-12);
}

TEST(LeastSquares, InverseTimesMatrixIsIdentityOnRandomMatrices) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<f64> u(-1, 1);
  for (int n : {1, 2, 5, 12, 50}) {
    std::vector<f64> a(n * n), inv(n * n), b(n), sol(n), x(n);
    for (auto& v : a) v = u(rng);
    for (int i = 0; i < n; ++i) x[i] = u(rng);
    // b is computed from a known x, which gives the solver's answer something exact to be compared
    // with.
    for (int i = 0; i < n; ++i) {
      b[i] = 0;
      for (int j = 0; j < n; ++j) b[i] += a[i * n + j] * x[j];
    }
    f64 det = 0;
    ASSERT_EQ(InvertMatrixGaussJordan(a.data(), b.data(), static_cast<i16>(n), sol.data(),
                                      inv.data(), &det),
              0);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(sol[i], x[i], 1e-9) << n;
      for (int j = 0; j < n; ++j) {
        f64 s = 0;
        // The matrix is read again after the call, so this check also depends on the inverter
        // leaving its input intact.
        for (int k = 0; k < n; ++k) s += inv[i * n + k] * a[k * n + j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9) << n;
      }
    }
  }
}

TEST(LeastSquares, SingularMatrixLeavesOutputsUnchanged) {
  const f64 a[4] = {1, 2, 2, 4};
  f64 b[2] = {5, 6};
  f64 sol[2] = {7, 8}, inv[4] = {9, 9, 9, 9}, det = 3;
  EXPECT_EQ(InvertMatrixGaussJordan(a, b, 2, sol, inv, &det), 1);
  // det is the exception among the outputs: it is set to 0 from its starting value 3, while b, sol
  // and inv keep theirs.
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(b[0], 5.0);
  EXPECT_EQ(b[1], 6.0);
  EXPECT_EQ(sol[0], 7.0);
  EXPECT_EQ(inv[3], 9.0);
  const f64 zero[4] = {};
  EXPECT_EQ(InvertMatrixGaussJordan(zero, b, 2, sol, inv, &det), 1);
  // The order must be refused before the matrix is read, because a holds only four elements.
  EXPECT_EQ(InvertMatrixGaussJordan(a, b, kMaxInvertOrder + 1, sol, inv, &det), 1);
}

TEST(LeastSquares, RegressionRecoversAPlaneAndFlagsCollinearRegressors) {
  // y = 3 + 2 u - 0.5 v on a 4 x 4 grid.
  std::vector<f64> x, y;
  // Each observation is one row of two neighbouring values, u then v, so x holds 32 numbers for 16
  // observations. The intercept is not a column of x; it comes back as c[0].
  for (int u = 0; u < 4; ++u)
    for (int v = 0; v < 4; ++v) {
      x.push_back(u);
      x.push_back(v);
      y.push_back(3 + 2 * u - 0.5 * v);
    }
  f64 c[3], f[16], e[16], sd, err[3], r2, r;
  i16 sing = -1;
  MultipleLinearRegression(x.data(), y.data(), 2, 16, c, f, e, &sd, err, &r2, &r, &sing);
  EXPECT_EQ(sing, 0);
  EXPECT_NEAR(c[0], 3, 1e-12);
  EXPECT_NEAR(c[1], 2, 1e-12);
  EXPECT_NEAR(c[2], -0.5, 1e-12);
  EXPECT_NEAR(r2, 1, 1e-12);
  EXPECT_NEAR(err[1], 0, 1e-6);

  // Second regressor a copy of the first: singular.
  for (size_t i = 0; i < x.size(); i += 2) x[i + 1] = x[i];
  // The first call left 0 here; -1 is neither outcome, so the check shows that the second call
  // wrote the flag.
  sing = -1;
  MultipleLinearRegression(x.data(), y.data(), 2, 16, c, f, e, &sd, err, &r2, &r, &sing);
  EXPECT_EQ(sing, 1);
}

TEST(LeastSquares, ConstantObservationsGiveRSquaredOneOrZero) {
  const f64 x[] = {0, 1, 2, 3};
  const f64 y[] = {0.1, 0.1, 0.1, 0.1};
  FitOut o;
  PolyFitDouble(x, y, 4, 1, o.coef, o.fitted, o.resid, &o.sd, o.err, &o.r2, &o.r, &o.singular);
  EXPECT_EQ(o.singular, 0);
  // Equal observations have no variation about their mean, so 1 - SSE/SST would be 0/0. The result
  // must be exactly 1, and r, which is tied to it, must not be NaN.
  EXPECT_EQ(o.r2, 1.0);
  EXPECT_FALSE(std::isnan(o.r));

  // Large constant values through a cubic: rounding leaves a residual far
  // below the data, still a perfect fit.
  const f64 xc[] = {0.3, 1.7, 2.2, 3.9, 4.1, 5.5};
  const f64 yc[] = {123456.7, 123456.7, 123456.7, 123456.7, 123456.7, 123456.7};
  FitOut c;
  PolyFitDouble(xc, yc, 6, 3, c.coef, c.fitted, c.resid, &c.sd, c.err, &c.r2, &c.r, &c.singular);
  EXPECT_EQ(c.r2, 1.0);
  EXPECT_NEAR(c.coef[0], 123456.7, 1e-6);
}

// The noise has a standard deviation of 0.01 and the fit should report about that as sd. With 200
// points FitOut is too small, hence the local arrays.
TEST(LeastSquares, NoisyQuadraticFitIsCloseAndStatisticsConsistent) {
  std::mt19937 rng(3);
  std::normal_distribution<f64> noise(0, 0.01);
  std::vector<f32> x(200), y(200);
  for (int i = 0; i < 200; ++i) {
    x[i] = static_cast<f32>(i) / 100.0f;
    y[i] = static_cast<f32>(1 - 2 * x[i] + 0.5 * x[i] * x[i] + noise(rng));
  }
  f64 c[3], f[200], e[200], sd, err[3], r2, r;
  i16 sing;
  PolyFitFloat(x.data(), y.data(), 200, 2, c, f, e, &sd, err, &r2, &r, &sing);
  EXPECT_EQ(sing, 0);
  EXPECT_NEAR(c[0], 1, 0.01);
  EXPECT_NEAR(c[1], -2, 0.03);
  EXPECT_NEAR(c[2], 0.5, 0.02);
  EXPECT_NEAR(sd, 0.01, 0.002);
  EXPECT_GT(r2, 0.99);
  EXPECT_NEAR(r * r, r2, 1e-12);
  // Residuals are fitted minus observed, so a point above the curve has a negative one.
  for (int i = 0; i < 200; ++i) EXPECT_NEAR(e[i], f[i] - y[i], 1e-12);
}

}  // namespace
