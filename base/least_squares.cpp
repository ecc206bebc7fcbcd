/*
 * Turns observations into normal equations, solves them and derives the fit statistics. The fits
 * differ in the row generator they hand to Regress, which sums products of the design rows, passes
 * the sums to InvertMatrixGaussJordan and then walks the observations again for residuals and
 * errors. The inverse is needed besides the solution, as its diagonal scales the coefficient
 * errors. Work arrays have a fixed size, so the order is checked before they are filled.
 */
#include "base/least_squares.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// The determinant restarts at 1 above this bound, and a regression whose
// normal equations have a determinant below the second one is singular. Both
// are single-precision constants, as the stored results have always used.
const f64 kDeterminantRestart = static_cast<f64>(1e20f);
const f64 kSingularDeterminant = static_cast<f64>(1e-7f);

using Square = std::array<f64, kMaxInvertOrder * kMaxInvertOrder>;
using Vector = std::array<f64, kMaxInvertOrder>;

// Normal equations, statistics and outputs of a regression whose design rows
// come from `row` (row(i, out) writes the p values of observation i, column 0
// being the intercept's 1).
template <typename RowFn, typename T>
void Regress(RowFn row, const T* y, int p, int m, f64* coefficients, f64* fitted, f64* residuals,
             f64* standardDeviation, f64* coefficientErrors, f64* rSquared, f64* r, i16* singular) {
  // The intercept counts towards p, so 49 regressors give p = 50 and pass while 50 are refused;
  // without the limit the fixed arrays would overflow.
  if (p < 1 || p > kMaxInvertOrder || m < 1) {
    *singular = 1;
    return;
  }
  Square normal{};
  Vector rhs{};
  Vector design{};
  for (int i = 0; i < m; ++i) {
    // Rows are generated here and again in the second pass instead of being stored, so memory does
    // not grow with m, and row must give the same values both times.
    row(i, design.data());
    for (int a = 0; a < p; ++a) {
      const f64 da = design[a];
      rhs[a] += da * static_cast<f64>(y[i]);
      // The matrix is symmetric, so just the upper triangle is summed and the loop after this one
      // mirrors it.
      for (int b = a; b < p; ++b) normal[a * p + b] += da * design[b];
    }
  }
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < a; ++b) normal[a * p + b] = normal[b * p + a];

  Square inverse{};
  Vector solution{};
  f64 determinant = 0.0;
  if (InvertMatrixGaussJordan(normal.data(), rhs.data(), static_cast<i16>(p), solution.data(),
                              inverse.data(), &determinant) != 0) {
    *singular = 1;
    return;
  }

  f64 sse = 0.0, sy = 0.0, syy = 0.0;
  bool constant = true;
  for (int i = 0; i < m; ++i) {
    row(i, design.data());
    f64 f = 0.0;
    for (int j = 0; j < p; ++j) f += solution[j] * design[j];
    const f64 yi = static_cast<f64>(y[i]);
    const f64 e = f - yi;
    if (fitted) fitted[i] = f;
    if (residuals) residuals[i] = e;
    sse += e * e;
    sy += yi;
    syy += yi * yi;
    // Compared exactly in the input type, because rounding can leave spread slightly above zero
    // for equal values.
    if (y[i] != y[0]) constant = false;
  }
  // As many observations as coefficients would leave zero degrees of freedom and divide by zero,
  // so 1 is used; m = 5 with p = 2 gives 3.
  const int dof = (m == p) ? 1 : m - p;
  const f64 s = std::sqrt(std::fabs(sse / dof));
  if (coefficientErrors)
    for (int j = 0; j < p; ++j) coefficientErrors[j] = std::sqrt(std::fabs(inverse[j * p + j])) * s;
  f64 r2;
  // Sum of squares about the mean: for 1, 2, 3 it is 14 - 36 / 3 = 2.
  const f64 spread = syy - sy * sy / m;
  if (constant || spread <= 0.0) {
    // Constant observations: the fit is perfect when it reproduces them
    // (up to rounding far below the data), and explains nothing otherwise.
    r2 = (sse <= syy * 1e-20) ? 1.0 : 0.0;
  } else {
    r2 = 1.0 - sse / spread;
  }
  // Reached for a tiny determinant as well: the outputs are then filled in and singular is still
  // set to 1, so callers must test it before they use them.
  std::memcpy(coefficients, solution.data(), sizeof(f64) * p);
  *standardDeviation = s;
  *rSquared = r2;
  *r = std::sqrt(std::fabs(r2));
  *singular = (determinant < kSingularDeterminant) ? 1 : 0;
}

template <typename T>
void PolyFit(const T* x, const T* y, i16 n, i16 degree, f64* coefficients, f64* fitted,
             f64* residuals, f64* standardDeviation, f64* coefficientErrors, f64* rSquared, f64* r,
             i16* singular) {
  if (degree < 0 || degree + 1 > n) {
    *singular = 1;
    return;
  }
  auto row = [&](int i, f64* out) {
    const f64 xi = static_cast<f64>(x[i]);
    f64 power = 1.0;
    out[0] = 1.0;
    for (int e = 1; e <= degree; ++e) {
      power *= xi;
      out[e] = power;
    }
  };
  Regress(row, y, degree + 1, n, coefficients, fitted, residuals, standardDeviation,
          coefficientErrors, rSquared, r, singular);
}

}  // namespace

i16 InvertMatrixGaussJordan(const f64* a, f64* b, i16 n, f64* solution, f64* inverse,
                            f64* determinant) {
  if (n < 1 || n > kMaxInvertOrder) {
    *determinant = 0.0;
    return 1;
  }
  // All work happens in local copies so that a singular matrix leaves the
  // caller's vectors and matrix untouched.
  Square w;
  Vector rhs;
  std::memcpy(w.data(), a, sizeof(f64) * n * n);
  std::memcpy(rhs.data(), b, sizeof(f64) * n);
  std::array<bool, kMaxInvertOrder> used{};
  std::array<int, kMaxInvertOrder> pivotRow{}, pivotCol{};
  f64 d = 1.0;

  for (int step = 0; step < n; ++step) {
    f64 big = 0.0;
    int pr = -1, pc = -1;
    for (int row = 0; row < n; ++row) {
      if (used[row]) continue;
      for (int col = 0; col < n; ++col) {
        if (used[col]) continue;
        const f64 v = std::fabs(w[row * n + col]);
        if (v > big) {
          big = v;
          pr = row;
          pc = col;
        }
      }
    }
    if (pr < 0) {  // every remaining element is zero (or not a number)
      *determinant = 0.0;
      return 1;
    }
    // The swap below moves the pivot row to index pc, so one flag retires both the row and the
    // column.
    used[pc] = true;
    pivotRow[step] = pr;
    pivotCol[step] = pc;
    if (pr != pc) {
      for (int col = 0; col < n; ++col) std::swap(w[pr * n + col], w[pc * n + col]);
      std::swap(rhs[pr], rhs[pc]);
      d = -d;
    }
    f64* prow = &w[pc * n];
    const f64 v = prow[pc];
    d *= v;
    if (d > kDeterminantRestart) d = 1.0;
    // The inverse is built in place: putting 1 here before the division leaves 1 / v in the slot,
    // so a pivot of 4 becomes 0.25. v had to be read first.
    prow[pc] = 1.0;
    for (int col = 0; col < n; ++col) prow[col] /= v;
    rhs[pc] /= v;
    for (int row = 0; row < n; ++row) {
      if (row == pc) continue;
      f64* lrow = &w[row * n];
      const f64 f = lrow[pc];
      lrow[pc] = 0.0;
      for (int col = 0; col < n; ++col) lrow[col] -= f * prow[col];
      rhs[row] -= f * rhs[pc];
    }
  }
  // Row swaps on the matrix become column swaps on its inverse, applied last to first. For rows
  // (0, 2), (4, 0) the loop above leaves (0.25, 0), (0, 0.5), and swapping the columns gives (0,
  // 0.25), (0.5, 0). The solution is already in order.
  for (int step = n - 1; step >= 0; --step) {
    const int pr = pivotRow[step], pc = pivotCol[step];
    if (pr == pc) continue;
    for (int row = 0; row < n; ++row) std::swap(w[row * n + pr], w[row * n + pc]);
  }
  std::memcpy(inverse, w.data(), sizeof(f64) * n * n);
  std::memcpy(b, rhs.data(), sizeof(f64) * n);
  std::memcpy(solution, rhs.data(), sizeof(f64) * n);
  *determinant = d;
  return 0;
}

void MultipleLinearRegression(const f64* x, const f64* y, i16 k, i16 m, f64* coefficients,
                              f64* fitted, f64* residuals, f64* standardDeviation,
                              f64* coefficientErrors, f64* rSquared, f64* r, i16* singular) {
  auto row = [&](int i, f64* out) {
    out[0] = 1.0;
    // With k = 2, observation 3 takes x[6] and x[7] into columns 1 and 2.
    for (int j = 0; j < k; ++j) out[j + 1] = x[i * k + j];
  };
  Regress(row, y, k + 1, m, coefficients, fitted, residuals, standardDeviation, coefficientErrors,
          rSquared, r, singular);
}

void PolyFitFloat(const f32* x, const f32* y, i16 n, i16 degree, f64* coefficients, f64* fitted,
                  f64* residuals, f64* standardDeviation, f64* coefficientErrors, f64* rSquared,
                  f64* r, i16* singular) {
  PolyFit(x, y, n, degree, coefficients, fitted, residuals, standardDeviation, coefficientErrors,
          rSquared, r, singular);
}

void PolyFitDouble(const f64* x, const f64* y, i16 n, i16 degree, f64* coefficients, f64* fitted,
                   f64* residuals, f64* standardDeviation, f64* coefficientErrors, f64* rSquared,
                   f64* r, i16* singular) {
  PolyFit(x, y, n, degree, coefficients, fitted, residuals, standardDeviation, coefficientErrors,
          rSquared, r, singular);
}
