// The full view through dl_FullDisplay and its slider variant: the image,
// colour bar, histogram, value scale and information block in the current
// frame store, and the state they leave behind.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "display/board.h"
#include "display/display_test_support.h"
#include "display/full_view.h"
#include "display/image_layout.h"
#include "vorlan/proclib_display.h"

namespace {

// Fixture for the tests below: it puts a synthetic image into the data list, then reads back what
// the display code left in the current frame store, as pixels and as entries of its display list.
// Lines and texts are checked through the list because their exact coordinates are kept there.
class FullView : public WindowDisplayTest {
 protected:
  // A flat 64 x 64 topography (raw 0), 100 nm wide, heights lo .. hi nm.
  static ImageHeaderType* Image(f32 lo, f32 hi, bool valid = true) {
    ImageHeaderType* im = NewDataItem(GetLastDataItem());
    InitImageHeader(im, 64, 64);
    EXPECT_TRUE(AllocImageData(im));
    std::fill(im->pixelData, im->pixelData + 64 * 64, u16(0));
    im->scanParamsValid = valid ? 1 : 0;
    im->scanSizeX = im->scanSizeY = 100.0f;
    // Every pixel is raw 0, so the whole image lies at height lo and only the scale depends on hi.
    // lo may exceed hi, which gives a scale that falls from raw 0 to raw 65535.
    im->dataAtRaw0 = lo;
    im->dataAtRaw65535 = hi;
    SetCurrentData(im);
    return im;
  }
  static std::vector<DrawItem> Drawn(u32 kind) {
    std::vector<DrawItem> out;
    for (const DrawItem& it : CurrentVFS()->displayList->Items())
      if (it.kind == kind) out.push_back(it);
    return out;
  }
  // The texts drawn starting at frame column x, in drawing order.
  static std::vector<std::string> TextsAt(f64 x) {
    // Columns are compared as exact f64 values, which works because the tests pass whole numbers.
    // A text drawn a fraction of a column away would be missed.
    std::vector<std::string> out;
    for (const DrawItem& it : Drawn(kItemText))
      if (it.x0 == x) out.push_back(it.text);
    return out;
  }
};

TEST_F(FullView, ShowsTheImageItsColourBarAndHistogramAndLeavesTheStateAsItWas) {
  ImageHeaderType* im = Image(0, 10);
  SetDisplayOptions(16);
  // The options and the mode are set to known values before the call, so that the checks at the
  // end can tell restored settings from changed ones.
  ASSERT_TRUE(SetDisplayMode(256));
  SetDisplayFlag(0);  // the full view, not the redisplay
  dl_FullDisplay();

  // A level v appears as colour v / 2 + 35, so raw 0 gives 35.
  EXPECT_EQ(Pixel(200, 200), 35) << "the image fills the top-left 400 x 400";
  // Colour bar: the highest level on top, the lowest at the bottom, framed
  // left and right.
  EXPECT_EQ(Pixel(410, 0), 255 / 2 + 35);
  // Row 200 of the 400 rows shows level (399 - 200) * 255 / 399 = 127, which gives colour 127 / 2
  // + 35 = 98.
  EXPECT_EQ(Pixel(410, 200), 127 / 2 + 35);
  EXPECT_EQ(Pixel(410, 399), 35);
  EXPECT_EQ(Pixel(405, 100), 6);
  EXPECT_EQ(Pixel(424, 100), 6);
  // Histogram: every pixel in bin 0, drawn full width at the row of that
  // bin (counted upwards from the bottom frame row), the frame around it.
  EXPECT_EQ(Pixel(428, 398), 2);
  // Column 455 is the last one a full bin can fill, since 456 already belongs to the frame.
  EXPECT_EQ(Pixel(455, 398), 2);
  EXPECT_EQ(Pixel(456, 398), 6);
  EXPECT_EQ(Pixel(440, 397), 6) << "bin 1 is empty";
  EXPECT_EQ(Pixel(440, 0), 6);
  EXPECT_EQ(Pixel(440, 399), 6);

  EXPECT_EQ(GetLastDataItem(), im) << "the copy after it is released";
  EXPECT_EQ(GetCurrentData(), im);
  EXPECT_EQ(GetFSContentsCoords(450, 500), im) << "the whole frame refers to the data set";
  EXPECT_EQ(GetDisplayOptions(), 16);
  EXPECT_EQ(GetDisplayMode(), 256);
  // The last host call must refresh the whole 512 x 512 frame. The drawing count checked next has
  // to be back at 0, meaning that each start of drawing was matched by an end.
  EXPECT_EQ(Host().calls.back(), "update 0 0 511 511");
  EXPECT_EQ(FrameDrawingCount.Value(), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(FullView, ScaleLabelsFollowTheDataRange) {
  struct Case {
    const char* what;
    f32 lo, hi;
    bool valid;
    std::vector<std::string> labels;
  };
  // Each label list starts at the level of raw 0 and then goes on in whole steps, 2 nm for a range
  // of 10. The far end itself gets no label when it falls exactly on a step, so 0 to 10 stops at 8
  // and 10 to 0 stops at 2. A range of 5000 nm is labelled in um with a step of 1.
  const Case cases[] = {
      {"rising", 0, 10, true, {"0.000 nm", "2.00 nm", "4.00 nm", "6.00 nm", "8.00 nm"}},
      {"falling: walked downwards to hi",
       10,
       0,
       true,
       {"10.0 nm", "8.00 nm", "6.00 nm", "4.00 nm", "2.00 nm"}},
      // The label of 2 nm would stand 4 rows above that of 1.9 nm.
      {"labels closer than 15 rows",
       1.9f,
       11.9f,
       true,
       {"1.90 nm", "4.00 nm", "6.00 nm", "8.00 nm", "10.0 nm"}},
      {"flat range: 0 to 65535, only the lowest level matches", 5, 5, true, {"5.00 nm"}},
      {"no scan parameters: 0 to 65535 without unit", 0, 10, false, {"0.000 "}},
      {"micrometres", 0, 5000, true, {"0.000 um", "1.00 um", "2.00 um", "3.00 um", "4.00 um"}},
  };
  for (const Case& c : cases) {
    Image(c.lo, c.hi, c.valid);
    EXPECT_EQ(FullDisplay(0), 1) << c.what;
    // An exact match also shows that no label of the previous case is left in the display list.
    EXPECT_EQ(TextsAt(463), c.labels) << c.what;
    EXPECT_EQ(Errors(), std::vector<std::string>{}) << c.what;
    EraseCurrentData(GetCurrentData());
  }
}

TEST_F(FullView, TicksKeepTheirRhythmWhereNoLevelMatches) {
  Image(1.9f, 11.9f);
  ASSERT_EQ(FullDisplay(0), 1);
  // From t = 0 in steps of 0.2: below 1.9 only the first tick (at the
  // lowest level) is drawn; t = 2 is the tenth, long and unlabelled.
  std::vector<std::pair<int, int>> ticks;  // row, end
  // Scale ticks are recognised by their start at column 457, and their end column gives their
  // length.
  for (const DrawItem& it : Drawn(kItemLine))
    if (it.x0 == 457) ticks.emplace_back(int(it.y0), int(it.x1));
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks[0], std::make_pair(399, 461));
  // t = 2 lies 0.1 above the lowest level in a range of 10 over 400 rows, so it stands 4 rows
  // higher, at row 395.
  EXPECT_EQ(ticks[1], std::make_pair(395, 461));
  EXPECT_EQ(ticks[2].second, 459);
  // Three lengths occur: 459 for a short tick, 461 for the two checked above, and 463, which must
  // occur five times, as often as this range has labels.
  EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(), [](auto t) { return t.second == 463; }), 5);
}

TEST_F(FullView, ClipMarksMarkTheColourBarRowsOutsideThem) {
  struct Case {
    u16 high, low;
    int marked;  // rows of colour 2
  };
  // Row r shows (399 - r) * 255 / 399 / 2 + 35.
  auto rows = [](auto outside) {
    // The expected counts come from the colour formula and not from the drawing. Colours run from
    // 35 at row 399 to 162 at row 0, so a low mark of 50 catches the 47 bottom rows (colours 35 to
    // 49) and a high mark of 100 catches the 193 top rows.
    int n = 0;
    for (int r = 0; r < 400; ++r) n += outside((399 - r) * 255 / 399 / 2 + 35);
    return n;
  };
  const Case cases[] = {{255, 0, 0},
                        {100, 0, rows([](int c) { return c > 100; })},
                        {0, 50, rows([](int c) { return c < 50; })},
                        {100, 50, rows([](int c) { return c > 100 || c < 50; })}};
  for (const Case& c : cases) {
    Image(0, 10);
    ContrastClip = {c.high, c.low};
    ASSERT_EQ(FullDisplay(0), 1);
    int marked = 0;
    // A row counts only if both side columns of the bar are in colour 2, so a mark drawn on one
    // side alone fails the test.
    for (int r = 0; r < 400; ++r) marked += Pixel(405, r) == 2 && Pixel(414, r) == 2;
    EXPECT_EQ(marked, c.marked) << c.high << " " << c.low;
    // This guards against a prediction of 0 rows that an empty drawing would also meet. The case
    // with marks 255 and 0 is exempt, because there no row lies outside.
    EXPECT_GT(c.high == 255 ? 1 : marked, 0);
    EraseCurrentData(GetCurrentData());
  }
}

TEST_F(FullView, NothingButTheRefreshWithoutAnImage) {
  EXPECT_EQ(FullDisplay(1), 0);
  ImageHeaderType* spectrum = NewDataItem(nullptr);
  InitImageHeader(spectrum, 10, 1);
  // A curve item has no image to show, so it must be turned down just as an empty data list is,
  // and it must stay the current item.
  spectrum->kind = kKindCurve;
  SetCurrentData(spectrum);
  EXPECT_EQ(FullDisplay(1), 0);
  EXPECT_EQ(Pixel(410, 0), 0);
  EXPECT_TRUE(Drawn(kItemText).empty());
  EXPECT_EQ(GetCurrentData(), spectrum);
  // One whole-frame refresh for each of the two calls, although both returned 0.
  EXPECT_EQ(Host().calls, (std::vector<std::string>{"update 0 0 511 511", "update 0 0 511 511"}));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(FullView, InformationBlockWithTitleAndComments) {
  // A title moves the first information line from row 420 to 430. The bar needs at least one
  // comment that isn't blank, so neither blank comments nor missing ones produce it.
  struct Case {
    const char* title;
    std::vector<const char*> comments;
    int firstLineY;
    bool bar;
  };
  const Case cases[] = {
      {"Terraces", {"Measured by us", "  "}, 430, true},
      {"", {"   ", "  "}, 420, false},  // blank lines are printed, no bar
      {"Terraces", {}, 430, false},
  };
  for (const Case& c : cases) {
    ImageHeaderType* im = Image(0, 10);
    std::strcpy(im->title, c.title);
    for (std::size_t i = 0; i < c.comments.size(); ++i) std::strcpy(im->comment[i], c.comments[i]);
    ASSERT_EQ(FullDisplay(1), 1);

    const std::vector<std::string> lines = TextsAt(5);
    ASSERT_EQ(lines.size(), 5u) << c.title;
    EXPECT_EQ(lines[1], "Size           100.0 x 100.0 nm");
    EXPECT_EQ(lines[2], "Image height   10.0 nm");
    EXPECT_EQ(lines[4], "Bias voltage     0.000 V");
    std::vector<std::string> comments, titles;
    std::vector<f64> commentRows;
    for (const DrawItem& it : Drawn(kItemText)) {
      if (it.x0 == 234) comments.push_back(it.text), commentRows.push_back(it.y0);
      if (it.x0 == 200) titles.push_back(it.text);
      // The text of the first line isn't checked; it only serves to find the entry whose row is
      // compared.
      if (it.x0 == 5 && it.text == lines[0]) {
        EXPECT_EQ(it.y0, c.firstLineY) << c.title;
      }
    }
    EXPECT_EQ(comments, std::vector<std::string>(c.comments.begin(), c.comments.end()));
    if (!commentRows.empty()) {
      EXPECT_EQ(commentRows[0], 432);
    }
    EXPECT_EQ(titles.size(), std::strlen(c.title) ? 1u : 0u);
    // With two comments of 16 rows each, starting at row 432, the bar at column 226 runs from 432
    // + 32 = 464 up to 426.
    int bars = 0;
    for (const DrawItem& it : Drawn(kItemLine))
      bars += it.x0 == 226 && it.x1 == 226 && it.y0 == 432 + 16 * 2 && it.y1 == 426;
    EXPECT_EQ(bars, c.bar ? 1 : 0) << c.title;
    EraseCurrentData(im);
  }
}

// The same checks for the slider variant, whose geometry differs: 384 rows, frame colour 17 and
// labels from column 432.
TEST_F(FullView, SliderVariantDrawsASmallerViewWithoutHistogram) {
  ImageHeaderType* im = Image(0, 10);
  ASSERT_EQ(DisplayFullViewScale(0), 1);
  EXPECT_EQ(Pixel(415, 0), 17) << "top and bottom rows framed";
  EXPECT_EQ(Pixel(415, 383), 17);
  EXPECT_EQ(Pixel(410, 100), 17);
  // Row 100 shows level 283 * 255 / 383 = 188, so its colour is 188 / 2 + 35 = 129.
  EXPECT_EQ(Pixel(415, 100), (383 - 100) * 255 / 383 / 2 + 35);
  EXPECT_EQ(Pixel(440, 100), 0) << "no histogram";
  EXPECT_EQ(Pixel(200, 390), 0) << "the image stops at 384 rows";
  EXPECT_EQ(TextsAt(432),
            (std::vector<std::string>{" 0.00 nm", " 2.00 nm", " 4.00 nm", " 6.00 nm", " 8.00 nm"}));
  EXPECT_EQ(DisplayState.imageShown, 0);
  EXPECT_EQ(GetLastDataItem(), im);
  EXPECT_EQ(GetCurrentData(), im);
  EXPECT_EQ(GetFSContentsCoords(450, 500), im);
}

}  // namespace
