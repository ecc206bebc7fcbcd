/*
 * Draws on small in-memory surfaces and compares the pixels read back, the text journal of the
 * drawing calls and the bytes of a saved PNG with worked-out values. Pen, brush, clip and text
 * settings are chosen before a drawing call, which uses whatever is selected at that moment. A
 * surface built without a fill colour starts at 0, so a pixel that still reads 0 was left alone.
 * The font test needs no surface, and the window test borrows its context through GetDC instead of
 * building one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/bitmap_font.h"
#include "platform/device_context.h"

using namespace vorlan::platform;

namespace {
// Red sits in the low byte and blue in the high one, the reverse of the usual web order.
constexpr Colour kRed = 0x0000FF;
constexpr Colour kGreen = 0x00FF00;
}  // namespace

TEST(DeviceContext, LineLeavesOutItsEndPixelAndIsJournaled) {
  DeviceContext dc(16, 16);
  dc.SelectPen(Pen{kRed, 1});
  dc.MoveTo(2, 3);
  dc.LineTo(6, 3);
  for (int x = 2; x < 6; ++x) EXPECT_EQ(dc.GetPixel(x, 3), kRed) << x;
  EXPECT_EQ(dc.GetPixel(6, 3), 0u);
  dc.LineTo(6, 7);  // continues from the end of the last line
  // The second line starts at (6, 3), so the pixel the first line left out is painted now.
  EXPECT_EQ(dc.GetPixel(6, 3), kRed);
  EXPECT_EQ(dc.GetPixel(6, 7), 0u);
  // SelectPen and MoveTo add no entry; each line's entry carries its own start point and pen.
  EXPECT_EQ(dc.JournalText(),
            (std::vector<std::string>{"line 2 3 6 3 c=0000ff w=1", "line 6 3 6 7 c=0000ff w=1"}));
}

TEST(DeviceContext, WidePenPaintsASquareAtEveryPoint) {
  DeviceContext dc(16, 16);
  dc.SelectPen(Pen{kGreen, 4});
  dc.MoveTo(5, 8);
  dc.LineTo(9, 8);
  // width 4: one pixel left/above, two right/below of each point
  EXPECT_EQ(dc.GetPixel(4, 7), kGreen);
  EXPECT_EQ(dc.GetPixel(10, 10), kGreen);  // from point (8, 8)
  // The points run from x 5 to 8 on row 8, so the paint covers columns 4 to 10 and rows 7 to 10.
  // These three pixels lie just beyond it.
  EXPECT_EQ(dc.GetPixel(3, 8), 0u);
  EXPECT_EQ(dc.GetPixel(11, 8), 0u);
  EXPECT_EQ(dc.GetPixel(5, 11), 0u);
}

TEST(DeviceContext, ClipAndSurfaceBoundsStopEveryWrite) {
  DeviceContext dc(10, 10);
  Rect clip{2, 2, 5, 5};
  dc.SetClip(&clip);
  // Right and bottom edges of a clip are exclusive, so only columns and rows 2 to 4 are painted.
  dc.FillSolidRect(-100, -100, 1000, 1000, kRed);
  EXPECT_EQ(dc.GetPixel(2, 2), kRed);
  EXPECT_EQ(dc.GetPixel(4, 4), kRed);
  EXPECT_EQ(dc.GetPixel(5, 4), 0u);
  EXPECT_EQ(dc.GetPixel(1, 2), 0u);
  EXPECT_EQ(dc.BkColour(), kRed);  // the fill leaves its colour as background
  EXPECT_EQ(dc.ClipBox(), clip);
  // Without a clip, only the surface's own bounds are left to stop the next two writes.
  dc.SetClip(nullptr);
  dc.SetPixel(10, 0, kRed);  // outside: journaled, not written
  dc.SetPixel(-1, 0, kRed);
  // A read outside gives kInvalidColour, which can't be mistaken for an unpainted 0.
  EXPECT_EQ(dc.GetPixel(10, 0), kInvalidColour);
  // One fill and two SetPixel calls; changing the clip isn't journaled.
  EXPECT_EQ(dc.Journal().size(), 3u);
}

TEST(DeviceContext, RectangleOutlineKeepsItsInsideWithTheHollowBrush) {
  DeviceContext dc(10, 10);
  dc.SelectPen(Pen{kRed, 1});
  // The corners come in reverse order and are swapped to 1 1 6 6. The far edges are exclusive, so
  // the last painted corner is (5, 5).
  dc.Rectangle(6, 6, 1, 1);  // normalised
  EXPECT_EQ(dc.GetPixel(1, 1), kRed);
  EXPECT_EQ(dc.GetPixel(5, 5), kRed);
  EXPECT_EQ(dc.GetPixel(6, 5), 0u);
  EXPECT_EQ(dc.GetPixel(3, 3), 0u);
  // No brush was selected before this, so the first rectangle used the default hollow one.
  dc.SelectBrush(Brush{false, kGreen});
  dc.Rectangle(1, 1, 6, 6);
  EXPECT_EQ(dc.GetPixel(3, 3), kGreen);
  EXPECT_EQ(dc.JournalText()[0], "rect 1 1 6 6 c=0000ff w=1");
}

TEST(DeviceContext, SaveAndRestoreState) {
  DeviceContext dc(4, 4);
  // The returned level can be restored later, whatever was saved on top of it, while -1 undoes
  // just the latest save.
  const int level = dc.SaveState();
  dc.SelectPen(Pen{kRed, 3});
  dc.SetBkColour(kGreen);
  dc.SaveState();
  dc.SetBkColour(0);
  EXPECT_TRUE(dc.RestoreState(-1));
  EXPECT_EQ(dc.BkColour(), kGreen);
  EXPECT_TRUE(dc.RestoreState(level));
  EXPECT_EQ(dc.CurrentPen().width, 1);
  EXPECT_EQ(dc.BkColour(), 0xFFFFFFu);
  // Both saves are used up by now, so there is nothing left to restore.
  EXPECT_FALSE(dc.RestoreState(-1));
}

// The heights fit 96 pixels to the inch, rounded down: 90 tenths of a point give 90 * 96 / 720 =
// 12, and 110 give 14. The advance is three quarters of the height, also rounded down (14 gives
// 10), and neither falls below 1. A height of 0 selects the design size of 8, and a negative one
// counts as its absolute value. INT_MIN is included because negating it overflows an int.
TEST(BitmapFont, MetricFollowsThePointHeight) {
  struct Case {
    int tenths, height, advance;
  } cases[] = {{70, 9, 6},
               {90, 12, 9},
               {110, 14, 10},
               {0, 8, 6},
               {-90, 12, 9},
               {5, 1, 1},
               // A hostile record's height is held to 2048 pixels.
               {INT_MAX, 2048, 1536},
               {INT_MIN, 2048, 1536}};
  for (const Case& c : cases) {
    BitmapFont f = BitmapFont::FromPointHeight(c.tenths, 400, false);
    EXPECT_EQ(f.height, c.height) << c.tenths;
    EXPECT_EQ(f.Advance(), c.advance) << c.tenths;
    EXPECT_EQ(f.TextWidth("abc"), 3 * c.advance);
  }
  EXPECT_TRUE(BitmapFont::FromPointHeight(90, 700, false).bold);
  BitmapFont u = BitmapFont::FromPointHeight(0, 400, true);
  // A space has no pixels of its own, so only the underline in the bottom row, 7 of 0 to 7, shows.
  EXPECT_TRUE(u.CellPixel(' ', 0, 7));
  EXPECT_FALSE(u.CellPixel(' ', 0, 6));
  // 'I' at design size: the top bar covers columns 1 to 3 of row 0
  BitmapFont d;
  EXPECT_FALSE(d.CellPixel('I', 0, 0));
  EXPECT_TRUE(d.CellPixel('I', 1, 0));
  EXPECT_TRUE(d.CellPixel('I', 3, 0));
  EXPECT_FALSE(d.CellPixel('I', 5, 0));
}

TEST(DeviceContext, TextIsAlignedAndClipped) {
  DeviceContext dc(40, 20);
  dc.SetTextColour(kRed);
  dc.SetBkMode(kTransparent);
  dc.SetTextAlign(kTaRight | kTaBottom);
  int w = 0, h = 0;
  dc.GetTextExtent("II", &w, &h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 8);
  dc.TextOutClipped(20, 10, Rect{0, 0, 40, 20}, "II");
  // right-aligned at x 20, bottom at y 10: cells 8..13 and 14..19, rows 2..9
  EXPECT_EQ(dc.GetPixel(9, 2), kRed);
  // The top bar starts at column 1 of each cell: 8 + 1 = 9 and 14 + 1 = 15.
  EXPECT_EQ(dc.GetPixel(15, 2), kRed);
  EXPECT_EQ(dc.GetPixel(20, 2), 0u);
  dc.SetTextAlign(kTaLeft | kTaTop);
  dc.SetBkMode(kOpaque);
  dc.SetBkColour(kGreen);
  // The clip ends at x 3, inside the first cell: column 0 shows background, column 1 the bar, and
  // column 3 stays untouched.
  dc.TextOutClipped(0, 12, Rect{0, 12, 3, 20}, "II");
  EXPECT_EQ(dc.GetPixel(0, 12), kGreen);
  EXPECT_EQ(dc.GetPixel(1, 12), kRed);
  EXPECT_EQ(dc.GetPixel(3, 12), 0u);  // clipped
  EXPECT_EQ(dc.JournalText()[1], "text 0 12 clip 0 12 3 20 c=0000ff bk=00ff00 opaque \"II\"");
}

TEST(DeviceContext, SavesAReadablePng) {
  // The width needs two bytes in the header, and the 225250 raw bytes need four stored blocks of
  // at most 65535, so splitting is covered too.
  DeviceContext dc(300, 250, 0x102030);
  dc.SetPixel(0, 0, Rgb(1, 2, 3));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vorlan-dc-" + std::to_string(::getpid()) + ".png"))
                               .string();
  ASSERT_TRUE(dc.SavePng(path));
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.begin() + 8),
            (std::vector<unsigned char>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  // A chunk starts with a 4-byte length, so its type is at 8 + 4 = 12 and its data at 16. Width
  // comes first, high byte first.
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(png[16 + 2], 300 >> 8);
  EXPECT_EQ(png[16 + 3], 300 & 0xFF);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB
  // IDAT: zlib header, first stored block header, then the first row: filter
  // byte and the pixel written.
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  const std::size_t data = 41 + 2 + 5;
  EXPECT_EQ(png[data], 0);
  EXPECT_EQ(png[data + 1], 1);
  EXPECT_EQ(png[data + 2], 2);
  EXPECT_EQ(png[data + 3], 3);
  // The second pixel still has the fill colour 0x102030, whose low byte is red.
  EXPECT_EQ(png[data + 4], 0x30);
  const std::size_t raw = 250 * (300 * 3 + 1);
  const std::size_t blocks = (raw + 65534) / 65535;
  // In order: signature, IHDR, IDAT framing, zlib header, block headers, rows, zlib checksum,
  // IEND. An exact match leaves no room for further chunks.
  EXPECT_EQ(png.size(), 8 + 25 + 12 + 2 + blocks * 5 + raw + 4 + 12);
}

TEST(DeviceContext, LoadsAWindowBitmapOfItsOwnSizeOnly) {
  DeviceContext dc(2, 1);
  // Three bytes per pixel in the order red, green, blue, so a 2 by 1 surface takes exactly 6. A
  // wrong count is refused before any pixel changes.
  EXPECT_TRUE(dc.LoadSurface({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(dc.GetPixel(1, 0), Rgb(4, 5, 6));
  EXPECT_FALSE(dc.LoadSurface({1, 2, 3}));
  EXPECT_EQ(dc.GetPixel(0, 0), Rgb(1, 2, 3));
  EXPECT_TRUE(dc.Journal().empty());
}

TEST(SurfaceWindow, HandsOutItsSurfaceInTheDefaultStateAndIsFoundById) {
  SurfaceWindow window(64, 32);
  DeviceContext* dc = window.GetDC();
  dc->SelectPen(Pen{kRed, 5});
  window.ReleaseDC(dc);
  EXPECT_EQ(window.OutstandingContexts(), 0);
  // The pen of width 5 chosen by the last borrower must not reach the next one.
  EXPECT_EQ(window.GetDC()->CurrentPen().width, 1);
  RegisterWindow(7, &window);
  EXPECT_EQ(FindWindow(7), &window);
  // The registry hands back the pointer it was given, and the window is a local, so the entry has
  // to go before the test ends.
  UnregisterWindow(7);
  EXPECT_EQ(FindWindow(7), nullptr);
}
