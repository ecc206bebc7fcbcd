// The seed fills of an outline's inside: on a mask (count and bounding
// rectangle) and on the display, gathering the image pixels under the
// filled area.
#include "proc/imaging/area_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/image_header.h"
#include "display/display_test_support.h"
#include "vorlan/image_record.h"

namespace {

// A w x h mask from rows of characters: '#' the fill value 7, 'X' 65535,
// '.' 0.
std::vector<u16> Mask(const std::vector<std::string>& rows) {
  // Rows are joined top row first, so the pixel at column x and row y lies at y * w + x.
  std::vector<u16> m;
  for (const std::string& r : rows)
    for (char c : r) m.push_back(c == '#' ? 7 : c == 'X' ? 65535 : 0);
  return m;
}

// The reverse of Mask for one row, so that a failed comparison prints as a picture. Values other
// than 7 and 65535 show as '.'.
std::string Row(const std::vector<u16>& m, int w, int y) {
  std::string s;
  for (int x = 0; x < w; ++x) {
    const u16 v = m[static_cast<std::size_t>(y) * w + x];
    s += v == 7 ? '#' : v == 65535 ? 'X' : '.';
  }
  return s;
}

TEST(MaskFill, FillsTheInsideOfAClosedOutline) {
  std::vector<u16> m = Mask({"........",  //
                             ".######.",  //
                             ".#....#.",  //
                             ".#.##.#.",  //
                             ".#....#.",  //
                             ".######.",  //
                             "........"});
  // The count starts at a wrong value to show that the fill replaces it rather than adding to it.
  u32 count = 99;
  MarkerRect rect{3, 3, 3, 3};
  MaskFillRequest r{2, m.data(), 8, 7, 7, &count, &rect};
  EXPECT_EQ(DrawMaskArea(2, &r), 1);
  // The three inner rows give 4 + 2 + 4 pixels. The two in the middle that already hold 7 act as
  // outline and are not counted.
  EXPECT_EQ(count, 10u) << "the inside, without the outline";
  EXPECT_EQ(rect.left, 2);
  EXPECT_EQ(rect.top, 2);
  // Right and bottom are inclusive: columns 2 to 5 and rows 2 to 4.
  EXPECT_EQ(rect.right, 5);
  EXPECT_EQ(rect.bottom, 4);
  for (int y = 1; y <= 5; ++y) EXPECT_EQ(Row(m, 8, y), ".######.") << y;
  EXPECT_EQ(Row(m, 8, 0), "........");
}

TEST(MaskFill, ARunReachingAForbiddenPixelStaysEmpty) {
  std::vector<u16> m = Mask({"######",  //
                             "#....#",  //
                             "#....X",  //
                             "#....#",  //
                             "######"});
  u32 count = 0;
  // The seed is (1, 1). The rectangle pointer may be null when only the count is wanted.
  MaskFillRequest r{1, m.data(), 6, 5, 7, &count, nullptr};
  DrawMaskArea(1, &r);
  EXPECT_EQ(Row(m, 6, 1), "######");
  EXPECT_EQ(Row(m, 6, 2), "#....X") << "this row's run leaks";
  EXPECT_EQ(Row(m, 6, 3), "#....#") << "reached only through the leaking row";
  // Only row 1 is filled, columns 1 to 4. The run in row 2 ends at the 65535 in column 5 and is
  // dropped whole, so it passes no seeds on to row 3.
  EXPECT_EQ(count, 4u);
}

TEST(MaskFill, ASeedOnTheOutlineChangesNothing) {
  std::vector<u16> m = Mask({"###", "#.#", "###"});
  const std::vector<u16> before = m;
  u32 count = 5;
  MarkerRect rect{1, 1, 1, 1};
  MaskFillRequest r{0, m.data(), 3, 3, 7, &count, &rect};
  EXPECT_EQ(DrawMaskArea(0, &r), 1);
  EXPECT_EQ(m, before);
  // Count and rectangle are written only when something is filled, so the caller's earlier values
  // survive.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(rect.right, 1);

  MarkerRect merged{};
  // Two rectangles are merged, each given as left, top, right, bottom: the smaller of 2 and 4, of
  // 8 and 3, then the larger of 6 and 5, of 9 and 12.
  SetMarkerRect(&merged, 2, 8, 6, 9, 4, 3, 5, 12);
  EXPECT_EQ((std::vector<i32>{merged.left, merged.top, merged.right, merged.bottom}),
            (std::vector<i32>{2, 3, 6, 12}));
}

class DisplayFill : public WindowDisplayTest {
 protected:
  // Display y counts upwards while the buffer starts with the top row, so y = 99 lies in buffer
  // row 412.
  void SetPixel(int x, int y, u8 v) { index_[std::size_t(511 - y) * 512 + x] = v; }
  // An outline of colour 200 around display pixels 100..103 x 100..103,
  // over which a 4 x 4 image of values 1 to 16 is shown.
  void SetUp() override {
    WindowDisplayTest::SetUp();
    for (int k = 99; k <= 104; ++k) {
      SetPixel(k, 99, 200);
      SetPixel(k, 104, 200);
      SetPixel(99, k, 200);
      SetPixel(104, k, 200);
    }
    image_ = Image(nullptr, 4);
    for (int i = 0; i < 16; ++i) image_->pixelData[i] = static_cast<u16>(i + 1);
    SetPixelColour(200);
  }
  DisplayFillRequest Request() {
    // The image covers display pixels 100 to 103 both ways, ends included, so one display pixel
    // matches one image pixel. The results go straight into the fixture's fields.
    return {101, image_, &count_, &sum_, &squares_, &min_, &max_, 100, 100, 103, 103};
  }
  static ImageHeaderType* Image(ImageHeaderType* after, int n) {
    ImageHeaderType* im = NewDataItem(after);
    im->nx = im->ny = static_cast<i16>(n);
    im->kind = kKindImage;
    EXPECT_TRUE(AllocImageData(im));
    return im;
  }
  ImageHeaderType* image_ = nullptr;
  u32 count_ = 0, min_ = 0, max_ = 0;
  // Started at -1, which no sum of pixel values can give, to show whether a fill wrote them.
  f64 sum_ = -1, squares_ = -1;
};

TEST_F(DisplayFill, FillsAndGathersTheImagePixels) {
  DisplayFillRequest r = Request();
  EXPECT_EQ(FillDisplayArea(101, &r), 1);
  EXPECT_EQ(count_, 16u);
  // The sum of 1 to 16 is 16 x 17 / 2 = 136, and that of their squares 16 x 17 x 33 / 6 = 1496.
  EXPECT_EQ(sum_, 136.0);
  EXPECT_EQ(squares_, 1496.0);
  EXPECT_EQ(min_, 1u);
  EXPECT_EQ(max_, 16u);
  for (int y = 100; y <= 103; ++y)
    for (int x = 100; x <= 103; ++x) EXPECT_EQ(Pixel(x, y), 200) << x << "," << y;
  EXPECT_EQ(Pixel(105, 101), 0);
  // The last host call must repaint the whole 512 x 512 display, or the filled area would not
  // show.
  EXPECT_EQ(Host().calls.back(), "update 0 0 511 511");
}

TEST_F(DisplayFill, ASeedOnTheOutlineCountsOne) {
  DisplayFillRequest r = Request();
  r.y = 99;
  EXPECT_EQ(FillDisplayArea(101, &r), 1);
  EXPECT_EQ(count_, 1u);
  EXPECT_EQ(sum_, -1.0) << "nothing else is written";
  EXPECT_EQ(Pixel(101, 101), 0);
}

}  // namespace
