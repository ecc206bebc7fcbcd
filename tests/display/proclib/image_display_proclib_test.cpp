// proclib's image renderer: blended magnified rows, the shaded relief and
// contour render modes (scanlib has no render modes) and the scale bar drawn
// two pixels wide (scanlib keeps its one-pixel pen).
#include <algorithm>

#include "display/display_settings.h"
#include "display/image_display_support.h"
#include "display/image_layout.h"
#include "display/row_renderer.h"

namespace {

TEST_F(ImageDisplay, SmallImageIsMagnifiedWithBlendedRows) {
  auto value = [](int x, int y) { return u16((x * 2 + y * 1) * 256); };
  ImageHeaderType* im = Item(128, 128, value);
  ASSERT_TRUE(SetDisplayMode(512));
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  EXPECT_EQ(DisplayState.zoomX, -4);
  EXPECT_EQ(DisplayState.zoomY, -4);
  EXPECT_EQ(DisplayState.areaRight, 511);
  auto column = [&](int x, int row) {  // the horizontal magnification of one source row
    const int i = x / 4, j = x % 4;
    if (i == 127 || j < 2) return int(value(i, row));
    return (value(i, row) + value(i + 1, row)) >> 1;
  };
  for (int r = 1; r < 127; r += 9)
    for (int j = 0; j < 4; ++j)
      for (int x = 0; x < 512; x += 7) {
        const int level = ((column(x, r) * j + column(x, r - 1) * (3 - j)) / 3) >> 8;
        ASSERT_EQ(Pixel(x, 4 * r + j), Grey(level)) << x << "," << 4 * r + j;
      }
}

TEST_F(ImageDisplay, OneToOneSkipsTheOutlineRowsAndShadesAgainstZeros) {
  ImageHeaderType* im = Item(512, 512, [](int x, int y) { return u16(((x + y) % 256) * 256); });
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  EXPECT_EQ(Pixel(10, 0), 0);
  EXPECT_EQ(Pixel(10, 511), 0);
  EXPECT_EQ(Pixel(10, 5), Grey(15));

  // Shaded relief of a flat image: table entry 528 is palette index 99.
  ASSERT_TRUE(SetRenderMode(1));
  ImageHeaderType* flat = Item(512, 512, [](int, int) { return u16(100 * 256); });
  ASSERT_EQ(DisplayImageInWindow(flat, 1, 0), 0);
  EXPECT_EQ(DisplayState.translationTable[528], 99);
  EXPECT_EQ(Pixel(0, 100), 0);     // O[0] = 0
  EXPECT_EQ(Pixel(200, 100), 99);  // flat: a = c = 16
  // Row 1 is shaded against the zeros of the reset: c = 0 - 100 + 16 < 0.
  EXPECT_EQ(Pixel(200, 1), DisplayState.translationTable[16]);
  EXPECT_NEAR(DisplaySettings().lightZ, 0.7071, 1e-4);
}

TEST_F(ImageDisplay, ContoursMarkBandBorders) {
  ASSERT_TRUE(SetRenderMode(2));
  // Two bands: levels 0x10 left of column 100, 0x25 from it.
  ImageHeaderType* im =
      Item(512, 512, [](int x, int) { return u16((x < 100 ? 0x10 : 0x25) * 256); });
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  const u8* t = DisplayState.translationTable;
  EXPECT_EQ(Pixel(50, 50), t[0]);            // band interior
  EXPECT_EQ(Pixel(100, 50), t[0x25 & 240]);  // border: the larger band's level
  EXPECT_EQ(Pixel(101, 50), t[0]);
}

TEST_F(ImageDisplay, ScaleBarAndAnnotationTexts) {
  ImageHeaderType* im = Item(512, 512, [](int, int) { return u16(0); });
  SetDisplayOptions(16);
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  const auto texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "200.0 nm"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1.00x1.00 um"), texts.end());
  int bars = 0;
  for (const DrawItem& it : CurrentVFS()->displayList->Items())
    if (it.kind == kItemLine && it.penWidth == 2) {
      ++bars;
      EXPECT_EQ(it.x0, 6);
      EXPECT_EQ(it.y0, 505);
      EXPECT_TRUE(it.x1 == 108 || it.y1 == 505 - 102) << it.x1 << " " << it.y1;
    }
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(Host().calls.back(), "update 0 0 511 511");
}

}  // namespace
