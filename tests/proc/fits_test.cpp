/*
 * Holds line, polynomial and surface fits and the parallelogram region to data whose answer is
 * known beforehand. A surface fit takes its coefficients from the sampled pixels in range, leaves
 * the unscaled difference, source minus surface, in the work array, and stretches that difference
 * over 0 to 65535 in the destination; the optional background gets the surface packed the same
 * way. Coefficients run with the x power fastest, over coordinates centred on the image and
 * divided by its size. The last test recomputes surface, difference and packing from the fit's own
 * coefficients, so it checks the evaluation and not the solving.
 */
#include "proc/imaging/fits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/image_header.h"
#include "proc/imaging/parallelogram_region.h"
#include "support/test_image.h"

namespace {

TEST(Fits, StraightLine) {
  const f32 x[] = {0, 1, 2, 3};
  const f32 y[] = {1, 3, 5, 7};
  f32 slope = 0, intercept = 0;
  FitLineX(x, y, 4, &slope, &intercept);
  EXPECT_FLOAT_EQ(slope, 2);
  EXPECT_FLOAT_EQ(intercept, 1);
  // The 9s are markers: two points are refused, and a refused line fit must leave both outputs as
  // they were.
  slope = intercept = 9;
  FitLineX(x, y, 2, &slope, &intercept);
  EXPECT_EQ(slope, 9);
  EXPECT_EQ(intercept, 9);
}

TEST(Fits, PolynomialExactAndSingular) {
  std::vector<f64> x, y;
  for (int i = 0; i < 20; ++i) {
    x.push_back(i);
    y.push_back(2 - 0.5 * i + 0.25 * i * i - 0.01 * i * i * i);
  }
  // Coefficients come back in ascending powers. The tolerance tightens with the power because x
  // reaches 19, where an error in the cubic term counts 6859 times.
  f64 c[4];
  FitPoly(x.data(), y.data(), 20, 3, c);
  EXPECT_NEAR(c[0], 2, 1e-7);
  EXPECT_NEAR(c[1], -0.5, 1e-7);
  EXPECT_NEAR(c[2], 0.25, 1e-8);
  EXPECT_NEAR(c[3], -0.01, 1e-9);

  const f64 same[] = {3, 3, 3, 3};
  // The 5s show that a singular polynomial fit clears its output, unlike the line fit, which
  // leaves it untouched.
  f64 d[3] = {5, 5, 5};
  FitPoly(same, y.data(), 4, 2, d);  // every x equal: singular
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[2], 0);
}

TEST(Fits, SurfaceSamplingStepFollowsThePixelCount) {
  // Value 1000 where rows and columns are multiples of the expected step,
  // 3000 elsewhere: a degree-0 fit returns the mean of what was sampled.
  struct Case {
    int n, step;
  };
  for (const Case c : {Case{256, 1}, Case{512, 2}, Case{1024, 4}}) {
    TestImage src(c.n, c.n), dst(c.n, c.n);
    // The test for even rows and columns matters only for step 1, where every index is a multiple
    // of the step and the image would otherwise be flat. With it, one pixel in four is 1000.
    for (int r = 0; r < c.n; ++r)
      for (int k = 0; k < c.n; ++k)
        src.pixels[static_cast<size_t>(r) * c.n + k] =
            (r % 2 == 0 && k % 2 == 0 && r % c.step == 0 && k % c.step == 0) ? 1000 : 3000;
    std::vector<f64> work(static_cast<size_t>(c.n) * c.n);
    f64 coef = 0;
    ASSERT_EQ(FitPoly2D(dst.get(), src.get(), nullptr, 0, 65535, 0, nullptr, nullptr, 0, 0, &coef,
                        work.data()),
              0);
    // Step 1 sees one 1000 for every three 3000s, so the mean is 2500. The larger steps land on
    // 1000s alone; sampling the 1024 image at step 2 instead of 4 would also give 2500 and fail.
    const f64 expected = c.step == 1 ? (1000 + 3 * 3000) / 4.0 : 1000.0;
    EXPECT_NEAR(coef, expected, 1e-9) << c.n;
  }
}

TEST(Fits, PackedQuotientsOnWholeNumbersTruncateAsDivisionDoes) {
  // Differences 0, 23 and 115 from the lowest: 23 x 65535 / 115 is 13107
  // exactly, while 23 times the rounded 65535 / 115 falls just below it.
  // Four columns run the vector loop, three the one for the rest.
  struct Case {
    int nx, ny;
    std::vector<u16> values;
  };
  // The means are 299 / 8 = 37.375 and 138 / 3 = 46, both exact in binary, so subtracting them
  // adds no rounding and the differences from the lowest stay whole.
  const Case cases[] = {{4, 2, {0, 23, 115, 0, 23, 0, 115, 23}}, {3, 1, {0, 23, 115}}};
  for (const Case& c : cases) {
    TestImage src(c.nx, c.ny), dst(c.nx, c.ny);
    src.pixels = c.values;
    // Assigning the vector may replace its storage, so the header's pixel pointer is set again.
    src->pixelData = src.pixels.data();
    std::vector<f64> work(c.values.size());
    f64 coef = 0;
    ASSERT_EQ(FitPoly2D(dst.get(), src.get(), nullptr, 0, 65535, 0, nullptr, nullptr, 0, 0, &coef,
                        work.data()),
              0);
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(dst.pixels[i], c.values[i] == 0    ? 0
                               : c.values[i] == 23 ? 13107
                                                   : 65535)
          << c.nx << " " << i;
  }
}

TEST(Fits, SurfaceOfDegreeZeroSubtractsTheMeanOfInRangePixels) {
  TestImage src(8, 8), dst(8, 8), bg(8, 8);
  for (int i = 0; i < 64; ++i) src.pixels[i] = static_cast<u16>(i < 32 ? 100 : 300);
  src.pixels[0] = 60000;  // outside [0, 1000]: not part of the fit
  std::vector<f64> work(64);
  f64 coef = 0;
  FitPoly2D(dst.get(), src.get(), bg.get(), 0, 1000, 0, nullptr, nullptr, 0, 0, &coef, work.data());
  // 31 pixels of 100 and 32 of 300 remain, a mean of about 201.59. Counting the 60000 would move
  // it far off.
  EXPECT_NEAR(coef, (31 * 100 + 32 * 300) / 63.0, 1e-9);
  EXPECT_NEAR(work[1], 100 - coef, 1e-9);
  // A pixel left out of the fit still gets its difference, and so takes part in the packing: it
  // sets the top of the scale, which squeezes the pixels of 300 down to 200 x 65535 / 59900, about
  // 218.
  EXPECT_NEAR(work[0], 60000 - coef, 1e-9);
  EXPECT_EQ(dst.pixels[0], 65535);          // the largest difference
  EXPECT_EQ(dst.pixels[1], 0);              // the smallest
  for (u16 v : bg.pixels) EXPECT_EQ(v, 0);  // a flat background packs to 0
}

TEST(Fits, SurfaceRecoversAPolynomialSurface) {
  const int nx = 96, ny = 64;
  TestImage src(nx, ny), dst(nx, ny), bg(nx, ny);
  // These must be the fit's own coordinates, from -0.5 up to just below 0.5 with integer halves,
  // or the coefficients compared below would belong to another basis.
  auto surface = [&](int c, int r) {
    const f64 x = static_cast<f64>(c - nx / 2) / nx, y = static_cast<f64>(r - ny / 2) / ny;
    return 20000 + 8000 * x - 6000 * x * x + 3000 * y + 5000 * x * y;
  };
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) src.pixels[r * nx + c] = static_cast<u16>(surface(c, r));
  // Degrees 2 in x and 1 in y give 3 x 2 coefficients, stored at ey * 3 + ex: entry 3 is y, entry
  // 4 is x * y, and entry 5 is x * x * y, which the surface lacks.
  std::vector<f64> work(nx * ny), coef(6);
  ASSERT_EQ(FitPoly2D(dst.get(), src.get(), bg.get(), 0, 65535, 0, nullptr, nullptr, 2, 1,
                      coef.data(), work.data()),
            0);
  // Rounding to integer pixels leaves residuals below one count.
  for (f64 d : work) EXPECT_LT(std::fabs(d), 1.0);
  EXPECT_NEAR(coef[0], 20000, 1);
  EXPECT_NEAR(coef[1], 8000, 2);
  EXPECT_NEAR(coef[2], -6000, 5);
  EXPECT_NEAR(coef[3], 3000, 2);
  EXPECT_NEAR(coef[4], 5000, 5);
  EXPECT_NEAR(coef[5], 0, 5);
  // The background is the surface, stretched: its corners are its extremes.
  EXPECT_EQ(bg.pixels[0] == 0 || bg.pixels[0] == 65535 || bg.pixels[nx - 1] == 65535, true);
}

TEST(Fits, SurfaceWithinARegionIgnoresWhatLiesOutside) {
  const int n = 128;
  TestImage src(n, n), dst(n, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) src.pixels[r * n + c] = static_cast<u16>(c < 64 ? 500 : 9000);
  // Display corners of the left half: (0, 0), (200, 0), (0, 511) -> pixels
  // (0, 0), (49, 0), (0, 127).
  const i16 cx[3] = {0, 200, 0}, cy[3] = {0, 0, 511};
  // Columns 0 to 49 all lie in the half of value 500, so the mean is exactly 500; a single sample
  // from column 64 or beyond would raise it.
  std::vector<f64> work(n * n);
  f64 coef = 0;
  FitPoly2D(dst.get(), src.get(), nullptr, 0, 65535, 1, cx, cy, 0, 0, &coef, work.data());
  EXPECT_NEAR(coef, 500, 1e-9);
  // The fit leaves the region it used, in pixel coordinates, in the shared PolyFitRecord.
  EXPECT_EQ(PolyFitRecord.p1.x, 49);
}

TEST(Fits, SurfaceRefusesBadArguments) {
  TestImage src(16, 16), dst(8, 8);
  // The 77s show whether the refused call with this destination wrote anything before it checked
  // the sizes.
  dst.pixels.assign(64, 77);
  std::vector<f64> work(256);
  EXPECT_EQ(FitPoly2D(dst.get(), src.get(), nullptr, 0, 65535, 0, nullptr, nullptr, 1, 1, nullptr,
                      work.data()),
            1);  // sizes differ
  TestImage dst2(16, 16);
  // Degree 20 is refused here; the null coefficient pointer is not the reason, since the singular
  // fit below runs with one too.
  EXPECT_EQ(FitPoly2D(dst2.get(), src.get(), nullptr, 0, 65535, 0, nullptr, nullptr, 20, 1, nullptr,
                      work.data()),
            1);
  EXPECT_EQ(FitPoly2D(dst2.get(), src.get(), nullptr, 0, 65535, 0, nullptr, nullptr, 1, 1, nullptr,
                      nullptr),
            1);
  EXPECT_EQ(FitPoly2D(dst2.get(), nullptr, nullptr, 0, 65535, 0, nullptr, nullptr, 1, 1, nullptr,
                      work.data()),
            1);
  EXPECT_EQ(dst.pixels[0], 77);
}

TEST(Fits, SingularSurfaceGivesZeroResult) {
  TestImage src(16, 16), dst(16, 16);
  for (auto& p : src.pixels) p = 40000;  // nothing inside [0, 100]
  dst.pixels.assign(256, 5);
  // Both outputs start out nonzero, so the zeros below prove that a fit without usable pixels
  // clears them and leaves no stale values.
  std::vector<f64> work(256, 1.0);
  FitPoly2D(dst.get(), src.get(), nullptr, 0, 100, 0, nullptr, nullptr, 1, 1, nullptr, work.data());
  for (u16 v : dst.pixels) EXPECT_EQ(v, 0);
  for (f64 v : work) EXPECT_EQ(v, 0.0);
}

TEST(ParallelogramRegion, SpansCountsAndInsideTest) {
  ParallelogramRegion r{};
  // The fourth corner follows from the other three: p1 + p2 - p0 = (20, 30). The cross product of
  // the two edges is 10 x 20 - 0 x 0 = 200.
  BuildRegion(&r, {10, 10}, {20, 10}, {10, 30});  // a 10 x 20 rectangle
  EXPECT_EQ(r.cross, 200);
  EXPECT_EQ(r.p3.x, 20);
  EXPECT_EQ(r.p3.y, 30);
  EXPECT_EQ(r.minX, 10);
  EXPECT_EQ(r.maxY, 30);
  i32 first, last;
  // A row that misses the region gives first above last, so a loop from first to last runs zero
  // times.
  GetRegionRowSpan(&r, 5, 100, &first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 0);
  GetRegionRowSpan(&r, 15, 100, &first, &last);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 20);
  GetRegionRowSpan(&r, 15, 15, &first, &last);  // clamped to the width
  EXPECT_EQ(last, 14);
  // Both ends count: rows 10 to 30 are 21 and columns 10 to 20 are 11. With a height of 20 only
  // rows 10 to 19 remain, which makes 110.
  EXPECT_EQ(CountRegionPixels(&r, 100, 100), 21 * 11);
  EXPECT_EQ(CountRegionPixels(&r, 100, 20), 10 * 11);

  EXPECT_TRUE(IsInRegion(&r, 15, 20));
  EXPECT_TRUE(IsInRegion(&r, 10, 10));
  EXPECT_TRUE(IsInRegion(&r, 20, 30));
  EXPECT_FALSE(IsInRegion(&r, 21, 20));
  EXPECT_FALSE(IsInRegion(&r, 15, 9));
  ParallelogramRegion flipped{};
  // Swapping the two edges turns the cross product to -200 over the same area, so the inside test
  // has to allow for its sign.
  BuildRegion(&flipped, {10, 10}, {10, 30}, {20, 10});  // negative cross product
  EXPECT_LT(flipped.cross, 0);
  EXPECT_TRUE(IsInRegion(&flipped, 15, 20));
  EXPECT_FALSE(IsInRegion(&flipped, 5, 20));
}

}  // namespace

namespace {

// The surface, the difference and their packing as the fit defines them,
// from its own coefficients, to hold the kernel's vector loops to.
struct SurfaceReference {
  std::vector<f64> difference;
  std::vector<u16> result, background;
};

SurfaceReference ReferenceSurface(const std::vector<u16>& src, int nx, int ny, int degX, int degY,
                                  const std::vector<f64>& coef) {
  const int powers = 2 * std::max(degX, degY) + 1;
  auto power = [&](int i, int n, int e) {
    // Integer halving puts the origin on a pixel: for n = 37 it is pixel 18, and x runs from
    // -18/37 to 18/37. Powers are built by repeated multiplication because the results are
    // compared bit for bit.
    const f64 x = static_cast<f64>(i - n / 2) / n;
    f64 v = 1.0;
    for (int k = 0; k < e && k < powers; ++k) v *= x;
    return v;
  };
  SurfaceReference ref;
  std::vector<f64> g(src.size());
  ref.difference.resize(src.size());
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      f64 sum = 0.0;
      // Each x power first gathers its y polynomial and is then multiplied in. Another grouping is
      // equal on paper but rounds differently.
      for (int ex = 0; ex <= degX; ++ex) {
        f64 q = 0.0;
        for (int ey = 0; ey <= degY; ++ey) q += coef[ey * (degX + 1) + ex] * power(r, ny, ey);
        sum += q * power(c, nx, ex);
      }
      g[r * nx + c] = sum;
      ref.difference[r * nx + c] = src[r * nx + c] - sum;
    }
  auto pack = [](const std::vector<f64>& v) {
    const f64 lo = *std::min_element(v.begin(), v.end());
    const f64 hi = *std::max_element(v.begin(), v.end());
    // A flat input keeps these zeros; without the check below it would divide zero by zero.
    std::vector<u16> out(v.size(), 0);
    if (hi > lo)
      for (size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<u16>(
            std::clamp(std::trunc((v[i] - lo) * 65535.0 / (hi - lo)), 0.0, 65535.0));
    return out;
  };
  ref.result = pack(ref.difference);
  ref.background = pack(g);
  return ref;
}

}  // namespace

TEST(Fits, SurfaceResultAndBackgroundHoldToTheirDefinition) {
  // Odd sizes leave vector remainders in every row loop.
  const int nx = 37, ny = 23;
  TestImage src(nx, ny), dst(nx, ny), bg(nx, ny);
  // The fixed seed repeats the same noise on each run. Values stay between 19120 and 25235, so the
  // cast to 16 bits loses only fractions.
  std::mt19937 rng(3);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      src.pixels[r * nx + c] = static_cast<u16>(20000 + 90 * c - 40 * r + 3 * c * r + rng() % 500);
  // The pairs include a zero degree on either axis and more powers in y than in x, which would
  // expose swapped axes in the coefficient layout.
  const int degrees[][2] = {{1, 1}, {1, 3}, {1, 0}, {2, 1}, {0, 3}};
  for (const auto& d : degrees) {
    std::vector<f64> work(nx * ny), coef((d[0] + 1) * (d[1] + 1));
    ASSERT_EQ(FitPoly2D(dst.get(), src.get(), bg.get(), 0, 65535, 0, nullptr, nullptr,
                        static_cast<i16>(d[0]), static_cast<i16>(d[1]), coef.data(), work.data()),
              0);
    const SurfaceReference ref = ReferenceSurface(src.pixels, nx, ny, d[0], d[1], coef);
    // Doubles are compared without tolerance, so a kernel change that reorders the sums or fuses a
    // multiply with an add can fail here although the surface is still right.
    EXPECT_EQ(work, ref.difference) << d[0] << " " << d[1];
    EXPECT_EQ(dst.pixels, ref.result) << d[0] << " " << d[1];
    EXPECT_EQ(bg.pixels, ref.background) << d[0] << " " << d[1];
  }
}
