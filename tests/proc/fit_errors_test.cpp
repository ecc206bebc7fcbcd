// Bad arguments of the fits are reported as internal errors in the log.
#include <gtest/gtest.h>

#include <vector>

#include "base/image_levelling.h"
#include "base/items_test_support.h"
#include "proc/imaging/fits.h"

namespace {

using FitErrorsTest = ItemsTest;

// Each fit gets a single call it must refuse, and the count of reports under its own tag must then
// be exactly one, so a missing or a doubled log entry both fail.
TEST_F(FitErrorsTest, ShortInputAndBadSurfaceArgumentsAreReported) {
  f32 two[2] = {1, 2}, out[2] = {0, 0};
  FitLineF(two, out, 2);
  EXPECT_EQ(Reports("FitLineF"), 1u);
  f32 slope = 0, intercept = 0;
  FitLineX(two, two, 2, &slope, &intercept);
  EXPECT_EQ(Reports("FitLineX"), 1u);
  // With every x equal no slope can be determined.
  const f64 same[] = {1, 1, 1};
  f64 c[2];
  FitPoly(same, same, 3, 1, c);
  EXPECT_EQ(Reports("Fit Poly"), 1u);
  std::vector<f64> work(4);
  FitPoly2D(nullptr, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, 1, 1, nullptr, work.data());
  EXPECT_EQ(Reports("FitPoly2D imi"), 1u);
}

}  // namespace
