/*
 * Checks line and plane resampling against values worked out by hand from the integer arithmetic.
 * Certain size pairs have their own exact formulas, while the general stretch blends two
 * neighbours with weights 127 - f and f and then shifts by 7, so it darkens slightly in each
 * direction it is applied. The mark-preserving variants are checked to pick one neighbour where a
 * blend would alter a mark.
 */
#include "base/image_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<u16> Const(size_t n, u16 v) { return std::vector<u16>(n, v); }

TEST(ImageResample, ConstantLinesThroughEveryPath) {
  // Box means and the fixed pairs keep a constant; the general stretch keeps
  // 127/128 of it (weights 127 - f and f).
  struct Case {
    i32 from, to;
    u16 expected;
  };
  // The last two pairs take the general stretch: 1000 * 127 >> 7 = 992. An equal size, as in 100
  // to 100, keeps 1000.
  const Case cases[] = {{256, 128, 1000}, {512, 256, 1000}, {512, 128, 1000}, {128, 256, 1000},
                        {256, 512, 1000}, {128, 384, 1000}, {128, 512, 1000}, {256, 384, 1000},
                        {512, 384, 1000}, {128, 400, 1000}, {256, 400, 1000}, {512, 400, 1000},
                        {300, 7, 1000},   {100, 100, 1000}, {3, 300, 992},    {100, 128, 992}};
  for (const auto& c : cases) {
    const auto in = Const(c.from, 1000);
    std::vector<u16> out(c.to, 0);
    ResampleImageData(c.from, c.to, in.data(), out.data());
    for (i32 k = 0; k < c.to; ++k)
      ASSERT_EQ(out[k], c.expected) << c.from << "->" << c.to << " at " << k;
  }
}

TEST(ImageResample, FixedPairsOnARamp) {
  std::vector<u16> in(512);
  for (int i = 0; i < 512; ++i) in[i] = static_cast<u16>(2 * i);
  std::vector<u16> out(512);
  // Odd outputs are source samples and even ones the mean of two neighbours: out[3] = in[1] = 2,
  // out[2] = (0 + 2) / 2 = 1.
  ResampleImageData(128, 256, in.data(), out.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 2);
  EXPECT_EQ(out[254], 253);
  EXPECT_EQ(out[255], 254);
  ResampleImageData(512, 128, in.data(), out.data());
  EXPECT_EQ(out[1], (8 + 10 + 12 + 14) >> 2);
  ResampleImageData(128, 384, in.data(), out.data());
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], (0 + 2) / 3);
  EXPECT_EQ(out[3], (0 + 4) / 3);
  EXPECT_EQ(out[383], 254);
  ResampleImageData(512, 400, in.data(), out.data());
  EXPECT_EQ(out[399], 1022);
  // No blending here: index 200 * 511 / 399 = 256 is taken as it is, giving 512.
  EXPECT_EQ(out[200], 2 * (200 * 511 / 399));
  ResampleImageData(128, 400, in.data(), out.data());
  EXPECT_EQ(out[1], (0 * 17 + 2 * 8) / 25);  // q = 8: i = 0, f = 8
  // The input buffer goes on after sample 127, so blending in[128] = 256 here would give 255; 254
  // shows that the line ends at its stated length.
  EXPECT_EQ(out[399], 254);
}

TEST(ImageResample, MarkPreservingLine) {
  const u16 in[2] = {9000, 100};
  u16 out[5];
  ResampleLine(2, 5, in, out);
  // The middle output lies halfway between the samples. As 100 is a mark, the right neighbour is
  // taken whole instead of a blend.
  EXPECT_EQ(std::vector<u16>(out, out + 5), (std::vector<u16>{9000, 9000, 100, 100, 100}));
  const u16 both[2] = {9000, 10000};
  ResampleLine(2, 5, both, out);
  EXPECT_EQ(out[2], (9000 * 63 + 10000 * 64) >> 7);
}

TEST(ImageResample, PlanePaths) {
  // 100 x 100 constant to 128: rows give 992, the vertical pass 984.
  auto src = Const(100 * 100, 1000);
  std::vector<u16> dst(128 * 128);
  int rows = 0;
  // The callback gets each output row once, in ascending order. Both directions stretch, so the
  // loss applies twice: 992 * 127 >> 7 = 984.
  ASSERT_TRUE(ResamplePlane(ImageView::Whole(src.data(), 100, 100), dst.data(), 128,
                            [&](i32 r, const u16*) {
                              EXPECT_EQ(r, rows);
                              ++rows;
                            }));
  EXPECT_EQ(rows, 128);
  for (u16 v : dst) ASSERT_EQ(v, 984);

  for (int from : {512, 256}) {
    auto big = Const(from * from, 777);
    std::vector<u16> small(128 * 128);
    ResamplePlane(ImageView::Whole(big.data(), from, from), small.data(), 128, nullptr);
    for (u16 v : small) ASSERT_EQ(v, 777) << from;
  }
  for (int to : {256, 512}) {
    auto little = Const(128 * 128, 777);
    std::vector<u16> large(to * to);
    ResamplePlane(ImageView::Whole(little.data(), 128, 128), large.data(), to, nullptr);
    for (u16 v : large) ASSERT_EQ(v, 777) << to;
  }

  // 256 x 128 to 256: rows copied, the 128 rows stretched to 256.
  std::vector<u16> wide(256 * 128);
  // Values reach 127 * 256 + 255 = 32767, so each pixel is distinct and fits u16.
  for (int r = 0; r < 128; ++r)
    for (int c = 0; c < 256; ++c) wide[r * 256 + c] = static_cast<u16>(r * 256 + c);
  std::vector<u16> sq(256 * 256);
  ResamplePlane(ImageView::Whole(wide.data(), 256, 128), sq.data(), 256, nullptr);
  EXPECT_EQ(sq[0], (0 * 127) >> 7);
  EXPECT_EQ(sq[255 * 256 + 5], ((127 * 256 + 5) * 127) >> 7);  // last row: f = 0
  // Row 1: p = 128 * 127 / 255 = 63, between source rows 0 and 1.
  EXPECT_EQ(sq[256 + 3], (3 * 64 + (256 + 3) * 63) >> 7);
}

TEST(ImageResample, TwoFoldEnlargementEdges) {
  std::vector<u16> s(128 * 128);
  std::mt19937 rng(2);
  for (auto& v : s) v = static_cast<u16>(rng() & 0xFFFF);
  std::vector<u16> d(256 * 256);
  ResamplePlane(ImageView::Whole(s.data(), 128, 128), d.data(), 256, nullptr);
  const u32 a = s[5 * 128 + 7], b = s[5 * 128 + 8], dd = s[6 * 128 + 7], e = s[6 * 128 + 8];
  // In the plane path even rows and columns hold the source samples and odd ones the means, the
  // opposite phase to the 128 to 256 line.
  EXPECT_EQ(d[10 * 256 + 14], a);
  EXPECT_EQ(d[10 * 256 + 15], (a + b) >> 1);
  EXPECT_EQ(d[11 * 256 + 14], (a + dd) >> 1);
  EXPECT_EQ(d[11 * 256 + 15], (a + b + dd + e) >> 2);
  const u32 last = s[5 * 128 + 127], below = s[6 * 128 + 127];
  // Column 127 has no right neighbour and repeats, so only the vertical mean remains.
  EXPECT_EQ(d[10 * 256 + 255], last);
  EXPECT_EQ(d[11 * 256 + 255], (last + below) >> 1);
  const u32 corner = s[127 * 128 + 0], nextc = s[127 * 128 + 1];
  EXPECT_EQ(d[255 * 256 + 1], (corner + nextc + corner + nextc) >> 2);  // last row repeats
}

TEST(ImageResample, MarkPreservingPlaneNeverBlendsMarks) {
  std::vector<u16> s(10 * 10, 30000);
  s[5 * 10 + 5] = 4 * 256;  // a mark
  std::vector<u16> d(37 * 37);
  ASSERT_TRUE(ResamplePlaneRC(ImageView::Whole(s.data(), 10, 10), d.data(), 37, nullptr));
  // Unmarked pixels lose 1/128 per direction, 30000 to 29765 to 29532, hence the bound of 29000.
  for (u16 v : d) ASSERT_TRUE(v == 1024 || v > 29000) << v;
  // The mark must also survive, not just stay unblended.
  EXPECT_NE(std::count(d.begin(), d.end(), u16{1024}), 0);
}

}  // namespace
