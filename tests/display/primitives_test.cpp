// Drawing primitives over the current frame store.
#include <cmath>

#include "base/flavour.h"
#include "display/frame_memory.h"
#include "display/line_clip.h"
#include "display_test_support.h"

namespace {

using vorlan::platform::Rect;

class Primitives : public FrameStoreTest {};

// A move is taken relative to the viewport origin and then tested against the viewport: 100 + 10 =
// 110 is inside, but 100 + 150 = 250 is beyond 200 and sends the point to frame (0, 0), not to the
// viewport's corner.
TEST_F(Primitives, MovingOutsideTheViewportGoesToTheFrameOrigin) {
  SetViewportRect(200, 200, 100, 100);  // ordered
  f64 x = -1, y = -1;
  MoveToPoint(10, 10);
  GetCurrentPoint(&x, &y);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 110);
  MoveToPoint(150, 0);
  GetCurrentPoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Unlike MoveToPoint, SetCurrentPoint accepts a position outside the viewport, and the relative
  // reading gives the same 150 back.
  SetCurrentPoint(150, 0);
  EXPECT_EQ(GetCurrentPointRel().x, 150);
}

TEST_F(Primitives, PixelsAreRelativeToTheViewportOriginAndClippedToIt) {
  SetViewportRect(100, 100, 200, 200);
  SetPixelColour(4);  // red in every table
  PutPixel(0, 0);
  // Column 101 becomes frame column 201, one past the inclusive right edge of 200, so it adds no
  // item to the list.
  PutPixel(101, 0);
  ASSERT_EQ(List().Items().size(), 1u);
  EXPECT_EQ(List().Items()[0].x0, 100);
  EXPECT_EQ(List().Items()[0].y0, 100);
  EXPECT_EQ(List().Items()[0].colour, 0x0000FFu);
  // 100 - 101 is frame column -1, which has no pixel. The -1 result stays distinct from colour 0,
  // read on the next line.
  EXPECT_EQ(GetPixelXY(-101, 0), -1);
  EXPECT_EQ(GetPixelXY(0, 0), 0);
}

// The clear writes 0 and ignores the drawing colour 77. It depends on the viewport: with a smaller
// one the same call leaves the old 9s, neither clearing nor filling the part that would fit.
TEST_F(Primitives, AFullFrameFilledRectangleClearsTheFrameStore) {
  SetPixelColour(77);
  index_.assign(index_.size(), 9);
  DrawRectangle(3, 0, 0, 511, 511);
  EXPECT_EQ(std::count(index_.begin(), index_.end(), 0), 512 * 512);
  ASSERT_EQ(List().Items().size(), 2u);  // the white strip and frame of the clear
  EXPECT_EQ(List().Items()[1].colour, vorlan::flavour::kClearedFrameOutline);
  EXPECT_EQ(List().Items()[1].right, 511);

  index_.assign(index_.size(), 9);
  SetViewportRect(0, 0, 300, 300);
  DrawRectangle(3, 0, 0, 511, 511);
  EXPECT_EQ(Pixel(5, 5), 9) << "(511, 511) lies outside a smaller viewport";
}

// The corners are put in order first, and both ends belong to the fill: columns 100 to 300 and
// rows 10 to 12. The host's update rectangle and the list item carry the ordered values too.
TEST_F(Primitives, AFilledRectangleGivenRightToLeftFillsItsSpan) {
  SetPixelColour(50);
  DrawRectangle(3, 300, 10, 100, 12);
  EXPECT_EQ(Pixel(99, 11), 0);
  EXPECT_EQ(Pixel(100, 10), 50);
  EXPECT_EQ(Pixel(300, 12), 50);
  EXPECT_EQ(Pixel(301, 11), 0);
  EXPECT_EQ(Pixel(200, 13), 0);
  EXPECT_EQ(Host().calls.back(), "update 100 10 300 12");
  const DrawItem& fill = List().Items().back();
  EXPECT_EQ(fill.kind, kItemFilledRect);
  EXPECT_EQ(fill.left, 100);
}

// A vertical line from row 5 to row 8 covers rows 5 to 7 only, whereas the sloping line and the
// horizontal one, here drawn right to left, include their end pixel.
TEST_F(Primitives, PixelLinesLeaveOutTheEndOfAVerticalLine) {
  BeginFrameDrawing();
  SetPixelColour(60);
  MoveToPoint(10, 5);
  LineToPixels(10, 8);
  EXPECT_EQ(Pixel(10, 5), 60);
  EXPECT_EQ(Pixel(10, 7), 60);
  EXPECT_EQ(Pixel(10, 8), 0);
  MoveToPoint(0, 20);
  LineToPixels(3, 21);  // stepping: (0, 20), then (1, 20), (2, 20), (3, 21)
  EXPECT_EQ(Pixel(0, 20), 60);
  EXPECT_EQ(Pixel(2, 20), 60);
  EXPECT_EQ(Pixel(3, 21), 60);
  EXPECT_EQ(Pixel(3, 20), 0);
  MoveToPoint(40, 30);
  LineToPixels(30, 30);
  EXPECT_EQ(Pixel(30, 30), 60);
  EXPECT_EQ(Pixel(40, 30), 60);
  EndFrameDrawing();
  // Nothing drawn between BeginFrameDrawing and EndFrameDrawing here makes the host repaint, not
  // even the closing call.
  EXPECT_TRUE(Host().calls.empty());
}

TEST_F(Primitives, AnArcStepsItsAngleDownwardsInFixedSteps) {
  SetPixelColour(4);
  MoveToPoint(120, 100);
  DrawArc(100, 100, 90);
  const auto& items = List().Items();
  // from 0 down to -pi/2 in steps of 0.9 / 20 rad
  ASSERT_EQ(items.size(), std::size_t(std::floor(M_PI / 2 / 0.045)) + 1);
  EXPECT_EQ(items.front().x0, 120);
  EXPECT_EQ(items.front().y0, 100);
  EXPECT_EQ(items[1].x0, 100 + int(20 * std::cos(-0.045)));
  EXPECT_EQ(items.back().y0, 100 + int(20 * std::sin(-0.045 * 34)));

  MoveToPoint(0, 0);
  DrawArc(100, 100, 0);
  DrawArc(600, 100, 10);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Invalid parameter passed to FG routine"});
}

// The clippers move the end points in place and return 1 when part of the line is inside, 0 when
// none is. For example, -10 to 20 along y = 5 becomes 0 to 10.
TEST_F(Primitives, LinesAreClippedBySides) {
  f64 x0 = -10, y0 = 5, x1 = 20, y1 = 5;
  EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, 0, 0, 10, 10), 1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y0, 5);
  x0 = -10, y0 = 20, x1 = -5, y1 = 30;
  EXPECT_EQ(ClipLine(&x0, &y0, &x1, &y1, 0, 0, 10, 10), 0);
  i32 a = -10, b = -10, c = 20, d = 20;
  EXPECT_EQ(ClipLineInt(&a, &b, &c, &d, 0, 0, 10, 10), 1);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 0, 10, 10}));
  // x = 11 is past the right side and y = -1 is before the first row, so two bits are set, one for
  // each side crossed.
  EXPECT_EQ(LineOutCode(11, -1, 0, 0, 10, 10), 4 | 2);

  i32 line[4] = {-10, 5, 20, 5};
  // The rectangle's corners are given in reverse here; ClipLineCorners accepts either order and
  // keeps the line in one array of four.
  EXPECT_EQ(ClipLineCorners(line, 10, 10, 0, 0), 1);
  EXPECT_EQ((std::vector<int>{line[0], line[2]}), (std::vector<int>{0, 10}));
  i32 diagonal[4] = {-10, -10, 20, 20};
  EXPECT_EQ(ClipLineCorners(diagonal, 0, 0, 10, 10), 1);
  EXPECT_EQ((std::vector<int>{diagonal[0], diagonal[1], diagonal[2], diagonal[3]}),
            (std::vector<int>{0, 0, 10, 10}));
  i32 away[4] = {20, 0, 30, 5};
  EXPECT_EQ(ClipLineCorners(away, 0, 0, 10, 10), 0);
}

TEST_F(Primitives, QuadrilateralsFillTheirSpansFromTheEdgeTable) {
  std::vector<i16> storage(kQuadLines * 4, kQuadEmpty);
  auto table = reinterpret_cast<i16(*)[4]>(storage.data());
  SetQuadEdgeTable(table);
  const i32 x[5] = {10, 50, 50, 10, 10}, y[5] = {10, 10, 50, 50, 10};
  SetQuad(x, y);
  EXPECT_EQ(table[10][0], 10);
  EXPECT_EQ(table[10][1], 50);
  EXPECT_EQ(table[49][1], 50);
  EXPECT_EQ(table[50][0], kQuadEmpty);
  EXPECT_EQ(table[9][0], kQuadEmpty);
  BeginFrameDrawing();
  SetPixelColour(70);
  FillQuadSpans();
  EndFrameDrawing();
  EXPECT_EQ(Pixel(10, 10), 70);
  EXPECT_EQ(Pixel(50, 49), 70);
  EXPECT_EQ(Pixel(30, 50), 0);
  EXPECT_EQ(table[10][0], kQuadEmpty) << "the lines used are emptied";

  // A fifth crossing on a line is reported and dropped.
  const i32 zx[5] = {0, 100, 0, 100, 0}, zy[5] = {0, 2, 0, 2, 0};
  // All four edges run between y = 0 and y = 2, so one call uses up the four entries of a line.
  // With no fill in between to empty them, the second call brings the fifth crossing.
  SetQuad(zx, zy);
  SetQuad(zx, zy);
  EXPECT_EQ(Errors().back(), "Program error - SetQuad");
  // The table lives in this test's local storage, so it must be detached before that storage goes.
  SetQuadEdgeTable(nullptr);
}

// Four one-pixel-thick bars in colour 16 enclose columns 21 to 59 and rows 21 to 39. The fill
// keeps inside them, and the update sent to the host is exactly the box it covered.
TEST_F(Primitives, SeedFillStopsAtItsBorderAndAtTheViewport) {
  BeginFrameDrawing();
  SetPixelColour(16);
  DrawRectangle(3, 20, 20, 60, 20);
  DrawRectangle(3, 20, 40, 60, 40);
  DrawRectangle(3, 20, 20, 20, 40);
  DrawRectangle(3, 60, 20, 60, 40);
  EndFrameDrawing();
  SetPixelColour(16);
  EXPECT_EQ(FloodFill(20, 20, 4), 0) << "already in the drawing colour";
  SetPixelColour(90);
  EXPECT_EQ(FloodFill(40, 30, 4), 1);
  EXPECT_EQ(Pixel(21, 21), 90);
  EXPECT_EQ(Pixel(59, 39), 90);
  EXPECT_EQ(Pixel(20, 30), 16);
  EXPECT_EQ(Pixel(61, 30), 0);
  EXPECT_EQ(Host().calls.back(), "update 21 21 59 39");

  // An open region is filled only as far as the viewport reaches.
  SetViewportRect(300, 300, 320, 310);
  // The seed is relative to the viewport, so (5, 5) is frame (305, 305). The viewport's edges are
  // inclusive and are filled as well.
  EXPECT_EQ(FloodFill(5, 5, 8), 1);
  EXPECT_EQ(Pixel(300, 300), 90);
  EXPECT_EQ(Pixel(320, 310), 90);
  EXPECT_EQ(Pixel(321, 305), 0);
  EXPECT_EQ(Pixel(310, 311), 0);
}

// Mode 0 stores the covered pixels and draws; mode 1 puts them back. Since the start pixel is
// skipped, saved[0] belongs to column 11 and saved[1] to column 12, where the 33 was.
TEST_F(Primitives, SaveUnderDrawingPutsBackWhatWasBeneath) {
  index_[std::size_t(511 - 10) * 512 + 12] = 33;  // frame (12, 10)
  BeginFrameDrawing();
  SetPixelColour(31);
  u8 saved[64] = {};
  SetCurrentPoint(10, 10);
  SaveUnderLine(0, 20, 10, saved, sizeof saved);
  EXPECT_EQ(Pixel(10, 10), 0) << "the start pixel is not drawn";
  EXPECT_EQ(Pixel(12, 10), 31);
  EXPECT_EQ(Pixel(20, 10), 31);
  EXPECT_EQ(saved[1], 33);
  // The line runs from the current point, so the start must be set again for the restoring pass to
  // walk the same pixels in the same order as the saved bytes.
  SetCurrentPoint(10, 10);
  SaveUnderLine(1, 20, 10, saved, sizeof saved);
  EXPECT_EQ(Pixel(12, 10), 33);
  EXPECT_EQ(Pixel(20, 10), 0);

  u8 small[3] = {};
  SetCurrentPoint(10, 20);
  // Three bytes hold columns 11 to 13. Drawing stops there, because a pixel that was not saved
  // could not be put back.
  SaveUnderLine(0, 20, 20, small, sizeof small);
  EXPECT_EQ(Pixel(13, 20), 31);
  EXPECT_EQ(Pixel(14, 20), 0) << "nothing beyond the saved bytes";

  std::vector<u8> rect(kSaveUnderRectBytes);
  SaveUnderRect(0, 100, 100, 110, 105, rect.data());
  EXPECT_EQ(Pixel(100, 100), 31);
  EXPECT_EQ(Pixel(110, 105), 31);
  SaveUnderRect(1, 100, 100, 110, 105, rect.data());
  EXPECT_EQ(Pixel(100, 100), 0);
  EXPECT_EQ(Pixel(105, 105), 0);
  EndFrameDrawing();
}

// SetPenColour returns the colour it replaces, so a caller can restore it. maxX is the last
// column, not the width, and InFrame agrees: 511 is inside, 512 outside. After InitGraphicsMode
// the drawing colour is 255 and the viewport is the whole frame.
TEST_F(Primitives, SettingsAreKeptAndReturned) {
  EXPECT_EQ(SetPenColour(5), 0);
  EXPECT_EQ(SetPenColour(6), 5);
  EXPECT_EQ(GetPenColour(), 6);
  SetLinePattern(0x0F0F);
  EXPECT_EQ(GetLinePattern(), 0x0F0F);
  ModeInfoType info{};
  GetModeInfo(&info);
  EXPECT_EQ(info.maxX, 511);
  EXPECT_EQ(info.colours, 256);
  EXPECT_EQ(InitGraphicsMode(0), 1);
  EXPECT_EQ(GetPixelColour(), 255);
  Rect viewport;
  GetViewportRect(&viewport);
  EXPECT_EQ(viewport, (Rect{0, 0, 511, 511}));
  EXPECT_TRUE(InFrame(511, 0));
  EXPECT_FALSE(InFrame(512, 0));
}

}  // namespace
