/*
 * Runs levelling kernels on synthetic images that hold nothing but background. Each case pairs a
 * background formula with a kernel call; the loop builds the pixels from the formula, lets the
 * kernel write into two arrays owned by the test, and compares the result pixel by pixel. The
 * fitted background must match the formula and the difference must vanish, both within one count.
 */
#include "proc/levelling/background_kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Each kernel on a bare pixel array (no data item): the background it finds
// is the one the image was built on, and the difference is what was added.
TEST(BackgroundKernels, EachKernelFindsTheBackgroundOfAPlainPlane) {
  const int nx = 24, ny = 16;
  struct Case {
    const char* what;
    std::function<int(int, int)> background;
    std::function<void(ImageView, SubtractionOutput*)> kernel;
  };
  // Column and row of three points. They must not lie on one line, or they would not determine a
  // plane.
  const i32 corners[3][2] = {{2, 3}, {20, 3}, {5, 14}};
  const Case cases[] = {
      {"row minimum", [](int, int j) { return 400 * j; },
       [](ImageView v, SubtractionOutput* o) { SubtractRowMinimum(v, o); }},
      {"row mean", [](int, int j) { return 1000 + 300 * j; },
       [](ImageView v, SubtractionOutput* o) { SubtractRowMean(v, false, 0, 65535, o); }},
      {"polynomial in Y", [](int, int j) { return 7000 + 50 * j; },
       [](ImageView v, SubtractionOutput* o) { ASSERT_TRUE(SubtractPolynomialY(v, 1, o)); }},
      {"polynomial in X", [](int i, int) { return 100 + 3 * i * i; },
       [](ImageView v, SubtractionOutput* o) { ASSERT_TRUE(SubtractPolynomialX(v, 2, o)); }},
      {"three-point plane", [](int i, int j) { return 1000 + 10 * i + 20 * j; },
       [&corners](ImageView v, SubtractionOutput* o) { SubtractThreePointPlane(v, corners, o); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u16> pixels(nx * ny);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) pixels[j * nx + i] = static_cast<u16>(c.background(i, j));
    // The filler -7 lies outside the tolerance of 1 for each background here, so a pixel the
    // kernel skips fails the comparison.
    std::vector<i32> difference(pixels.size(), -7), background(pixels.size(), -7);
    SubtractionOutput out;
    out.difference = difference.data();
    out.background = background.data();
    c.kernel(ImageView::Whole(pixels.data(), nx, ny), &out);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        ASSERT_LE(std::abs(background[j * nx + i] - c.background(i, j)), 1) << i << "," << j;
        ASSERT_LE(std::abs(difference[j * nx + i]), 1) << i << "," << j;
      }
    EXPECT_LE(out.differenceRange.high - out.differenceRange.low, 1);
    // Each formula grows with i and j, so its extremes lie at the first and last pixel. The plane
    // spans 10 x 23 + 20 x 15 = 530, and a reported range of 529 or more passes.
    EXPECT_GE(out.backgroundRange.high - out.backgroundRange.low,
              c.background(nx - 1, ny - 1) - c.background(0, 0) - 1);
  }
}

}  // namespace
