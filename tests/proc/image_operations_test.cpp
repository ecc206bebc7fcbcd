/*
 * Runs the image operations on real data items, from the current item to the new one that each
 * successful operation links into the list and makes current. The tests look at pixels, sizes, the
 * history code and the log line of the result, and at what refusals leave behind. Operations that
 * need picked points work in two steps: a pick function opens the selection, the test fills the
 * shared point arrays in place of the user, and the operation is then called with kPickAccepted or
 * with 0. Pixel results are mostly checked by index formulas, and for free rotation angles against
 * the routines in geometric_transforms.
 */
#include "proc/imaging/image_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/history.h"
#include "base/image_size_conversion.h"
#include "base/item_view.h"
#include "base/items_test_support.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "proc/imaging/geometric_transforms.h"

namespace {

// Fixture with a current source image and helpers for the list, the log and the history. The pick
// operations are installed after the base set-up and taken out before its tear-down.
class ImageOperationsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    InstallImagePickOperations();
  }
  void TearDown() override {
    ResetPickDispatch();
    ItemsTest::TearDown();
  }
  // The current item: an nx x ny image of random pixels titled "scan 7".
  ImageHeaderType* Source(int nx, int ny, unsigned seed = 1) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, nx, ny);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    std::mt19937 rng(seed);
    for (int i = 0; i < nx * ny; ++i) im->pixelData[i] = static_cast<u16>(rng() & 0xFFFF);
    std::strcpy(im->title, "scan 7");
    // The physical sizes differ, and so do the two reserved values below, so that an exchange of x
    // and y can be seen.
    im->scanSizeX = 200.0f;
    im->scanSizeY = 100.0f;
    im->reserved734 = 3.0f;
    // This field is declared u32 but carries the bits of a float here, hence the bit_cast in both
    // directions.
    im->reserved738 = std::bit_cast<u32>(4.0f);
    SetCurrentData(im);
    return im;
  }
  static std::vector<u16> Pixels(const ImageHeaderType* im) {
    // Takes a copy, so the pixels can still be compared after later operations have run.
    return std::vector<u16>(im->pixelData, im->pixelData + im->nx * im->ny);
  }
  static int ListLength() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  std::string Log() const { return ReadFile("VorlanProc310.log"); }
  // Counts the log lines that contain the text, so an expected count of 1 also rules out double
  // logging.
  std::size_t Logged(const std::string& text) const { return LinesWith(Log(), text).size(); }
  static u8 LastCode(const ImageHeaderType* im) {
    // The history has no terminating zero when it is full, so the search is bounded by the size of
    // the array. An empty history gives 0.
    const size_t n = strnlen(reinterpret_cast<const char*>(im->history), sizeof im->history);
    return n ? im->history[n - 1] : 0;
  }
};

TEST_F(ImageOperationsTest, MirroringAndHalfTurnsTwiceRestoreTheSource) {
  ImageHeaderType* src = Source(37, 23);
  const auto original = Pixels(src);
  EXPECT_EQ(ImageMirrorX(), 1);
  ImageHeaderType* once = GetCurrentData();
  EXPECT_NE(once, src);
  // The new item has to follow its source directly in the list.
  EXPECT_EQ(once->prev, src);  // linked right after the source
  EXPECT_EQ(LastCode(once), kCodeReflectX);
  EXPECT_EQ(ImageMirrorX(), 1);
  EXPECT_EQ(Pixels(GetCurrentData()), original);
  EXPECT_EQ(ImageMirrorY(), 1);
  EXPECT_EQ(ImageMirrorY(), 1);
  EXPECT_EQ(Pixels(GetCurrentData()), original);
  EXPECT_EQ(RotateImage180(0, 0), 0);
  EXPECT_NE(Pixels(GetCurrentData()), original);
  EXPECT_EQ(RotateImage180(0, 0), 0);
  EXPECT_EQ(Pixels(GetCurrentData()), original);
  EXPECT_EQ(Pixels(src), original);  // the source is untouched
  // The source and the six results: no operation works in place or removes its input.
  EXPECT_EQ(ListLength(), 7);
  EXPECT_EQ(Logged("Take mirror image in X of 'scan 7'"), 2u);
  EXPECT_EQ(Logged("Take mirror image in Y of 'scan 7'"), 2u);
  EXPECT_EQ(Logged("Rotate 'scan 7' by 180 degrees."), 2u);
  const ImageHeaderType* last = GetCurrentData();
  // Each result takes over the history of its source and adds its own code at the end, so the last
  // image lists all six steps, oldest first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last->history)),
            std::string({char(29), char(29), char(28), char(28), char(39), char(39)}));
}

TEST_F(ImageOperationsTest, QuarterTurnExchangesSizes) {
  ImageHeaderType* src = Source(256, 128);
  EXPECT_EQ(RotateImage90(0, 0), 0);
  ImageHeaderType* im = GetCurrentData();
  EXPECT_EQ(im->nx, 128);
  EXPECT_EQ(im->ny, 256);
  EXPECT_EQ(im->scanSizeX, 100.0f);
  EXPECT_EQ(im->scanSizeY, 200.0f);
  // The two reserved values change places along with the scan sizes, since they belong to the x
  // and y directions.
  EXPECT_EQ(im->reserved734, 4.0f);
  EXPECT_EQ(std::bit_cast<f32>(im->reserved738), 3.0f);
  EXPECT_EQ(im->pixelData[0], src->pixelData[255]);  // N[0][0] = S[0][nx - 1]
  EXPECT_EQ(RotateImage270(0, 0), 0);                // back to the source orientation
  EXPECT_EQ(Pixels(GetCurrentData()), Pixels(src));
  // The image turned back is 256 wide again, so the transposed one must be 128 wide.
  TransposeImage();
  EXPECT_EQ(GetCurrentData()->nx, 128);
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeTranspose);
  EXPECT_EQ(Logged("Transpose scan 7"), 1u);
}

TEST_F(ImageOperationsTest, QuietRotationLogsNothingButKeepsTheHistory) {
  Source(16, 16);
  // The first argument suppresses the log line but not the history code, which travels with the
  // data.
  EXPECT_EQ(RotateImage90(1, 0), 0);
  EXPECT_EQ(LastCode(GetCurrentData()), kCodeRotate90);
  EXPECT_EQ(Logged("Rotate 'scan 7'"), 0u);
}

TEST_F(ImageOperationsTest, RefusedItems) {
  // The return values run opposite ways: mirroring gives 1 for success and 0 for a refusal, while
  // the rotations give 0 for success and 1 for a refusal.
  EXPECT_EQ(ImageMirrorY(), 0);
  EXPECT_EQ(RotateImage90(0, 0), 1);
  EXPECT_EQ(Logged("ERROR : No images in memory"), 2u);

  ImageHeaderType* src = Source(16, 16);
  src->fftData = 1;
  EXPECT_EQ(ImageMirrorX(), 0);
  EXPECT_EQ(Logged("ERROR : Unable to perform this function on image of type FFT"), 1u);
  EXPECT_EQ(RotateImage180(1, 1), 0);  // the no-check flag lets it through
  // The half turn has made its result current, so the source must be selected again. Its FFT mark
  // is cleared so that the refusal can only come from the mapping mark.
  SetCurrentData(src);
  src->fftData = 0;
  src->mappingSet = 1;
  TransposeImage();
  EXPECT_EQ(Logged("ERROR : Unable to perform this function on image of type SPS Mapping "), 1u);
  // The source and the one half turn that was let through; none of the refused calls left an item.
  EXPECT_EQ(ListLength(), 2);
}

TEST_F(ImageOperationsTest, FullHistoryDropsTheOldestCode) {
  ImageHeaderType* src = Source(8, 8);
  // Fills the history with the codes 1, 2, 3 and so on up to its limit. The mirror then needs a
  // place, so code 1 goes and 2 moves to the front.
  for (int i = 0; i < kMaxHistoryCodes; ++i) AddImProc2List(src, static_cast<u8>(i + 1));
  ImageMirrorY();
  const ImageHeaderType* im = GetCurrentData();
  EXPECT_EQ(im->history[0], 2);
  EXPECT_EQ(im->history[kMaxHistoryCodes - 1], kCodeReflectY);
}

TEST_F(ImageOperationsTest, TranslationByPickedVector) {
  ImageHeaderType* src = Source(10, 12);
  PickTranslateVector();
  // The pick is open; the test plays the selection's end.
  EXPECT_EQ(PointSelection.pointsX, TranslatePointsX);
  // From (5, 5) to (2, 10) the vector is (-3, 5), so the new pixel (c, r) reads source (c + 3, r -
  // 5).
  TranslatePointsX[0] = 5;
  TranslatePointsY[0] = 5;
  TranslatePointsX[1] = 2;
  TranslatePointsY[1] = 10;
  EXPECT_EQ(ImageTranslate(0), 0);  // not accepted
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(ImageTranslate(kPickAccepted), 1);
  const ImageHeaderType* im = GetCurrentData();
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 10; ++c)
      ASSERT_EQ(im->pixelData[r * 10 + c],
                (r < 5 || c >= 7) ? 0 : src->pixelData[(r - 5) * 10 + c + 3]);
  EXPECT_EQ(LastCode(im), kCodeTranslate);
  EXPECT_EQ(Logged("Translate image 'scan 7' by (-3,5)"), 1u);
}

TEST_F(ImageOperationsTest, RotationByThreePoints) {
  ImageHeaderType* src = Source(40, 30);
  // Points 1 and 2 on one ray from point 0: angle 0, a copy whose last row
  // and column are 0.
  PickRotationPoints();
  // An accepted or abandoned selection must therefore always be followed by RotateImageByAngle,
  // which either completes this item or frees it.
  EXPECT_EQ(ListLength(), 2);  // the new item is made when the picking starts
  const i16 xs[3] = {10, 20, 30}, ys[3] = {10, 15, 20};
  std::memcpy(RotationPointsX, xs, sizeof xs);
  std::memcpy(RotationPointsY, ys, sizeof ys);
  RotateImageByAngle(kPickAccepted);
  ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c)
      ASSERT_EQ(im->pixelData[r * 40 + c], (r == 29 || c == 39) ? 0 : src->pixelData[r * 40 + c]);
  EXPECT_EQ(LastCode(im), kCodeRotateTheta);
  EXPECT_EQ(im->scanSizeX, 200.0f);
  EXPECT_EQ(im->scanSizeY, 100.0f);
  EXPECT_EQ(Logged("Rotate (10 10) (20 15) (30 20)"), 1u);
  EXPECT_EQ(Logged("Rotate 'scan 7' by    0.0 degrees."), 1u);

  // An abandoned picking frees the kept item; so do coinciding points.
  SetCurrentData(src);
  PickRotationPoints();
  RotateImageByAngle(0);
  EXPECT_EQ(ListLength(), 2);
  PickRotationPoints();
  // With point 2 on point 0 there is no direction to measure an angle from, so the entry is
  // rejected even though the picking was accepted.
  RotationPointsX[2] = RotationPointsX[0];
  RotationPointsY[2] = RotationPointsY[0];
  RotateImageByAngle(kPickAccepted);
  // Still only the source and the one completed rotation.
  EXPECT_EQ(ListLength(), 2);
  EXPECT_EQ(Logged("ERROR : Invalid data entry"), 1u);
  EXPECT_EQ(GetCurrentData(), src);
}

TEST_F(ImageOperationsTest, RotationSizesAreTheExtentOfTheTurnedFrame) {
  ImageHeaderType* src = Source(32, 32);
  src->scanSizeX = 100.0f;
  src->scanSizeY = 50.0f;
  // Turns of 30 degrees either way, and a half turn: the frame's extent
  // (from the old sizes) is the same for a turn and its mirror, and a half
  // turn keeps the sizes. The pixels turn the picked way.
  struct Case {
    const char* name;
    i16 x[3], y[3];
    f64 sizeX, sizeY;
  };
  // In units of 1/16384, cut off to whole numbers. For sizes 100 x 50 the extent in x is (14188 *
  // 100 + 8192 * 50) / 16384 = 111.6, and in y it is 93.3.
  const f64 c30 = 14188, s30 = 8192;  // the factors of 30 degrees
  // The points lie about 1000 pixels from the centre, far outside the 32 x 32 image, because
  // whole-number coordinates close to the centre could not give 30 degrees accurately.
  const Case cases[] = {
      {"30 degrees",
       {16, 16 + 866, 16 + 1000},
       {16, 16 + 500, 16},
       (c30 * 100 + s30 * 50) / 16384,
       (s30 * 100 + c30 * 50) / 16384},
      {"-30 degrees",
       {16, 16 + 1000, 16 + 866},
       {16, 16, 16 + 500},
       (c30 * 100 + s30 * 50) / 16384,
       (s30 * 100 + c30 * 50) / 16384},
      {"half turn", {16, 6, 26}, {16, 16, 16}, 100, 50},
  };
  for (const Case& c : cases) {
    // Each pass starts from the same source, otherwise the turns and the growing sizes would add
    // up.
    SetCurrentData(src);
    PickRotationPoints();
    std::memcpy(RotationPointsX, c.x, sizeof c.x);
    std::memcpy(RotationPointsY, c.y, sizeof c.y);
    RotateImageByAngle(kPickAccepted);
    const ImageHeaderType* im = GetCurrentData();
    ASSERT_NE(im, src) << c.name;
    // Within a unit of the factors (the picked angle is single precision).
    EXPECT_NEAR(im->scanSizeX, c.sizeX, 0.02) << c.name;
    EXPECT_NEAR(im->scanSizeY, c.sizeY, 0.02) << c.name;
    std::vector<u16> turned(32 * 32);
    // The expected pixels are made directly from the picks around (16, 16), which checks that the
    // operation passes on the right centre and the right sense of rotation.
    RotatePixelsAbout(ViewOfImage(src), 16, 16, RotationFactorsFor(AngleBetweenPicks(c.x, c.y)),
                      turned.data());
    EXPECT_TRUE(std::equal(turned.begin(), turned.end(), im->pixelData)) << c.name;
  }
  EXPECT_EQ(Logged("Rotate 'scan 7' by  -30.0 degrees."), 1u);
  EXPECT_EQ(Logged("Rotate 'scan 7' by  180.0 degrees."), 1u);
  EXPECT_EQ(Logged("ERROR"), 0u);
}

TEST_F(ImageOperationsTest, DriftCorrection) {
  ImageHeaderType* src = Source(100, 80);
  const i16 lx[3] = {0, 10, 20}, ly[3] = {0, 10, 20};  // on one line
  std::memcpy(DriftPointsX, lx, sizeof lx);
  std::memcpy(DriftPointsY, ly, sizeof ly);
  // The operation is called directly with filled arrays, without opening a pick. Points on one
  // line enclose a height of 0, so no image can be made.
  DriftCorrect(kPickAccepted);
  EXPECT_EQ(Logged("ERROR : Image size too small"), 1u);
  EXPECT_EQ(GetCurrentData(), src);

  const i16 x[3] = {10, 60, 60}, y[3] = {20, 20, 50};  // a 50 x 30 rectangle
  std::memcpy(DriftPointsX, x, sizeof x);
  std::memcpy(DriftPointsY, y, sizeof y);
  DriftCorrect(kPickAccepted);
  const ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src);
  // The cut-out is first 50 x 30 and is then converted to a square, so two steps are logged but
  // only one new item remains.
  EXPECT_EQ(im->nx, 128);  // squared to 128 points
  EXPECT_EQ(im->ny, 128);
  EXPECT_EQ(ListLength(), 2);  // the intermediate item is gone
  EXPECT_EQ(LastCode(im), kCodeDriftCorrection);
  // The pixel spacing is counted over the gaps between points, 200 / 99 in x and 100 / 79 in y,
  // which makes the cut-out about 101.0 x 38.0 in size.
  EXPECT_NEAR(im->scanSizeX, 50 * 200.0 / 99, 1e-3);
  EXPECT_NEAR(im->scanSizeY, 30 * 100.0 / 79, 1e-3);
  // The operation adds the fourth corner to the three picked ones: 10 + 60 - 60 = 10.
  EXPECT_EQ(DriftPointsX[3], 10);
  EXPECT_EQ(Logged("Drift correct 'scan 7'."), 1u);
  EXPECT_EQ(Logged("Convert size of 'scan 7' from (50,30) to (128,128)"), 1u);
}

TEST_F(ImageOperationsTest, Pad) {
  Source(256, 256);
  // An image that already has 256 points per side leaves no room for padding and is refused.
  PadTo256Points();
  EXPECT_EQ(Logged("ERROR : Image too large for this function"), 1u);
  ImageHeaderType* src = Source(100, 60);
  PadToPoints(256);
  const ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src);
  EXPECT_EQ(im->nx, 256);
  // The source is centred, with (256 - 100) / 2 = 78 columns to its left and (256 - 60) / 2 = 98
  // rows above it.
  EXPECT_EQ(im->pixelData[98 * 256 + 78], src->pixelData[0]);
  EXPECT_EQ(im->pixelData[0], 0);
  // The sizes grow with the number of points, 200 to 512 in x, so the distance between pixels
  // stays the same.
  EXPECT_FLOAT_EQ(im->scanSizeX, 200.0f * 256 / 100);
  EXPECT_FLOAT_EQ(im->scanSizeY, 100.0f * 256 / 60);
  EXPECT_EQ(LastCode(im), kCodePadImage);
  EXPECT_EQ(Logged("Pad scan 7 to 256 points"), 1u);
}

TEST_F(ImageOperationsTest, Interpolation) {
  ImageHeaderType* src = Source(256, 256);
  Interpolate256();
  EXPECT_EQ(Logged("ERROR : Image is already this size - can not interpolate"), 1u);
  Interpolate128();
  const ImageHeaderType* im = GetCurrentData();
  ASSERT_NE(im, src);
  EXPECT_EQ(im->nx, 128);
  EXPECT_EQ(im->scanSizeX, 200.0f);  // the physical size is kept
  // Halving the number of points takes the mean of each 2 x 2 block, with the remainder cut off by
  // the shift. The sum is formed in int, so four u16 values can't overflow.
  EXPECT_EQ(
      im->pixelData[0],
      (src->pixelData[0] + src->pixelData[1] + src->pixelData[256] + src->pixelData[257]) >> 2);
  EXPECT_EQ(LastCode(im), kCodeInterpolate128);
  EXPECT_EQ(Logged("Convert size of 'scan 7' from (256,256) to (128,128)"), 1u);
}

TEST_F(ImageOperationsTest, SizeConversionWithoutDisplayLogsNothing) {
  ImageHeaderType* src = Source(100, 100);
  for (int i = 0; i < 100 * 100; ++i) src->pixelData[i] = 1000;
  // With 0 as the last argument the new item is linked behind the source, but the source stays
  // current and no sentence is logged.
  ImageHeaderType* im = ConvertImageSize(src, 128, 0);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(im->prev, src);
  // A flat source must come out flat, with the exact integer result 984 for an input of 1000,
  // including the borders.
  for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(im->pixelData[i], 984);
  EXPECT_EQ(Logged("Convert size"), 0u);
  // A null source is answered with null and an error line, even though the display is off.
  EXPECT_EQ(ConvertImageSize(nullptr, 128, 0), nullptr);
  EXPECT_EQ(Logged("ERROR : No images in memory"), 1u);
  ImageHeaderType* rc = ConvertImageSizeRC(src, 50, 1);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(Logged("Convert size of 'scan 7' from (100,100) to (50,50)"), 1u);
}

}  // namespace
