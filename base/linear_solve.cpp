/*
 * Solves a square system by factoring the matrix in place and then substituting forwards and
 * backwards. LeastSquaresSolve checks the sizes and provides the pivot table, whose kind is fixed
 * at compile time, and Solve does the arithmetic. x is written only once the factors are complete,
 * so a singular matrix leaves it alone although a has changed.
 */
#include "base/linear_solve.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "base/flavour.h"

namespace {

// Factors and solves with the pivot table `piv` of at least n entries; the
// last entry keeps the permutation sign.
i32 Solve(f64* a, f64* x, const f64* b, i32 n, i32 lda, i32* piv) {
  piv[n - 1] = 1;
  for (i32 k = 0; k < n - 1; ++k) {
    i32 p = k;
    f64 big = std::fabs(a[k * lda + k]);
    for (i32 i = k + 1; i < n; ++i) {
      const f64 v = std::fabs(a[i * lda + k]);
      if (v > big) {
        big = v;
        p = i;
      }
    }
    piv[k] = p;
    if (a[p * lda + k] == 0.0) return kSolveSingular;
    if (p != k) {
      // Whole rows move, stored multipliers included, so the factors match the final row order.
      for (i32 c = 0; c < n; ++c) std::swap(a[p * lda + c], a[k * lda + c]);
      piv[n - 1] = -piv[n - 1];
    }
    const f64* rowK = a + k * lda;
    for (i32 i = k + 1; i < n; ++i) {
      f64* rowI = a + i * lda;
      const f64 l = rowI[k] / rowK[k];
      rowI[k] = l;
      if (l != 0.0)
        for (i32 c = k + 1; c < n; ++c) rowI[c] -= l * rowK[c];
    }
  }
  // The loop above stops before the last pivot, which the back substitution divides by.
  if (a[(n - 1) * lda + (n - 1)] == 0.0) return kSolveSingular;

  for (i32 i = 0; i < n; ++i) x[i] = b[i];
  for (i32 k = 0; k < n; ++k) {
    // The last entry of piv holds the sign and not a row, so the final step must not read it as an
    // index.
    const i32 p = (k == n - 1) ? k : piv[k];
    const f64 t = x[p];
    if (p != k) x[p] = x[k];
    f64 sum = t;
    for (i32 j = 0; j < k; ++j) sum -= a[k * lda + j] * x[j];
    x[k] = sum;
  }
  x[n - 1] /= a[(n - 1) * lda + (n - 1)];
  for (i32 k = n - 2; k >= 0; --k) {
    f64 sum = x[k];
    for (i32 j = k + 1; j < n; ++j) sum -= a[k * lda + j] * x[j];
    x[k] = sum / a[k * lda + k];
  }
  return kSolveOk;
}

}  // namespace

void LeastSquaresSolve(f64* a, f64* x, const f64* b, i32 n, i32 lda, i32* status) {
  if (n < 1 || lda < n) {
    *status = kSolveSingular;
    return;
  }
  if constexpr (vorlan::flavour::kSolvePivotsInFixedTable) {
    // No allocation here; a larger system would overrun the table.
    if (n > vorlan::flavour::kFixedPivotTable) {
      *status = kSolveNoMemory;
      return;
    }
    std::array<i32, vorlan::flavour::kFixedPivotTable> piv;
    *status = Solve(a, x, b, n, lda, piv.data());
  } else {
    std::unique_ptr<i32[]> piv(new (std::nothrow) i32[lda]);
    if (!piv) {
      *status = kSolveNoMemory;
      return;
    }
    *status = Solve(a, x, b, n, lda, piv.get());
  }
}
