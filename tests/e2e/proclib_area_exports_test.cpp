// proclib's picked-area and picked-geometry exports as the host calls them:
// on a stored scan shown in the window, a rectangle picked and extracted,
// put back into another scan, a unit cell picked and repeated over the
// image, a translation vector and a rotation angle picked, and the image
// padded to 512 points; the results saved and opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_area.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_geometry.h"

namespace {

namespace ui = vorlan::platform;

class ProclibAreaExports : public ProclibExports {
 protected:
  ProclibAreaExports() : ProclibExports("proclib-area-exports") {}
  // A move to the middle of pixel (x, y) of an n x n image shown in the
  // pick's rectangle, then a click there.
  int ClickPixel(int x, int y, int n) {
    const auto& p = Proc().Pick();
    const int wx = (2 * x + 1) * (p.right - p.left + 1) / (2 * n);
    const int wy = (2 * y + 1) * (p.bottom - p.top + 1) / (2 * n);
    PickEvent(wx, wy, 0);
    return Click(wx, wy);
  }
};

TEST_F(ProclibAreaExports, ExtractReplaceAndLatticeAverage) {
  Run([&] {
    // A lattice of period 8 in x and y.
    auto cell = [](int x, int y) {
      return static_cast<std::uint16_t>(1000 * (x % 8) + 100 * (y % 8) + 50);
    };
    ImageHeaderType* other = OpenImage("other", 64, [](int, int) { return 7; });
    ImageHeaderType* lattice = OpenImage("lattice", 64, cell);
    CALL(dl_pb_DisplayImage);

    CALL(dl_ExtractArea);
    ASSERT_TRUE(Proc().Pick().open);
    EXPECT_EQ(ClickPixel(10, 12, 64), 0);
    ClickPixel(20, 30, 64);
    ImageHeaderType* cut = Current();
    ASSERT_NE(cut, lattice);
    EXPECT_EQ(cut->pixelData[15 * 64 + 15], cell(15, 15));
    EXPECT_EQ(cut->pixelData[5 * 64 + 5], 0) << "outside the rectangle";
    EXPECT_EQ(cut->areaX0, 10);
    EXPECT_EQ(cut->areaY1, 30);
    EXPECT_TRUE(Logged("Extract area from 'lattice'"));

    // Put back into the scan the user picks among the images (index 0).
    Answers().QueueAnswer("0");
    CALL(dl_ReplaceArea);
    ImageHeaderType* replaced = Current();
    ASSERT_NE(replaced, cut);
    EXPECT_EQ(replaced->pixelData[15 * 64 + 15], cell(15, 15));
    EXPECT_EQ(replaced->pixelData[5 * 64 + 5], 7) << "the picked scan's own pixels";
    EXPECT_EQ(other->pixelData[15 * 64 + 15], 7) << "the picked scan is kept";
    const std::vector<std::uint16_t> merged = Pixels(replaced);
    EXPECT_EQ(Pixels(SaveAndReopen("replaced")), merged);

    // The unit cell (8, 8), (16, 8), (8, 16) repeated gives the lattice.
    CALL(dl_SetCurrentImagePtr, lattice);
    CALL(dl_pb_DisplayImage);
    CALL(dl_LatticeAverage);
    ASSERT_TRUE(Proc().Pick().open);
    host_->Ui().SetRule("Repeat the averaged cell over the whole image?", ui::kIdYes);
    ClickPixel(8, 8, 64);
    ClickPixel(16, 8, 64);
    ClickPixel(8, 16, 64);
    // The averaged cell, stretched over the range, repeats with the
    // lattice's period and keeps its order of levels.
    ImageHeaderType* averaged = Current();
    ASSERT_NE(averaged, lattice);
    auto at = [&](int x, int y) { return averaged->pixelData[y * 64 + x]; };
    for (int y = 8; y < 48; y += 5)
      for (int x = 8; x < 48; x += 7) {
        EXPECT_EQ(at(x, y), at(x + 8, y)) << x << "," << y;
        EXPECT_EQ(at(x, y), at(x, y + 8)) << x << "," << y;
      }
    EXPECT_GT(at(15, 8), at(14, 8));
    EXPECT_GT(at(8, 15), at(8, 14));
    EXPECT_TRUE(Logged("Average over lattice of 'lattice'"));
  });
}

TEST_F(ProclibAreaExports, TranslateRotateAndPad) {
  Run([&] {
    ImageHeaderType* scan = OpenImage(
        "scan", 64, [](int x, int y) { return static_cast<std::uint16_t>(x * 500 + y * 7); });
    scan->scanParamsValid = 1;
    scan->scanSizeX = scan->scanSizeY = 100.0f;
    CALL(dl_pb_DisplayImage);

    CALL(dl_ImageTranslate);
    ASSERT_TRUE(Proc().Pick().open);
    ClickPixel(10, 10, 64);
    ClickPixel(14, 12, 64);
    ImageHeaderType* moved = Current();
    ASSERT_NE(moved, scan);
    EXPECT_TRUE(Logged("Translate image 'scan' by (4,2)"));
    EXPECT_NE(Pixels(moved), Pixels(scan));

    CALL(dl_SetCurrentImagePtr, scan);
    CALL(dl_pb_DisplayImage);
    CALL(dl_RotateImageA);
    ASSERT_TRUE(Proc().Pick().open);
    ClickPixel(32, 32, 64);
    ClickPixel(32, 48, 64);
    ClickPixel(48, 32, 64);
    ImageHeaderType* turned = Current();
    ASSERT_NE(turned, scan);
    EXPECT_EQ(LastCode(turned), 41);
    EXPECT_TRUE(Logged("Rotate (32 32) (32 48) (48 32)"));
    EXPECT_TRUE(Logged("Rotate 'scan' by   90.0 degrees."));

    CALL(dl_SetCurrentImagePtr, scan);
    CALL(dl_PadTo512Points);
    ImageHeaderType* padded = Current();
    ASSERT_NE(padded, scan);
    EXPECT_EQ(padded->nx, 512);
    EXPECT_EQ(padded->ny, 512);
    EXPECT_EQ(SaveAndReopen("padded")->nx, 512);
  });
}

}  // namespace
