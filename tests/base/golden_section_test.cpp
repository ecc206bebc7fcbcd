// The golden-section search both libraries find fitted minima with.
#include <gtest/gtest.h>

#include "base/golden_section.h"

namespace {

TEST(GoldenSectionMin, FindsTheMinimumWhereverItLies) {
  struct Row {
    double x0;  // of (x - x0)^2
  };
  // A minimum at 0 once never converged: the interval's size was compared
  // with a fraction of its end, which shrinks with it.
  for (const Row& row : {Row{4.5}, Row{0.0}, Row{-3.25}, Row{1e-12}, Row{9.999}}) {
    i32 status = 7;
    const double x = GoldenSectionMin([&](double v) { return (v - row.x0) * (v - row.x0); }, -10.0,
                                      10.0, &status);
    EXPECT_EQ(status, 0) << row.x0;
    // The ratio 0.618 is the golden one to four places: the found point
    // lies within a few microvolts.
    EXPECT_NEAR(x, row.x0, 1e-5) << row.x0;
  }
  // A falling line has its minimum at the upper end.
  i32 status = 7;
  EXPECT_NEAR(GoldenSectionMin([](double v) { return -v; }, -10.0, 10.0, &status), 10.0, 1e-5);
  EXPECT_EQ(status, 0);
}

}  // namespace
