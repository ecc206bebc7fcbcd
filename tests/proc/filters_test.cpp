// The neighbourhood filters through proclib's exports, each checked against
// a plain reference of its definition (sorting for the medians, a direct
// sum for the convolutions) on random images of many shapes, and the kernel
// exchange of the filter dialog.
#include "proc/imaging/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image_ops_test_support.h"
#include "proc/imaging/filter_kernels.h"
#include "proc/interface/settings_blocks.h"
#include "vorlan/proclib_filters.h"

namespace {

// The medians as defined: copies at the border, else the sorted middle.
std::vector<u16> ReferenceMedian(const std::vector<u16>& s, int nx, int ny, bool nine) {
  // Starting from a copy leaves the one-pixel border as it was. The loops below visit only 1 to
  // n-2 in each direction, so an image with a side below 3 comes back whole, for example 2x2.
  std::vector<u16> out = s;
  for (int y = 1; y < ny - 1; ++y)
    for (int x = 1; x < nx - 1; ++x) {
      std::vector<u16> v;
      // The five-point footprint keeps offsets with dx or dy equal to 0, a plus shape. Both
      // footprints have an odd count, so v.size() / 2 is the true middle: index 2 of 5, or 4 of 9.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (nine || dx == 0 || dy == 0) v.push_back(s[(y + dy) * nx + x + dx]);
      std::sort(v.begin(), v.end());
      out[y * nx + x] = v[v.size() / 2];
    }
  return out;
}

// The convolution as defined: the border copied (0 for a kernel of sum 0),
// inside the sum over the block divided by the kernel sum, truncated toward
// zero, limited to 0..65535.
std::vector<u16> ReferenceConvolution(const std::vector<u16>& s, int nx, int ny, const i8* k,
                                      int size) {
  // The border is 1 pixel wide for a 3x3 kernel and 2 for a 5x5. On a 4x9 image with a 5x5 kernel
  // every column is border, so the summing part is never reached.
  const int b = size / 2;
  int sum = 0;
  for (int i = 0; i < size * size; ++i) sum += k[i];
  std::vector<u16> out(s.size());
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if (y < b || y >= ny - b || x < b || x >= nx - b) {
        out[y * nx + x] = sum == 0 ? 0 : s[y * nx + x];
        continue;
      }
      // The kernel is not flipped: its first row weights image row y - b, which matters for the
      // asymmetric kernels.
      std::int64_t acc = 0;
      for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
          acc += std::int64_t(k[r * size + c]) * s[(y + r - b) * nx + x + c - b];
      // A negative kernel sum turns the sign of the quotient: acc 100 with sum -2 gives -50, which
      // the limit makes 0, while acc -100 gives 50. With a sum of 0 the raw total is kept.
      const std::int64_t q = acc / (sum == 0 ? 1 : sum);
      out[y * nx + x] = u16(std::clamp<std::int64_t>(q, 0, 65535));
    }
  return out;
}

struct Shape {
  int nx, ny;
};
// The small shapes leave a 3x3 or 5x5 kernel no inner pixel at all, or exactly one when the image
// has the kernel's own size. The larger ones mix odd and even sides.
constexpr Shape kShapes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2},   {3, 3},   {4, 9},
                             {5, 5}, {6, 5}, {9, 4}, {37, 23}, {64, 64}, {129, 31}};

// The settings are reset on both sides of each test, inside the base fixture's own set-up and
// tear-down. Tests here overwrite user kernels, while the exchange test expects to find the
// identity in them.
class FiltersTest : public ImageOpsTest {
 protected:
  void SetUp() override {
    ImageOpsTest::SetUp();
    ProcSettings.Reset();
  }
  void TearDown() override {
    ProcSettings.Reset();
    ImageOpsTest::TearDown();
  }
};

TEST_F(FiltersTest, MediansEqualTheSortedMiddleOfTheirFootprints) {
  unsigned seed = 1;
  for (const Shape& s : kShapes)
    for (u32 limit : {65536u, 4u}) {  // few values: many ties
      const std::vector<u16> in = Random(s.nx, s.ny, seed++, limit);
      ImageHeaderType* src = Source(s.nx, s.ny, in);
      dl_ImageMedianFilter5();
      ImageHeaderType* five = GetCurrentData();
      ASSERT_NE(five, src);
      EXPECT_EQ(Pixels(five), ReferenceMedian(in, s.nx, s.ny, false)) << s.nx << "x" << s.ny;
      EXPECT_EQ(LastCode(five), kCodeMedian5);
      // The filter has made its result the current item, so the source is selected again;
      // otherwise the nine-point median would run on the five-point result.
      SetCurrentData(src);
      dl_ImageMedianFilter9();
      EXPECT_EQ(Pixels(GetCurrentData()), ReferenceMedian(in, s.nx, s.ny, true))
          << s.nx << "x" << s.ny;
      EXPECT_EQ(LastCode(GetCurrentData()), kCodeMedian9);
      EXPECT_EQ(Pixels(src), in);
    }
  // Each shape runs once per value limit, which makes 2 x 12 = 24 log lines for each filter.
  EXPECT_EQ(Logged("Apply 5 point median filter to 'scan 7'"), 2 * std::size(kShapes));
  EXPECT_EQ(Logged("Apply 9 point median filter to 'scan 7'"), 2 * std::size(kShapes));
}

TEST_F(FiltersTest, SpikeAndLineThroughTheMedians) {
  std::vector<u16> in(9 * 9, 100);
  in[4 * 9 + 4] = 60000;                              // an isolated spike
  for (int x = 0; x < 9; ++x) in[7 * 9 + x] = 50000;  // a one-pixel line (row 7)
  Source(9, 9, in);
  EXPECT_EQ(MedianFilter5(), 1);
  EXPECT_EQ(GetCurrentData()->pixelData[4 * 9 + 4], 100);
  EXPECT_EQ(GetCurrentData()->pixelData[7 * 9 + 4], 50000) << "3 of 5 points lie on the line";
  // The source is reached through the prev link of the result, so this also relies on the result
  // standing directly after its source in the list.
  SetCurrentData(GetCurrentData()->prev);
  EXPECT_EQ(MedianFilter9(), 1);
  EXPECT_EQ(GetCurrentData()->pixelData[7 * 9 + 4], 100) << "3 of 9 points lie on the line";
}

TEST_F(FiltersTest, EveryKernelKindEqualsTheDirectSum) {
  unsigned seed = 11;
  for (const Shape& s : kShapes) {
    const std::vector<u16> in = Random(s.nx, s.ny, seed++);
    ImageHeaderType* src = Source(s.nx, s.ny, in);
    for (u16 kind = 1; kind <= 7; ++kind) {
      SetCurrentData(src);
      dl_Convolve3x3(kind);
      // Kinds 1 to 5 index the built-in tables from 0, and kinds 6 and 7 are the user slots 0 and
      // 1.
      const i8* k = kind <= 5 ? kKernels3x3[kind - 1] : UserKernels.k3x3[kind - 6];
      EXPECT_EQ(Pixels(GetCurrentData()), ReferenceConvolution(in, s.nx, s.ny, k, 3))
          << "3x3 kind " << kind << " on " << s.nx << "x" << s.ny;
      // The history codes do not overlap: 3x3 gives 1 to 5 and 73 to 74, 5x5 gives 6 to 10 and 75
      // to 76, and the edge kernels give 11 to 15.
      EXPECT_EQ(LastCode(GetCurrentData()), kind <= 5 ? kind : 73 + kind - 6);
      SetCurrentData(src);
      dl_Convolve5x5(kind);
      const i8* k5 = kind <= 5 ? kKernels5x5[kind - 1] : UserKernels.k5x5[kind - 6];
      EXPECT_EQ(Pixels(GetCurrentData()), ReferenceConvolution(in, s.nx, s.ny, k5, 5))
          << "5x5 kind " << kind << " on " << s.nx << "x" << s.ny;
      EXPECT_EQ(LastCode(GetCurrentData()), kind <= 5 ? 5 + kind : 75 + kind - 6);
    }
    for (u16 kind = 1; kind <= 5; ++kind) {
      SetCurrentData(src);
      dl_EdgeEnhance3x3(kind);
      EXPECT_EQ(Pixels(GetCurrentData()),
                ReferenceConvolution(in, s.nx, s.ny, kEdgeKernels3x3[kind - 1], 3))
          << "edge kind " << kind;
      EXPECT_EQ(LastCode(GetCurrentData()), 10 + kind);
    }
    EraseAllItems();
  }
  EXPECT_EQ(Logged("Apply low pass 3x3 to 'scan 7'"), std::size(kShapes));
  EXPECT_EQ(Logged("Apply 5x5 filter User 2 to 'scan 7'"), std::size(kShapes));
  EXPECT_EQ(Logged("Apply Diagonal (\\) edge enhance to 'scan 7'"), std::size(kShapes));
}

// User kernels of any shape: products of two vectors (the fast two-pass
// path), sums of 0 and negative sums, against the direct sum.
TEST_F(FiltersTest, UserKernelsSeparableOrNotEqualTheDirectSum) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> entry(-9, 9);
  const std::vector<u16> in = Random(45, 33, 3);
  ImageHeaderType* src = Source(45, 33, in);
  for (int trial = 0; trial < 60; ++trial) {
    std::int16_t k3[9], k5[25];
    int col[5], row[5];
    // Dividing by 3 truncates to -3..3, so a product of two entries stays within -9..9, and zeros
    // are frequent because -2..2 all become 0.
    for (int i = 0; i < 5; ++i) col[i] = entry(rng) / 3, row[i] = entry(rng) / 3;
    const bool product = trial % 2 == 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        k3[r * 3 + c] = std::int16_t(product ? col[r] * row[c] : entry(rng));
    // The factor 12 spreads the entries over -108..108, which still fits the signed byte a kernel
    // entry is stored in.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c)
        k5[r * 5 + c] = std::int16_t(product ? col[r] * row[c] : entry(rng) * 12);
    if (trial == 1) std::fill(std::begin(k3), std::end(k3), 0);  // all zero
    dl_Set3x3KernelParam(6, k3);
    dl_Set5x5KernelParam(7, k5);
    SetCurrentData(src);
    dl_Convolve3x3(6);
    // The reference reads the stored kernel, not k3, so it uses the values the filter itself works
    // with.
    EXPECT_EQ(Pixels(GetCurrentData()), ReferenceConvolution(in, 45, 33, UserKernels.k3x3[0], 3))
        << "trial " << trial;
    SetCurrentData(src);
    dl_Convolve5x5(7);
    EXPECT_EQ(Pixels(GetCurrentData()), ReferenceConvolution(in, 45, 33, UserKernels.k5x5[1], 5))
        << "trial " << trial;
    EraseAllItems();
    // Erasing the items removed the source as well, so it must be made anew before the next trial.
    src = Source(45, 33, in);
  }
}

TEST_F(FiltersTest, KnownAnswersOfTheKernels) {
  // A vertical step from 1000 to 2000 between columns 3 and 4.
  std::vector<u16> step(8 * 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) step[y * 8 + x] = x < 4 ? 1000 : 2000;
  ImageHeaderType* src = Source(8, 5, step);
  dl_Convolve3x3(3);  // high pass
  // The expected values are those of 9 in the middle and -1 around it: 9 x 1000 - (5 x 1000 + 3 x
  // 2000) = -2000 here, and 9 x 2000 - (5 x 2000 + 3 x 1000) = 5000 one column on.
  EXPECT_EQ(GetCurrentData()->pixelData[2 * 8 + 3], 0) << "-2000 limited to 0";
  EXPECT_EQ(GetCurrentData()->pixelData[2 * 8 + 4], 5000);

  const std::vector<u16> flat(6 * 6, 777);
  src = Source(6, 6, flat);
  dl_Convolve3x3(1);
  EXPECT_EQ(Pixels(GetCurrentData()), flat) << "the low pass keeps a constant, border included";
  SetCurrentData(src);
  dl_EdgeEnhance3x3(5);  // Laplace, sum 0
  EXPECT_EQ(Pixels(GetCurrentData()), std::vector<u16>(36, 0));
}

TEST_F(FiltersTest, DerivativeAtAnEnteredAngle) {
  std::vector<u16> in(5 * 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) in[y * 5 + x] = u16(1000 + 10 * x - 100 * y);
  // Values rise by 10 per column and fall by 100 per row, so each direction has its own
  // recognisable slope.
  ImageHeaderType* src = Source(5, 5, in);
  // Two answers serve the first two calls; the third finds none left, which counts as cancelling.
  HostAnswers().numbers = {0, 90};
  dl_DifferentiateImage();
  EXPECT_EQ(GetCurrentData()->pixelData[2 * 5 + 2], 32 * 10) << "32 x (right - pixel)";
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeDifferentiate);
  EXPECT_EQ(Logged("Differentiate 'scan 7' at 0 degrees to x-axis"), 1u);
  SetCurrentData(src);
  dl_DifferentiateImage();
  // At 90 degrees the difference is the pixel above minus this one, +100. The cosine share is far
  // below 1 and truncates to 0, so the column slope adds nothing.
  EXPECT_EQ(GetCurrentData()->pixelData[2 * 5 + 2], 31 * 100)
      << "sin(90 x 3.14159 / 180) x 32 truncates to 31";
  EXPECT_EQ(HostAnswers().prompts,
            (std::vector<std::string>{"Enter angle [degrees] : ", "Enter angle [degrees] : "}));
  SetCurrentData(src);
  const int before = ListLength();
  dl_DifferentiateImage();  // cancelled
  EXPECT_EQ(ListLength(), before);
}

TEST_F(FiltersTest, RefusalsAndWrongKinds) {
  dl_ImageMedianFilter5();
  dl_Convolve3x3(1);
  dl_DifferentiateImage();
  EXPECT_EQ(LinesWith(Log(), "ERROR : No images in memory").size(), 3u);
  EXPECT_TRUE(HostAnswers().prompts.empty()) << "no angle is asked without an image";
  Source(4, 4, std::vector<u16>(16, 5));
  // An image is present now, so the refusal comes from the kind alone: 8 and 6 are each one past
  // the last valid kind. The list keeps just the source.
  dl_Convolve3x3(8);
  dl_EdgeEnhance3x3(6);
  EXPECT_EQ(Reports("Convolve3x3 8"), 1u);
  EXPECT_EQ(Reports("EdgeEnhance3x3 6"), 1u);
  EXPECT_EQ(ListLength(), 1);
}

TEST_F(FiltersTest, KernelExchangeWithTheHost) {
  std::int16_t v[25];
  dl_Get3x3KernelParam(2, v);
  EXPECT_EQ(std::vector<std::int16_t>(v, v + 9),
            (std::vector<std::int16_t>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
  dl_Get3x3KernelParam(6, v);
  EXPECT_EQ(std::vector<std::int16_t>(v, v + 9),
            (std::vector<std::int16_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}))
      << "the user kernels start as the identity";
  dl_GetEE3x3KernelParam(5, v);
  EXPECT_EQ(v[4], 8);
  dl_Get5x5KernelParam(3, v);
  EXPECT_EQ(v[12], 25);
  EXPECT_EQ(v[0], -1);

  // 300 is 0x12C, whose low byte 0x2C is 44, while -1 and 127 fit a signed byte and come back
  // unchanged.
  std::int16_t set[9] = {300, -1, 0, 0, 0, 0, 0, 0, 127};
  dl_Set3x3KernelParam(6, set);
  dl_Get3x3KernelParam(6, v);
  EXPECT_EQ(v[0], 44) << "the low byte of 300 as a signed byte";
  EXPECT_EQ(v[1], -1);
  EXPECT_EQ(v[8], 127);

  std::int16_t five[25] = {};
  dl_Set5x5KernelParam(3, five);
  dl_Get5x5KernelParam(3, v);
  EXPECT_EQ(v[12], 25) << "built-in kernels are not set";
  // The marker 99 shows whether a refused getter wrote anything. The kinds lie just outside the
  // ranges: 0 and 8 for the getters, 6 for the edge kernels, and 5, a built-in kernel, for the
  // setter.
  std::fill(std::begin(v), std::end(v), std::int16_t(99));
  dl_Get3x3KernelParam(0, v);
  dl_Get5x5KernelParam(8, v);
  dl_GetEE3x3KernelParam(6, v);
  dl_Set3x3KernelParam(5, set);
  EXPECT_EQ(v[0], 99) << "nothing copied";
  EXPECT_EQ(Reports("SetKernelParam5x5 3"), 1u);
  EXPECT_EQ(Reports("GetKernelParam3x3 0"), 1u);
  EXPECT_EQ(Reports("GetKernelParam5x5 8"), 1u);
  EXPECT_EQ(Reports("GetKernelParamEE3 6"), 1u);
  EXPECT_EQ(Reports("SetKernelParam3x3 5"), 1u);
}

}  // namespace
