// scanlib's plane subtraction scales to the fitted rectangle only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/image_header.h"
#include "base/image_levelling.h"

namespace {

TEST(ScanLevelling, SubtractPlaneScalesToTheFittedRectangle) {
  auto im = std::make_unique<ImageHeaderType>();
  std::memset(im.get(), 0, sizeof(ImageHeaderType));
  InitImageHeader(im.get(), 8, 8);
  std::vector<u16> pixels(64);
  im->pixelData = pixels.data();
  // The rectangle covers rows and columns 2 to 5 and holds just 100 and 200, so 100 becomes pixel
  // 0. If the two outliers counted, the range would be -1000 to 5000 and 100 would land near
  // 12015.
  std::vector<i32> work(64, 100);
  work[0] = -1000;  // outside the rectangle: saturates
  work[63] = 5000;
  for (int r = 2; r <= 5; ++r) work[r * 8 + 3] = 200;
  f64 coef[3];
  i32 lo = 0, hi = 0;
  EXPECT_EQ(SubtractPlane(0, work.data(), im.get(), &lo, &hi, 2, 2, 5, 5, coef), 1);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 200);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[63], 65535);
  EXPECT_EQ(pixels[2 * 8 + 2], 0);
}

}  // namespace
