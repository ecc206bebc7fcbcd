/*
 * Turns raw signed scan values into unsigned pixels in place and checks the result against numbers
 * worked out by hand. ScaleScanImage takes the lowest and highest value of the acquired rows,
 * after removing a plane or a coupling reference where mode, levelling and source call for it, and
 * stretches them over 0 to 65535; the other rows become 0. RawItem lends an item its pixels, and
 * the fixture resets the engine-wide state around its tests. The sign inversion of current signals
 * is checked on its own.
 */
#include "scan/engine/scan_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/cits_data_set.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/scan_variables.h"

namespace {

// A scan item of nx x ny signed raw values.
struct RawItem {
  ImageHeaderType header{};
  std::vector<u16> pixels;
  // The header points into this object's own vector, so a RawItem must not be copied: the copy's
  // header would still name the pixels of the first.
  RawItem(int nx, int ny) : pixels(static_cast<size_t>(nx) * ny) {
    InitImageHeader(&header, nx, ny);
    header.nx = static_cast<i16>(nx);
    header.ny = static_cast<i16>(ny);
    header.pixelData = pixels.data();
  }
  // Keeps the bit pattern of the signed value: -100 is stored as 65436.
  void Set(int x, int y, int v) {
    pixels[static_cast<size_t>(y) * header.nx + x] = static_cast<u16>(static_cast<i16>(v));
  }
  u16 At(int x, int y) const { return pixels[static_cast<size_t>(y) * header.nx + x]; }
};

class ScaleScanImageTest : public ::testing::Test {
 protected:
  // Runs before and after a test, since some tests set engine-wide switches such as UpDownScan
  // that would change the next one.
  void SetUp() override { ScanEngine.Reset(); }
  void TearDown() override { SetUp(); }
  i32 min_ = 0, max_ = 0;
  // Starts at 1, so that the zeros expected without a plane must have been written by the call.
  f64 coef_[3] = {1, 1, 1};
};

TEST_F(ScaleScanImageTest, StretchesTheSignedRangeOfTheAcquiredRows) {
  RawItem item(4, 3);
  for (int x = 0; x < 4; ++x) {
    item.Set(x, 0, -100 + x);
    item.Set(x, 1, 100 - x);
    item.Set(x, 2, 30000);  // not yet acquired: not part of the range
  }
  // The arguments after the item are mode, levelling, acquired rows, source bit and plane. Two
  // rows keep the 30000 out, which leaves -100 to 100, a span of 200.
  ASSERT_EQ(ScaleScanImage(&item.header, 2, 0, 2, 4, 0, &min_, &max_, coef_), 1);
  EXPECT_EQ(min_, -100);
  EXPECT_EQ(max_, 100);
  EXPECT_EQ(item.At(0, 0), 0);
  EXPECT_EQ(item.At(1, 0), 327);  // 1 x 65535 / 200, truncated
  EXPECT_EQ(item.At(0, 1), 65535);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(item.At(x, 2), 0) << x;
  EXPECT_EQ(coef_[0], 0.0);
  EXPECT_EQ(coef_[1], 0.0);
  // Without a subtracted plane no process may be entered in the item's history.
  EXPECT_EQ(item.header.history[0], 0);
}

TEST_F(ScaleScanImageTest, FlatImageIsCleared) {
  RawItem item(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) item.Set(x, y, -7);
  // Lowest and highest are equal here, so a stretch would divide by zero; the pixels become 0 and
  // the limits still report -7.
  ASSERT_EQ(ScaleScanImage(&item.header, 2, 0, 0, 1, 0, &min_, &max_, coef_), 1);
  EXPECT_EQ(min_, -7);
  EXPECT_EQ(max_, -7);
  for (u16 p : item.pixels) EXPECT_EQ(p, 0);
}

TEST_F(ScaleScanImageTest, KeptSecondHalfOfAnUpDownImageIsTheLastRows) {
  UpDownScan = 1;
  // The second half is kept, so the two acquired rows are rows 2 and 3. The 5000 and -5000 above
  // them must not widen the range of 0 to 20, and 10 x 65535 / 20 is cut to 32767.
  LapScan_ImageToGrab = 2;
  RawItem item(2, 4);
  for (int x = 0; x < 2; ++x) {
    item.Set(x, 0, 5000);
    item.Set(x, 1, -5000);
    item.Set(x, 2, 10 * x);
    item.Set(x, 3, 20);
  }
  ASSERT_EQ(ScaleScanImage(&item.header, 2, 0, 2, 4, 0, &min_, &max_, coef_), 1);
  EXPECT_EQ(min_, 0);
  EXPECT_EQ(max_, 20);
  EXPECT_EQ(item.At(0, 0), 0);
  EXPECT_EQ(item.At(1, 1), 0);
  EXPECT_EQ(item.At(1, 2), 32767);
  EXPECT_EQ(item.At(0, 3), 65535);
}

TEST_F(ScaleScanImageTest, PlaneSubtractionOnlyForTopographyWithLevelling1) {
  struct Case {
    i32 mode, levelling, source;
    bool subtracted;
  } cases[] = {
      {2, 1, 1, true}, {2, 0, 1, false}, {2, 4 + 1, 1, false}, {2, 1, 4, false}, {50, 1, 1, false}};
  for (const Case& c : cases) {
    RawItem item(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) item.Set(x, y, 30 * x + 50 * y - 600);
    item.Set(7, 9, 30 * 7 + 50 * 9 - 600 + 3000);  // one bump on the tilt
    // 0 acquired rows stands for the whole image; the bump in row 9 counts.
    ASSERT_EQ(
        ScaleScanImage(&item.header, c.mode, c.levelling, 0, c.source, 0, &min_, &max_, coef_), 1);
    EXPECT_EQ(SeeIfProcessDone(&item.header, 22), c.subtracted) << c.mode << " " << c.levelling;
    if (c.subtracted) {
      // The coefficients carry the opposite sign of the tilt, so that adding the plane removes it:
      // 30 per column gives -30, 50 per row gives -50.
      EXPECT_NEAR(coef_[1], -30.0, 1.0);
      EXPECT_NEAR(coef_[2], -50.0, 1.0);
      // The tilt is gone: the corners lie together, the bump stands out.
      EXPECT_EQ(item.At(7, 9), 65535);
      // The single bump pulls the fitted plane a little, so the corners agree only to about one
      // per cent of the full scale.
      EXPECT_NEAR(item.At(0, 0), item.At(15, 15), 700);
      EXPECT_LT(item.At(15, 15), 3000);
    } else {
      EXPECT_EQ(coef_[1], 0.0);
      EXPECT_EQ(item.At(0, 0), 0);  // the low corner of the tilt
      EXPECT_EQ(min_, -600);
    }
  }
}

TEST_F(ScaleScanImageTest, RefusesItemsWithoutPixels) {
  ImageHeaderType header{};
  InitImageHeader(&header, 4, 4);
  EXPECT_EQ(ScaleScanImage(&header, 2, 0, 0, 1, 0, &min_, &max_, coef_), 0);
  EXPECT_EQ(ScaleScanImage(nullptr, 2, 0, 0, 1, 0, &min_, &max_, coef_), 0);
}

TEST(InvertForSourceTest, InvertsOnlyTheCurrentSources) {
  // Inversion is the bitwise complement, which can't overflow: -32768 becomes 32767, while its
  // negative would not fit 16 bits. This form takes the source number; the header form below takes
  // the bit, so numbers 2 and 3 there are 4 and 8.
  EXPECT_EQ(InvertForSource(2, 5), ~5);
  EXPECT_EQ(InvertForSource(3, -1), 0);
  EXPECT_EQ(InvertForSource(1, 5), 5);
  EXPECT_EQ(InvertForSource(4, 5), 5);
  ImageHeaderType header{};
  for (u32 source : {4u, 8u}) {
    header.adcSourceBit = source;
    EXPECT_EQ(InvertForCurrentSource(&header, 7), static_cast<i16>(~7));
  }
  header.adcSourceBit = 1;
  EXPECT_EQ(InvertForCurrentSource(&header, 7), 7);
}

}  // namespace

namespace {

// Mapping planes: the acquired rows less the coupling reference, limited to
// the board's code range, stretched over their own range; later rows 0.
TEST_F(ScaleScanImageTest, MappingPlaneLessTheCouplingReference) {
  RawItem item(4, 2);
  CITSHeaderType* set = AllocateCITSDataSet(2, 4, 2);
  ASSERT_NE(set, nullptr);
  SetMappingSet(&item.header, set);
  // A marker in the other plane, to show that scaling one plane leaves its neighbour alone.
  GetCITSImagePtr(set, 0, 0)[0] = 1234;
  u16* plane = GetCITSImagePtr(set, 1, 0);
  const i16 values[8] = {-30000, 10, 20, 30, 999, 999, 999, 999};
  for (int k = 0; k < 8; ++k) plane[k] = static_cast<u16>(values[k]);

  MemHandleType reference{};
  ASSERT_TRUE(AllocateImageMem(8, 2, &reference));
  const i16 ref[8] = {30000, 10, 10, 10, 0, 0, 0, 0};
  std::memcpy(reference.block, ref, sizeof ref);
  // Both handles name the same block, so the global one has to be emptied before the block is
  // freed.
  CouplingReference = reference;
  // One row acquired: -60000 is held at the lowest code, then 0, 10, 20.
  ASSERT_EQ(ScaleScanImage(&item.header, 11, 1, 1, 4, 2, &min_, &max_, coef_), 1);
  CouplingReference = MemHandleType{};
  FreeMemHandle(reference);
  EXPECT_EQ(min_, -32768);
  EXPECT_EQ(max_, 20);
  EXPECT_EQ(plane[0], 0);
  // The value 10 less its reference 10 is 0, which lies 32768 above the lowest code; the span is
  // 20 + 32768 = 32788.
  EXPECT_EQ(plane[1], static_cast<u16>(32768ull * 65535 / 32788));
  EXPECT_EQ(plane[3], 65535);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(plane[k], 0) << k;
  // Plane 0 untouched; planes beyond the set refused.
  EXPECT_EQ(GetCITSImagePtr(set, 0, 0)[0], 1234);
  // The plane argument counts from 1: 2 meant plane 1 above, and 3 lies past a set of two planes.
  EXPECT_EQ(ScaleScanImage(&item.header, 11, 1, 1, 4, 3, &min_, &max_, coef_), 0);
  DeallocateCITSDataSet(set);
}

}  // namespace
