// scanlib's solver keeps its pivots in a fixed table.
#include <gtest/gtest.h>

#include <vector>

#include "base/linear_solve.h"

namespace {

TEST(ScanLinearSolve, SolvesUpToThePivotTableAndRefusesLarger) {
  // A small size, the largest that fits the pivot table and one more. The matrix is 2 on its
  // diagonal and b is 2i, so x[i] must be i.
  for (int n : {2, kScanSolvePivotTable, kScanSolvePivotTable + 1}) {
    std::vector<f64> a(n * n, 0.0), x(n, -1.0), b(n);
    for (int i = 0; i < n; ++i) {
      a[i * n + i] = 2.0;
      b[i] = 2.0 * i;
    }
    i32 status = -1;
    LeastSquaresSolve(a.data(), x.data(), b.data(), n, n, &status);
    if (n <= kScanSolvePivotTable) {
      ASSERT_EQ(status, kSolveOk);
      for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(x[i], i);
    } else {
      EXPECT_EQ(status, kSolveNoMemory);
      // A refused solve leaves x at its starting value.
      EXPECT_EQ(x[0], -1.0);
    }
  }
}

}  // namespace
