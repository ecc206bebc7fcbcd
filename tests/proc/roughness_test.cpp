// The roughness, surface and histogram kernels and the line sampling, on
// known profiles and planes.
#include "proc/imaging/roughness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "proc/imaging/profile_line.h"

namespace {

std::vector<f32> Positions(i32 n) {
  std::vector<f32> x(n);
  for (i32 i = 0; i < n; ++i) x[i] = static_cast<f32>(i);
  return x;
}

TEST(ProfileRoughness, ConstantProfileIsAllZero) {
  const std::vector<f32> x = Positions(50), z(50, 3.5f);
  const ProfileRoughness r = CalcProfileRoughness(x.data(), z.data(), 50, 0, 0);
  EXPECT_EQ(r.ra, 0);
  EXPECT_EQ(r.rq, 0);
  EXPECT_EQ(r.rz, 0);
  EXPECT_EQ(r.rzjis, 0);
  EXPECT_FLOAT_EQ(r.length, 49);
  EXPECT_FLOAT_EQ(r.above, 3.5f * 49);
  const ProfileRoughness none = CalcProfileRoughness(x.data(), z.data(), 0, 0, 0);
  EXPECT_EQ(none.ra, 0);
}

TEST(ProfileRoughness, FiguresOfASquareWave) {
  // Ten periods of +1 / -1, four samples each: every top is a plateau.
  std::vector<f32> z;
  for (i32 p = 0; p < 10; ++p) z.insert(z.end(), {1, 1, -1, -1});
  const std::vector<f32> x = Positions(static_cast<i32>(z.size()));
  const ProfileRoughness r = CalcProfileRoughness(x.data(), z.data(), 40, 0, 0);
  EXPECT_FLOAT_EQ(r.ra, 1);
  EXPECT_FLOAT_EQ(r.rq, 1);
  EXPECT_FLOAT_EQ(r.rz, 2);
  // Five equal peaks and valleys, each plateau once: (5 + 5) / 5.
  EXPECT_FLOAT_EQ(r.rzjis, 2);
}

TEST(ProfileRoughness, FewerThanFivePeaksInEveryWindowGivesNoTenPointHeight) {
  std::vector<f32> z(60);
  for (i32 i = 0; i < 60; ++i) z[i] = std::sin(static_cast<f32>(i) * 6.2831853f / 30);
  const std::vector<f32> x = Positions(60);
  EXPECT_EQ(CalcProfileRoughness(x.data(), z.data(), 60, 0, 0).rzjis, 0);
}

TEST(AreaRoughness, FiguresInRawUnits) {
  const std::vector<u16> p = {10, 20, 30, 40};
  const AreaRoughnessRaw r = AreaRoughnessPixels(ImageView::Whole(p.data(), 2, 2), false);
  EXPECT_DOUBLE_EQ(r.mean, 25);
  EXPECT_DOUBLE_EQ(r.sd, std::sqrt(500.0 / 3));
  EXPECT_DOUBLE_EQ(r.ra, 10);
  EXPECT_EQ(r.min, 10);
  EXPECT_EQ(r.max, 40);
  // A single pixel has no spread (no division by N - 1 = 0).
  const AreaRoughnessRaw one =
      AreaRoughnessPixels(ImageView::Whole(p.data(), 2, 2).WithRect({1, 1, 1, 1}), false);
  EXPECT_DOUBLE_EQ(one.mean, 40);
  EXPECT_DOUBLE_EQ(one.sd, 0);
}

TEST(AreaRoughness, TenPointHeightOfSeparatePeaks) {
  // 64 x 64 at 1000 with five peaks of 2000 and five pits of 0, far apart
  // (the window is 64 / 32 = 2 pixels).
  const i32 n = 64;
  std::vector<u16> p(n * n, 1000);
  for (i32 k = 0; k < 5; ++k) {
    p[(5 + 10 * k) * n + 5] = 2000;
    p[(5 + 10 * k) * n + 40] = 0;
  }
  std::vector<i32> seen;
  const AreaRoughnessRaw r = AreaRoughnessPixels(ImageView::Whole(p.data(), n, n), true,
                                                 [&](i32 pc) { seen.push_back(pc); });
  const i32 m = static_cast<i32>(r.mean);
  EXPECT_DOUBLE_EQ(r.rzjis, (std::abs(5 * (2000 - m)) + std::abs(5 * (0 - m))) / 5.0);
  EXPECT_EQ(r.peaks[0].x, (5 << 8) / n);
  EXPECT_EQ(r.peaks[0].y, (5 << 8) / n);
  EXPECT_EQ(r.peaks[5].x, (40 << 8) / n);
  ASSERT_EQ(seen.size(), 2u * n);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen[n], 50);
}

TEST(SurfaceArea, FlatAndTiltedPlanes) {
  std::vector<f64> height(65536);
  for (i32 v = 0; v < 65536; ++v) height[v] = v * 0.001;
  const i32 n = 16;
  std::vector<u16> flat(n * n, 500);
  const f64 dx = 2.0, dy = 3.0;
  EXPECT_NEAR(SurfaceAreaPixels(ImageView::Whole(flat.data(), n, n), dx, dy, height.data()),
              (n - 1) * dx * (n - 1) * dy, 1e-9);
  // z = 0.004 per column: each cell tilts by slope 0.002 along x.
  std::vector<u16> tilted(n * n);
  for (i32 i = 0; i < n * n; ++i) tilted[i] = static_cast<u16>(4 * (i % n));
  const f64 slope = 0.004 / dx;
  EXPECT_NEAR(SurfaceAreaPixels(ImageView::Whole(tilted.data(), n, n), dx, dy, height.data()),
              (n - 1) * dx * (n - 1) * dy * std::sqrt(1 + slope * slope), 1e-9);
}

TEST(HistogramBearing, ExclusiveUpperBoundsAndEmptyRectangles) {
  const std::vector<u16> p = {0, 65535, 65535, 0};
  std::vector<f32> h(4), b(4);
  HistogramBearingPixels(ImageView::Whole(p.data(), 2, 2), 0, 0, 1, 1, h.data(), b.data(), 4);
  EXPECT_EQ(h, (std::vector<f32>{1, 0, 0, 0}));
  EXPECT_EQ(b, (std::vector<f32>{1, 0, 0, 0}));
  HistogramBearingPixels(ImageView::Whole(p.data(), 2, 2), 9, 9, -4, -4, h.data(), b.data(), 4);
  EXPECT_EQ(h, (std::vector<f32>{2, 0, 0, 2}));
  EXPECT_EQ(b, (std::vector<f32>{1, 0.5f, 0.5f, 0.5f}));
  // A column of no width counts nothing and divides by nothing.
  HistogramBearingPixels(ImageView::Whole(p.data(), 2, 2), 1, 0, 1, 2, h.data(), b.data(), 4);
  EXPECT_EQ(b, (std::vector<f32>(4, 0)));
}

TEST(ProfileLine, ShortLinesAreSampledAlongThemselves) {
  // Values rise by 10 per column.
  const i32 n = 32;
  std::vector<u16> p(n * n);
  for (i32 i = 0; i < n * n; ++i) p[i] = static_cast<u16>(10 * (i % n));
  const LineSamples s = SampleProfileLine(ImageView::Whole(p.data(), n, n), 2, 4, 7, 4, 1);
  ASSERT_EQ(s.z.size(), 10u);
  EXPECT_FLOAT_EQ(s.z.front(), 20);
  EXPECT_FLOAT_EQ(s.z.back(), 70);
  std::vector<f32> out(512);
  ResampleProfile(s.z, out.data(), 512);
  EXPECT_FLOAT_EQ(out[0], 20);
  EXPECT_FLOAT_EQ(out[511], 70);
  // A width of 5 averages the rows 2..6 across a horizontal line; a line at
  // the top edge averages only the rows inside.
  std::vector<u16> rows(n * n);
  for (i32 i = 0; i < n * n; ++i) rows[i] = static_cast<u16>(100 * (i / n));
  const LineSamples wide = SampleProfileLine(ImageView::Whole(rows.data(), n, n), 0, 4, 20, 4, 5);
  EXPECT_FLOAT_EQ(wide.z[3], 400);
  const LineSamples edge = SampleProfileLine(ImageView::Whole(rows.data(), n, n), 0, 0, 20, 0, 5);
  EXPECT_FLOAT_EQ(edge.z[3], 100);
  EXPECT_EQ(edge.z.size(), 20u);
}

}  // namespace
