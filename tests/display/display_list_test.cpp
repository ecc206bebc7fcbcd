// Display lists: recording, erasing, immediate drawing and replay.
#include "display_test_support.h"

namespace {

using vorlan::platform::Rect;
using vorlan::platform::SurfaceWindow;

// Drawing through the list both appends an item and draws on the window, whose journal records the
// result; the tests compare the two through Items() and Journal(). The base fixture has frame
// store 1 current on a 512 x 512 window, so recorded coordinates map one to one to it. Replay
// writes to that same journal unless another context is given, so a test clears the journal first
// when it has to tell replay from first drawing.
class DisplayLists : public FrameStoreTest {
 protected:
  std::vector<std::string> Journal() { return window_.Surface().JournalText(); }

  const u8 kLeftBottom[3] = {0, 0, 1};
};

TEST_F(DisplayLists, ALineMeetsARectangleUnlessBothEndsLieOnOneOuterSide) {
  // The line x + y = 100 really misses the rectangle, whose nearest corner is 60, 60. It still
  // counts as meeting it, because one end lies to the left and the other above, so no single side
  // has both. The second line has both ends left of 60.
  List().DrawLine(0, 100, 100, 0, 0x0000FF, 1);
  const DrawItem& line = List().Items().back();
  EXPECT_TRUE(List().Intersect(line, Rect{60, 60, 100, 100}));
  DrawItem left;
  left.SetLine(0, 0, 10, 50, 0, 1);
  EXPECT_FALSE(List().Intersect(left, Rect{60, 60, 100, 100}));

  window_.Surface().ClearJournal();
  List().RedrawVFS(Rect{0, 0, 511, 511}, Rect{60, 60, 100, 100}, nullptr);
  EXPECT_EQ(Journal(), std::vector<std::string>{"line 0 100 100 0 c=0000ff w=1"});
  List().RedrawVFS(Rect{0, 0, 511, 511}, Rect{200, 200, 300, 300}, nullptr);
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(DisplayLists, ErasingKeepsItemsThatOnlyTouchTheRightEdge) {
  List().DrawPoint(50, 20, 0xFF);
  List().DrawRect(50, 10, 60, 30, 0xFF);
  List().DrawRect(10, 10, 20, 20, 0xFF);
  // Put in order, the area is 0 to 50 by 0 to 40. The point at x = 50 goes, but the rectangle that
  // starts there stays. The answer is the number of items left.
  EXPECT_EQ(List().EraseRect(50, 0, 0, 40), 1);  // corners given reversed
  EXPECT_EQ(List().Items()[0].kind, kItemFilledRect);
  EXPECT_EQ(List().Items()[0].left, 50);
}

TEST_F(DisplayLists, ABlackFillTakesAwayTheTextBeneathItAColouredOneDoesNot) {
  const i32 h = List().DrawText(100, 100, DisplayFonts[0], nullptr, "Text", kLeftBottom, 0xFF, 0);
  EXPECT_EQ(h, 9);  // 7 pt
  ASSERT_EQ(List().Items().size(), 1u);
  const DrawItem& text = List().Items()[0];
  EXPECT_EQ(text.kind, kItemText);
  // left aligned: x to x + w + 1; bottom aligned: y - h to y
  EXPECT_EQ(text.left, 100);
  EXPECT_EQ(text.right, 100 + 4 * 6 + 1);
  EXPECT_EQ(text.top, 91);
  EXPECT_EQ(text.bottom, 100);
  List().DrawRect(90, 90, 110, 110, 0x0000FF);
  EXPECT_EQ(List().Items().size(), 2u);
  // The fill ends at x = 110 and the text at 125, yet the whole text item goes, and the coloured
  // rectangle with it.
  List().DrawRect(90, 90, 110, 110, 0);
  ASSERT_EQ(List().Items().size(), 1u);
  EXPECT_EQ(List().Items()[0].kind, kItemFilledRect);
  EXPECT_EQ(List().Items()[0].colour, 0u);
}

TEST_F(DisplayLists, ReplayScalesPenWidthsToTheWindow) {
  List().DrawLine(10, 10, 100, 10, 0x00FF00, 2);
  // A negative width is not scaled: it comes out as 1, while the width 2 above doubles to 4 with
  // the window.
  List().DrawLine(10, 20, 100, 20, 0x00FFFF, -1);
  SurfaceWindow big(1024, 1024);
  window_.Surface().ClearJournal();
  List().RedrawVFS(Rect{0, 0, 1023, 1023}, Rect{0, 0, 1023, 1023}, &big.Surface());
  EXPECT_EQ(big.Surface().JournalText(),
            (std::vector<std::string>{"line 20 20 200 20 c=00ff00 w=4",
                                      "line 20 40 200 40 c=00ffff w=1"}));
  EXPECT_EQ(big.Surface().GetPixel(50, 21), 0x00FF00u);
  EXPECT_EQ(big.Surface().GetPixel(50, 41), 0u);
  EXPECT_TRUE(Journal().empty()) << "a given context is drawn on, not the window";
  EXPECT_EQ(List().ToWindowX(10), 10.0) << "scales come back after the replay";
}

TEST_F(DisplayLists, AChangeOfWidthAloneKeepsThePen) {
  List().DrawLine(0, 0, 50, 0, 0x0000FF, 1);
  // The colour is unchanged, so the width 3 is not taken up and the line is drawn with w=1. A test
  // that needs a new width drawn has to change the colour too.
  List().DrawLine(0, 5, 50, 5, 0x0000FF, 3);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"line 0 0 50 0 c=0000ff w=1", "line 0 5 50 5 c=0000ff w=1"}));
}

TEST_F(DisplayLists, BracketMisuseIsReported) {
  List().FinishDrawing();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - FinishDrawing 0"});
  List().PrepareForDrawing();
  // Nested calls share one context: one is outstanding after two calls, and none after two
  // FinishDrawing calls.
  List().PrepareForDrawing();
  List().DrawPoint(1, 1, 0xFF);  // drawn on the bracket's context
  EXPECT_EQ(window_.OutstandingContexts(), 1);
  List().FinishDrawing();
  List().FinishDrawing();
  EXPECT_EQ(window_.OutstandingContexts(), 0);
  EXPECT_EQ(Journal(), std::vector<std::string>{"pixel 1 1 c=0000ff"});
  DrawItem odd;
  odd.kind = 3;
  EXPECT_FALSE(List().Intersect(odd, Rect{0, 0, 511, 511}));
  EXPECT_EQ(Errors().back(), "Program error - CVfs::Intersect type=3");
}

TEST_F(DisplayLists, TextRowsAndColumnsAreErasedOnlyOnTheirGrid) {
  List().DrawPoint(10, 45, 0xFF);
  // 40 is off the grid, so the point at y = 45 stays. The 8 is not an item count, since the list
  // holds one item.
  EXPECT_EQ(List().EraseTextRow(0, 40, 100), 8);
  EXPECT_EQ(List().Items().size(), 1u);
  EXPECT_EQ(List().EraseTextRow(0, 32, 100), 0);
  List().DrawPoint(40, 10, 0xFF);
  EXPECT_EQ(List().EraseTextColumn(33, 0, 100), 1);
  EXPECT_EQ(List().EraseTextColumn(32, 0, 100), 0);
}

TEST_F(DisplayLists, DrawingInMemoryOnlyRecordsAndReplayWaits) {
  BeginFrameDrawing();
  EXPECT_EQ(List().DrawLine(0, 0, 10, 10, 0xFF, 1), 0);
  EXPECT_EQ(List().Items().size(), 1u);
  List().RedrawVFS(Rect{0, 0, 511, 511}, Rect{0, 0, 511, 511}, nullptr);
  EXPECT_TRUE(Journal().empty());
  EndFrameDrawing();
  List().RedrawVFS(Rect{0, 0, 511, 511}, Rect{0, 0, 511, 511}, nullptr);
  EXPECT_EQ(Journal(), std::vector<std::string>{"line 0 0 10 10 c=0000ff w=1"});
}

TEST_F(DisplayLists, ClipRectanglesInARowCollapseAndAreNeverErased) {
  DrawItem clip;
  clip.kind = kItemClip;
  clip.right = 10;
  List().AddItem(clip);
  clip.right = 20;
  List().AddItem(clip);
  ASSERT_EQ(List().Items().size(), 1u);
  EXPECT_EQ(List().Items()[0].right, 20);
  EXPECT_EQ(List().EraseRect(0, 0, 511, 511), 1);
  EXPECT_GE(List().Items().capacity(), 1500u);
}

TEST_F(DisplayLists, RecordingGoesToTheCurrentFrameStore) {
  SurfaceWindow other(512, 512);
  std::vector<u8> buffer(512 * 512);
  ASSERT_EQ(Open(2, &other, buffer.data()), 0);
  CVfs& second = *FindVFS(2)->displayList;
  // Opening store 2 did not make it current, so the point is drawn on store 2's window but
  // recorded in store 1's list.
  second.DrawPoint(3, 3, 0xFF);
  EXPECT_TRUE(second.Items().empty());
  EXPECT_EQ(List().Items().size(), 1u);
  EXPECT_EQ(other.Surface().JournalText(), std::vector<std::string>{"pixel 3 3 c=0000ff"});
}

TEST_F(DisplayLists, ReplayedTextKeepsItsFontColourAndClip) {
  DisplayFontType font = DisplayFonts[4];  // 11 pt underlined, own colour white
  const u8 centred[3] = {1, 2, 2};
  List().DrawText(200, 50, font, nullptr, "nm", centred, 0x0000FF, 0x000000);
  const DrawItem text = List().Items()[0];
  // The text would start at 190; the recorded box begins one pixel earlier and ends at 189 + 20 +
  // 1 = 210. GetTextRect below gives inclusive edges instead, 0 to 19 for the same width.
  EXPECT_EQ(text.left, 200 - 10 - 1);  // w = 2 * 10, centred
  EXPECT_EQ(text.top, 50);
  EXPECT_EQ(text.bottom, 50 + 14);
  window_.Surface().ClearJournal();
  List().RedrawVFS(Rect{0, 0, 511, 511}, Rect{0, 0, 511, 511}, nullptr);
  EXPECT_EQ(Journal(), std::vector<std::string>{
                           "text 200 50 clip 189 50 210 64 c=ffffff bk=000000 opaque \"nm\""});
  vorlan::platform::Rect r;
  List().GetTextRect(&r, 10, 30, font, "nm", centred);
  EXPECT_EQ(r, (Rect{0, 30, 19, 43}));  // code 1 moves left by w / 2
}

}  // namespace
