/*
 * Checks the pixel transforms on plain arrays, without data items or a display. Each test wraps a
 * source array in an ImageView, lets a transform write into a separate destination of the right
 * size, and compares the result with an index formula or with the source after the inverse
 * transform. The rotation and drift tests first turn three picked points into factors or a
 * geometry, which the pixel routine then takes as input. Sources are pseudo-random, so that a
 * misplaced pixel is very likely to show.
 */
#include "proc/imaging/geometric_transforms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A fixed seed gives the same pixels in every run, so a failure can be repeated.
std::vector<u16> Random(int nx, int ny, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<u16> v(static_cast<size_t>(nx) * ny);
  for (auto& p : v) p = static_cast<u16>(rng() & 0xFFFF);
  return v;
}

TEST(GeometricTransforms, MirrorsAndHalfTurnsRestoreTheSourceExactly) {
  // Both sizes are odd and they differ, so a middle column and row exist, and exchanged sizes
  // would show up.
  const int nx = 37, ny = 23;
  const auto s = Random(nx, ny, 1);
  std::vector<u16> a(s.size()), b(s.size());
  MirrorPixelsX(ImageView::Whole(s.data(), nx, ny), a.data());
  MirrorPixelsX(ImageView::Whole(a.data(), nx, ny), b.data());
  EXPECT_EQ(b, s);
  MirrorPixelsY(ImageView::Whole(s.data(), nx, ny), a.data());
  EXPECT_EQ(a[0], s[(ny - 1) * nx]);
  MirrorPixelsY(ImageView::Whole(a.data(), nx, ny), b.data());
  EXPECT_EQ(b, s);
  RotatePixels180(ImageView::Whole(s.data(), nx, ny), a.data());
  EXPECT_EQ(a[0], s[s.size() - 1]);
  RotatePixels180(ImageView::Whole(a.data(), nx, ny), b.data());
  EXPECT_EQ(b, s);
}

TEST(GeometricTransforms, QuarterTurnsAndTransposition) {
  const int nx = 256, ny = 128;
  const auto s = Random(nx, ny, 2);
  std::vector<u16> r90(s.size()), r270(s.size()), t(s.size()), back(s.size());
  RotatePixels90(ImageView::Whole(s.data(), nx, ny), r90.data());  // 128 wide, 256 high
  RotatePixels270(ImageView::Whole(s.data(), nx, ny), r270.data());
  TransposePixels(ImageView::Whole(s.data(), nx, ny), t.data());
  for (int r = 0; r < nx; ++r)
    for (int c = 0; c < ny; ++c) {
      // For r = c = 0 the quarter turn reads s[255], the end of the first source row, while the
      // turn by 270 degrees reads the start of the last row.
      ASSERT_EQ(r90[r * ny + c], s[c * nx + (nx - 1 - r)]);
      ASSERT_EQ(r270[r * ny + c], s[(ny - 1 - c) * nx + r]);
      ASSERT_EQ(t[r * ny + c], s[c * nx + r]);
    }
  // A quarter turn each way, and transposing twice, give the source back.
  RotatePixels270(ImageView::Whole(r90.data(), ny, nx), back.data());
  EXPECT_EQ(back, s);
  TransposePixels(ImageView::Whole(t.data(), ny, nx), back.data());
  EXPECT_EQ(back, s);
}

TEST(GeometricTransforms, TranslationFillsWithZero) {
  const int nx = 10, ny = 12;
  const auto s = Random(nx, ny, 3);
  std::vector<u16> d(s.size());
  // A shift by (-3, 5) makes the new pixel (0, 5) read source (3, 0), so d[50] is s[3]. The top 5
  // rows and the right 3 columns have no source.
  TranslatePixels(ImageView::Whole(s.data(), nx, ny), -3, 5, d.data());
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      if (r < 5 || c >= nx - 3)
        ASSERT_EQ(d[r * nx + c], 0) << r << "," << c;
      else
        ASSERT_EQ(d[r * nx + c], s[(r - 5) * nx + c + 3]);
    }
  TranslatePixels(ImageView::Whole(s.data(), nx, ny), 20, 0, d.data());  // shifted out entirely
  for (u16 v : d) ASSERT_EQ(v, 0);
}

TEST(GeometricTransforms, RotationByZeroDegreesCopiesAllButTheLastRowAndColumn) {
  const i16 x[3] = {10, 20, 30}, y[3] = {10, 15, 20};  // 1 and 2 on one ray from 0
  EXPECT_EQ(AngleBetweenPicks(x, y), 0.0f);
  // The factors are whole numbers in which 16384 stands for 1.0.
  const auto f = RotationFactorsFor(0.0f);
  EXPECT_EQ(f.c, 16384);
  EXPECT_EQ(f.s, 0);
  const int nx = 40, ny = 30;
  const auto s = Random(nx, ny, 4);
  std::vector<u16> d(s.size());
  RotatePixelsAbout(ImageView::Whole(s.data(), nx, ny), x[0], y[0], f, d.data());
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      ASSERT_EQ(d[r * nx + c], (r == ny - 1 || c == nx - 1) ? 0 : s[r * nx + c]) << r << "," << c;
}

TEST(GeometricTransforms, RotationAngleAndQuarterTurnAboutTheCentre) {
  // Seen from point 0, point 1 lies along y and point 2 along x; this order counts as +90 degrees.
  const i16 x[3] = {0, 0, 10}, y[3] = {0, 10, 0};
  EXPECT_FLOAT_EQ(AngleBetweenPicks(x, y), 90.0f);
  const auto f = RotationFactorsFor(90.0f);
  EXPECT_EQ(f.c, 0);
  EXPECT_EQ(f.s, 16384);
  const int n = 21;
  std::vector<u16> s(n * n, 0);
  s[10 * n + 15] = 32000;  // five pixels right of the centre
  std::vector<u16> d(s.size());
  RotatePixelsAbout(ImageView::Whole(s.data(), n, n), 10, 10, f, d.data());
  // The new pixel (10, 5) reads source (10 + 5, 10): the point turned to above the centre.
  EXPECT_EQ(d[5 * n + 10], 32000);
}

TEST(GeometricTransforms, DriftCorrectionGeometry) {
  // Three corners of an axis-aligned rectangle: no shear, sizes 50 x 30.
  const i16 x[3] = {10, 60, 60}, y[3] = {20, 20, 50};
  const auto g = MeasureDrift(x, y);
  EXPECT_EQ(g.newNx, 50);
  EXPECT_EQ(g.newNy, 30);
  EXPECT_NEAR(g.cosT, 0, 1e-12);
  const int nx = 100, ny = 80;
  const auto s = Random(nx, ny, 5);
  // The destination must hold newNx * newNy pixels, so its size follows from the geometry measured
  // above.
  std::vector<u16> d(50 * 30);
  DriftCorrectPixels(ImageView::Whole(s.data(), nx, ny), g, d.data());
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 50; ++i) ASSERT_EQ(d[j * 50 + i], s[(20 + j) * nx + 10 + i]);

  const i16 lx[3] = {0, 10, 20}, ly[3] = {0, 10, 20};  // on one line
  EXPECT_EQ(MeasureDrift(lx, ly).newNy, 0);
}

TEST(GeometricTransforms, PadCentresTheImage) {
  const int nx = 100, ny = 60, n = 256;
  const auto s = Random(nx, ny, 6);
  // Prefilled with 1, so the zeros checked below must have been written by the padding itself.
  std::vector<u16> d(n * n, 1);
  PadPixels(ImageView::Whole(s.data(), nx, ny), n, d.data());
  // The margins are (256 - 100) / 2 = 78 columns and (256 - 60) / 2 = 98 rows.
  EXPECT_EQ(d[98 * n + 78], s[0]);
  EXPECT_EQ(d[(98 + 59) * n + 78 + 99], s[s.size() - 1]);
  EXPECT_EQ(d[98 * n + 77], 0);
  EXPECT_EQ(d[97 * n + 78], 0);
}

}  // namespace
