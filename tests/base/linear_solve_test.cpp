/*
 * Checks LeastSquaresSolve on small worked systems, on random ones up to order 200 and on refused
 * dimensions. The matrix is row-major with a leading dimension, and the outcome arrives only
 * through the status argument. In the random cases the solution is drawn first and the right-hand
 * side computed from it, so the answer is known.
 */
#include "base/linear_solve.h"
#include "base/flavour.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(LinearSolve, WorkedCases) {
  // The zero in the first pivot position makes a row exchange necessary; the rows then read x1 = 2
  // and x0 = 3.
  f64 a[4] = {0, 1, 1, 0};
  const f64 b[2] = {2, 3};
  f64 x[2] = {};
  i32 status = -1;
  LeastSquaresSolve(a, x, b, 2, 2, &status);
  EXPECT_EQ(status, kSolveOk);
  EXPECT_DOUBLE_EQ(x[0], 3);
  EXPECT_DOUBLE_EQ(x[1], 2);
  EXPECT_EQ(b[0], 2);  // right-hand side not changed

  f64 s[4] = {1, 2, 2, 4};
  LeastSquaresSolve(s, x, b, 2, 2, &status);
  EXPECT_EQ(status, kSolveSingular);
  f64 z[9] = {};
  LeastSquaresSolve(z, x, b, 3, 3, &status);
  EXPECT_EQ(status, kSolveSingular);
}

// scanlib keeps its pivot indices in a fixed table and refuses a larger
// system as out of memory, leaving x as it was; proclib solves any size.
TEST(LinearSolve, RandomSystemsWithLeadingDimension) {
  using vorlan::flavour::kFixedPivotTable;
  std::mt19937 rng(11);
  std::uniform_real_distribution<f64> u(-1, 1);
  for (int n : {1, 3, 17, kFixedPivotTable, kFixedPivotTable + 1, 200}) {
    // Each row carries three extra columns filled with 99. A solver that stepped by n instead of
    // lda would read them as coefficients from the second row on.
    const int lda = n + 3;
    std::vector<f64> a(n * lda, 99.0), x(n), want(n), b(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * lda + j] = u(rng);
    for (auto& w : want) w = u(rng);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) b[i] += a[i * lda + j] * want[j];
    i32 status = -1;
    x[0] = -1.0;
    LeastSquaresSolve(a.data(), x.data(), b.data(), n, lda, &status);
    if (vorlan::flavour::kSolvePivotsInFixedTable && n > kFixedPivotTable) {
      EXPECT_EQ(status, kSolveNoMemory) << n;
      EXPECT_EQ(x[0], -1.0);
      continue;
    }
    ASSERT_EQ(status, kSolveOk) << n;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 1e-8) << n;
    for (int i = 0; i < n; ++i)
      for (int j = n; j < lda; ++j) EXPECT_EQ(a[i * lda + j], 99.0);  // padding untouched
  }
}

TEST(LinearSolve, BadDimensionsAreRefused) {
  f64 a[4] = {1, 0, 0, 1}, x[2], b[2] = {1, 1};
  i32 status = -1;
  // An order of 0 and a leading dimension below the order share the status of a singular matrix,
  // so the status alone doesn't tell them apart.
  LeastSquaresSolve(a, x, b, 0, 2, &status);
  EXPECT_EQ(status, kSolveSingular);
  LeastSquaresSolve(a, x, b, 2, 1, &status);
  EXPECT_EQ(status, kSolveSingular);
}

}  // namespace
