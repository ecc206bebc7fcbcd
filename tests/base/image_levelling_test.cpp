#include "base/image_levelling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "base/image_header.h"
#include "base/levelling_kernels.h"
#include "support/test_image.h"

namespace {

// Work values of an nx x ny plane with the rectangle a fit samples.
PlaneView<const i32> FitArea(const std::vector<i32>& work, int nx, int ny, ImageRect rect) {
  return PlaneView<const i32>::Whole(work.data(), nx, ny).WithRect(rect);
}

TEST(ImageLevelling, FitLineFRemovesTheLineAndRefusesShortInput) {
  std::vector<f32> v = {5, 7, 9, 11, 13};
  FitLineF(v.data(), v.data(), 5);  // in place
  for (f32 x : v) EXPECT_NEAR(x, 0.0f, 1e-5);

  std::vector<f32> in = {1, 4, 2, 8, 3, 0}, out(6);
  FitLineF(in.data(), out.data(), 6);
  f64 s = 0, t = 0;
  for (int i = 0; i < 6; ++i) {
    s += out[i];
    t += i * out[i];
  }
  EXPECT_NEAR(s, 0, 1e-5);  // residuals orthogonal to 1 and i
  EXPECT_NEAR(t, 0, 1e-5);

  f32 two[2] = {1, 2}, dest[2] = {9, 9};
  FitLineF(two, dest, 2);
  FitLineF(nullptr, dest, 5);
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(dest[1], 9);
}

TEST(ImageLevelling, MinMaxOfRowsRectanglesAndWholeImages) {
  TestImage im(4, 3);
  for (int i = 0; i < 12; ++i) im.pixels[i] = static_cast<u16>(100 + i * 10);
  u16 lo = 0, hi = 0;
  EXPECT_EQ(ImageMinMax(im.get(), nullptr, &lo, &hi), 1);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 210);
  const ImageRect r{1, 1, 2, 2};
  ImageMinMax(im.get(), &r, &lo, &hi);
  EXPECT_EQ(lo, 150);
  EXPECT_EQ(hi, 200);
  ImageMinMax(im.get(), 1, 1, &lo, &hi);  // whole row 1
  EXPECT_EQ(lo, 140);
  EXPECT_EQ(hi, 170);
  const ImageRect outside{10, 10, 20, 20};
  lo = hi = 7;
  EXPECT_EQ(ImageMinMax(im.get(), &outside, &lo, &hi), 0);
  EXPECT_EQ(lo, 7);
  ViewMinMax(ImageView::Whole(im.pixels.data(), 4, 3).WithRect({0, 1, 3, 1}), &lo, nullptr);
  EXPECT_EQ(lo, 140);
}

TEST(ImageLevelling, PlaneFitSamplingGrid) {
  // Each rectangle puts a spike where the grid of its size does not sample:
  // the fit of the otherwise flat data then sees none of it.
  struct Case {
    int size;
    int spikeColumn;  // not on the grid
    int gridColumn;   // on the grid
  };
  const Case cases[] = {{3, 99, 1}, {100, 99, 63}, {300, 1, 4}};
  for (const auto& c : cases) {
    const int n = c.size + 2;
    std::vector<i32> work(n * n, 500);
    f64 coef[3] = {-1, -1, -1};
    if (c.spikeColumn < n) {
      for (int r = 0; r < n; ++r) work[r * n + c.spikeColumn] = 90000;
      FitPlaneData(FitArea(work, n, n, {0, 0, c.size - 1, c.size - 1}), coef);
      EXPECT_NEAR(coef[0], 500, 1e-9) << c.size;
      EXPECT_NEAR(coef[1], 0, 1e-9) << c.size;
      for (int r = 0; r < n; ++r) work[r * n + c.spikeColumn] = 500;
    }
    for (int r = 0; r < n; ++r) work[r * n + c.gridColumn] = 90000;
    FitPlaneData(FitArea(work, n, n, {0, 0, c.size - 1, c.size - 1}), coef);
    EXPECT_GT(std::fabs(coef[1]), 1e-6) << c.size;  // the sampled spike tilts the plane
  }
}

TEST(ImageLevelling, PlaneFitLeavesCoefficientsWhenItCannotSample) {
  std::vector<i32> work(100 * 100, 1);
  f64 coef[3] = {7, 8, 9};
  FitPlaneData(FitArea(work, 100, 100, {5, 5, 5, 50}), coef);  // zero width
  EXPECT_EQ(coef[0], 7);
  FitPlaneData(FitArea(work, 50, 50, {0, 0, 99, 99}), coef);  // grid leaves a 50 x 50 image
  EXPECT_EQ(coef[0], 7);
  FitPlaneData(FitArea(work, 100, 100, {40, 60, 10, 20}), coef);  // reversed corners are fine
  EXPECT_NEAR(coef[0], 1, 1e-9);
}

TEST(ImageLevelling, SubtractingTheFittedPlaneOfAPlaneLeavesZero) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<f64> u(-40, 40);
  for (int trial = 0; trial < 5; ++trial) {
    const int nx = 64 + trial * 37, ny = 50 + trial * 51;
    const f64 p = 30000, q = u(rng), r = u(rng);
    TestImage im(nx, ny);
    std::vector<i32> work(static_cast<size_t>(nx) * ny);
    // Integer steps so that the plane is exact in the work data.
    const i32 qi = static_cast<i32>(q), ri = static_cast<i32>(r);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        work[static_cast<size_t>(y) * nx + x] = static_cast<i32>(p) + qi * x + ri * y;
    f64 coef[3];
    i32 lo = 0, hi = 0;
    EXPECT_EQ(SubtractPlane(1, work.data(), im.get(), &lo, &hi, 0, 0, static_cast<i16>(nx - 1),
                            static_cast<i16>(ny - 1), coef),
              1);
    EXPECT_NEAR(coef[1], -qi, 1e-9);
    EXPECT_NEAR(coef[2], -ri, 1e-9);
    EXPECT_LE(hi - lo, 1) << trial;  // truncation of p may differ by one
    for (size_t i = 0; i < work.size(); ++i) ASSERT_LE(std::abs(work[i] - lo), 1);
  }
}

TEST(ImageLevelling, PlaneRangeOfTheWholePlaneOrOfTheFitRectangle) {
  // No tilt to remove: the range is that of the values the choice covers.
  std::vector<i32> work = {-10, 0, 10, 20, 30, 40, 50, 60};
  const f64 none[3] = {0, 0, 0};
  const WorkPlane plane = WorkPlane::Whole(work.data(), 4, 2).WithRect({1, 0, 2, 1});
  const WorkRange whole = SubtractPlaneData(plane, none, PlaneRangeOver::kWholePlane);
  EXPECT_EQ(whole.low, -10);
  EXPECT_EQ(whole.high, 60);
  const WorkRange fitted = SubtractPlaneData(plane, none, PlaneRangeOver::kFitRectangle);
  EXPECT_EQ(fitted.low, 0);
  EXPECT_EQ(fitted.high, 50);
}

TEST(ImageLevelling, SubtractPlaneWithoutFitRescalesOnly) {
  TestImage im(4, 2);
  std::vector<i32> work = {-10, 0, 10, 20, 30, 40, 50, 60};
  f64 coef[3] = {1, 2, 3};
  i32 lo, hi;
  SubtractPlane(0, work.data(), im.get(), &lo, &hi, 0, 0, 3, 1, coef);
  EXPECT_EQ(coef[1], 0.0);
  EXPECT_EQ(lo, -10);
  EXPECT_EQ(hi, 60);
  EXPECT_EQ(im.pixels[0], 0);
  EXPECT_EQ(im.pixels[7], 65535);
}

TEST(ImageLevelling, RescaleRowsFactorAndInPlacePacking) {
  TestImage im(3, 2);
  std::vector<i32> work = {0, 50, 100, 25, 75, 200};
  im->reserved106 = 0;
  RescaleRows(work.data(), im.get(), 0, 100, 3, 2, 3);
  // The single-precision scale puts the top of the range a hair below 65535.
  EXPECT_EQ(im.pixels, (std::vector<u16>{0, 32767, 65534, 16383, 49151, 65535}));
  EXPECT_FLOAT_EQ(im->reserved106, 1.0f / (65535.0f / 100.0f));
  RescaleRows(work.data(), im.get(), 5, 5, 3, 2, 3);
  EXPECT_EQ(im.pixels, std::vector<u16>(6, 0));
  EXPECT_EQ(im->reserved106, 0.0f);

  // Work data and pixels in one block: 4-byte values packed from the front.
  std::vector<i32> block = {0, 10, 20, 30, 40, 50};
  TestImage shared(3, 2);
  shared->pixelData = reinterpret_cast<u16*>(block.data());
  RescaleRows(block.data(), shared.get(), 0, 50, 3, 2, 3);
  const u16* packed = reinterpret_cast<const u16*>(block.data());
  EXPECT_EQ(packed[0], 0);
  EXPECT_EQ(packed[1], 13107);
  EXPECT_EQ(packed[4], 52428);
  EXPECT_GE(packed[5], 65534);
}

TEST(ImageLevelling, ZRangeFromDataAndCalibrationCorrection) {
  TestImage src(10, 10), dst(10, 10);
  src->scanParamsValid = 1;
  src->source = 2;
  src->dataAtRaw0 = -5;
  src->dataAtRaw65535 = 5;
  SetZRangeFromData(dst.get(), src.get(), 0, 65535);
  EXPECT_FLOAT_EQ(dst->dataAtRaw0, -5);
  EXPECT_FLOAT_EQ(dst->dataAtRaw65535, 5);
  src->source = 1;  // topography starts at zero
  SetZRangeFromData(dst.get(), src.get(), 13107, 65535);
  EXPECT_FLOAT_EQ(dst->dataAtRaw0, 0);
  EXPECT_NEAR(dst->dataAtRaw65535, 8, 1e-5);
  src->source = 3;  // logarithmic current: 1 to 100 over the raw range
  src->dataAtRaw0 = 1;
  src->dataAtRaw65535 = 100;
  SetZRangeFromData(dst.get(), src.get(), 32767, 65535);
  EXPECT_NEAR(dst->dataAtRaw0, 10, 1e-3);
  EXPECT_NEAR(dst->dataAtRaw65535, 100, 1e-3);
  SetZRangeFromData(nullptr, src.get(), 0, 1);

  TestImage im(100, 50);
  im->scanParamsValid = 1;
  im->source = 1;
  im->scanSizeX = 100;
  im->scanSizeY = 50;
  im->dataAtRaw0 = 0;
  im->dataAtRaw65535 = 10;
  const f64 coef[3] = {0, 0, 65535.0 * 2 / 50 / 10};  // rise along Y: 50 * c2 / 65535 * 10 = 2
  CorrectXYCalibration(im.get(), coef);
  EXPECT_FLOAT_EQ(im->scanSizeX, 100);  // no X tilt: fx = 1
  EXPECT_NEAR(im->scanSizeY, std::hypot(50.0, 2.0), 1e-4);
  EXPECT_NEAR(im->dataAtRaw65535, 10 * 50 / std::hypot(50.0, 2.0), 1e-5);
  im->source = 2;  // not topography: nothing changes
  CorrectXYCalibration(im.get(), coef);
  EXPECT_NEAR(im->scanSizeY, std::hypot(50.0, 2.0), 1e-4);
}

}  // namespace

namespace {

TEST(ImageLevelling, NormaliseRangeStretchesAndClearsFlatImages) {
  TestImage src(4, 2), dst(4, 2);
  src->scanParamsValid = 1;
  src->source = 2;
  src->dataAtRaw0 = 0;
  src->dataAtRaw65535 = 65535;
  src.pixels = {100, 200, 300, 400, 500, 600, 700, 1100};
  src->pixelData = src.pixels.data();
  u16 lo = 0, hi = 0;
  EXPECT_EQ(NormaliseRange(dst.get(), src.get(), 0, &lo, &hi), 1);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 1100);
  EXPECT_EQ(dst.pixels[0], 0);
  EXPECT_EQ(dst.pixels[1], 6553);
  EXPECT_EQ(dst.pixels[7], 65535);
  EXPECT_NEAR(dst->dataAtRaw0, 100, 1e-3);
  EXPECT_NEAR(dst->dataAtRaw65535, 1100, 1e-3);

  src.pixels.assign(8, 4242);
  EXPECT_EQ(NormaliseRange(dst.get(), src.get(), 1, nullptr, nullptr), 1);
  for (u16 v : dst.pixels) EXPECT_EQ(v, 0);
  EXPECT_NEAR(dst->dataAtRaw0, 4242, 1e-3);  // both ends from the single value
  EXPECT_NEAR(dst->dataAtRaw65535, 4242, 1e-3);

  TestImage other(3, 3);
  EXPECT_EQ(NormaliseRange(other.get(), src.get(), 0, nullptr, nullptr), 0);
}

}  // namespace

namespace {

// The plane subtraction and the packing, value by value as they are
// defined, to hold the kernels' vector loops to.
i32 SubtractedValue(i32 v, int c, int r, const f64 coef[3]) {
  return TruncateToI32(v + c * coef[1] + r * coef[2]);
}

u16 PackedValue(i32 v, i32 low, i32 high) {
  const f32 scale = high != low ? 65535.0f / static_cast<f32>(static_cast<i64>(high) - low) : 0.0f;
  const f32 p = static_cast<f32>(static_cast<i64>(v) - low) * scale;
  return static_cast<u16>(std::clamp(p, 0.0f, 65535.0f));
}

}  // namespace

TEST(ImageLevelling, PlaneSubtractionAndPackingHoldToTheirDefinitionOnEveryPath) {
  // Odd sizes leave vector remainders; rows near the 32-bit limits take the
  // saturating path, the others the fast one.
  const int nx = 37, ny = 9;
  std::mt19937 rng(5);
  std::uniform_int_distribution<i32> any(-70000, 70000);
  std::vector<i32> original(nx * ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      i32 v = any(rng);
      if (r == 2) v = std::numeric_limits<i32>::max() - 100 + c;
      if (r == 5) v = std::numeric_limits<i32>::min() + 100 - c;
      original[r * nx + c] = v;
    }
  const f64 cases[][3] = {{0, 13.7, -4.25}, {0, -1e9, 3e8}, {0, 0.5, NAN}};
  for (const auto& coef : cases) {
    std::vector<i32> work = original;
    const WorkRange range =
        SubtractPlaneData(WorkPlane::Whole(work.data(), nx, ny), coef, PlaneRangeOver::kWholePlane);
    i32 low = std::numeric_limits<i32>::max(), high = std::numeric_limits<i32>::min();
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) {
        const i32 want = SubtractedValue(original[r * nx + c], c, r, coef);
        ASSERT_EQ(work[r * nx + c], want) << "column " << c << " row " << r << " c1 " << coef[1];
        low = std::min(low, want);
        high = std::max(high, want);
      }
    EXPECT_EQ(range.low, low);
    EXPECT_EQ(range.high, high);
  }

  // Packing a range narrower than the values (both ends saturate), rows
  // longer than the values packed, apart and in the work values' memory.
  const int rowLength = 300, rows = 3, perRow = 290;
  std::vector<i32> values(rowLength * rows);
  for (i32& v : values) v = any(rng);
  const i32 low = -50000, high = 60000;
  std::vector<u16> apart(values.size(), 7);
  PackWorkRows(values.data(), apart.data(), low, high, rowLength, rows, perRow);
  std::vector<i32> block = values;
  PackWorkRows(block.data(), reinterpret_cast<u16*>(block.data()), low, high, rowLength, rows,
               perRow);
  const u16* inPlace = reinterpret_cast<const u16*>(block.data());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < rowLength; ++c) {
      const int k = r * rowLength + c;
      if (c >= perRow) {
        EXPECT_EQ(apart[k], 7);  // beyond the values of a row: untouched
        continue;
      }
      ASSERT_EQ(apart[k], PackedValue(values[k], low, high)) << k;
      ASSERT_EQ(inPlace[k], apart[k]) << k;
    }
}
