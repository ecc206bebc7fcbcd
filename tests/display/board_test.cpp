// Display-board emulation: output look-up tables and the cross-hair cursor.
#include "base/flavour.h"
#include "display_test_support.h"
#include "platform/ui.h"

namespace {

class Board : public DisplayTest {};

TEST_F(Board, AnOutOfRangeColourLeavesTheTableAsItWas) {
  u16 red[256], green[256], blue[256];
  ASSERT_EQ(GetOutputLUT(1, red, green, blue), 0);
  const u16 before = green[100];
  u16 bad_green[256];
  std::copy(green, green + 256, bad_green);
  bad_green[100] = 256;
  // Entry 0 gets a legal change ahead of the bad entry 100; not finding the 7 afterwards shows
  // that no part of a refused table is kept.
  bad_green[0] = 7;
  EXPECT_EQ(SetOutputLUT(1, red, bad_green, blue), kBoardInvalidParameter);
  ASSERT_EQ(GetOutputLUT(1, red, green, blue), 0);
  EXPECT_EQ(green[100], before);
  EXPECT_NE(green[0], 7);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Invalid parameter passed to FG routine");
  EXPECT_EQ(SetOutputLUTEntry(1, 5, 0, 300, 0), kBoardInvalidParameter);
}

TEST_F(Board, OnlyTheActiveTableReachesThePalette) {
  ASSERT_EQ(SelectOutputLUT(0), 0);
  // Zeroes the host's count of palette updates: writing table 3 while table 0 is active leaves it
  // at 0, selecting table 3 makes it 1, and a write to the now active table makes it 2.
  Host().palettes = 0;
  EXPECT_EQ(SetOutputLUTEntry(3, 40, 1, 2, 3), 0);
  EXPECT_EQ(Host().palettes, 0);
  u16 r = 0, g = 0, b = 0;
  EXPECT_EQ(GetOutputLUTEntry(3, 40, &r, &g, &b), 0);
  EXPECT_EQ((std::vector<u16>{r, g, b}), (std::vector<u16>{1, 2, 3}));
  EXPECT_EQ(SelectOutputLUT(3), 0);
  EXPECT_EQ(Host().palettes, 1);
  EXPECT_EQ(Host().green[40], 2);
  EXPECT_EQ(SetOutputLUTEntry(3, 41, 9, 9, 9), 0);
  EXPECT_EQ(Host().palettes, 2);

  u8 r8[256], g8[256], b8[256];
  EXPECT_EQ(GetOutputLUT8(3, r8, g8, b8), 0);
  EXPECT_EQ(r8[41], 9);
  g8[41] = 200;
  EXPECT_EQ(SetOutputLUT8(3, r8, g8, b8), 0);
  EXPECT_EQ(Host().green[41], 200);
}

TEST_F(Board, TableNumbersOutsideTheBoardAreReported) {
  ASSERT_EQ(SelectOutputLUT(2), 0);
  EXPECT_EQ(SelectOutputLUT(8), kInternalError);
  // A refused number leaves the earlier selection, 2, in force.
  EXPECT_EQ(GetSelectedOutputLUT(), 2);
  EXPECT_EQ(SetOutputLUTEntry(-1, 0, 0, 0, 0), kInternalError);
  EXPECT_EQ(SelectInputLUT(9), kInternalError);
  EXPECT_EQ(SelectInputLUT(0), 0);
  // The refused input table 9 is reported with the same N_OLUTS text as the output tables.
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Program error - N_OLUTS 8", "Program error - N_OLUTS -1",
                                      "Program error - N_OLUTS 9"}));
  EXPECT_EQ(CheckBoardStatus(0), 0);
}

TEST_F(Board, TheCursorSavesAndPutsBackThePixelsBeneathIt) {
  vorlan::platform::SurfaceWindow window(512, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  // Neighbouring pixels differ and lie between 40 and 46, clear of the cursor colour 31, so a
  // pixel put back wrongly or not at all would show.
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = u8(40 + i % 7);
  const std::vector<u8> before = index_;
  SetViewportRect(100, 100, 511, 511);  // the cursor ignores the origin
  SetPixelColour(31);
  BeginFrameDrawing();
  EXPECT_EQ(ShowCursor(1), 0);
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(Pixel(256, 256), 31);
  EXPECT_EQ(Pixel(256 + 24, 256), 31);
  EXPECT_EQ(Pixel(256, 256 - 23), 31);
  // An arm reaches 24 pixels from the centre, so the pixel at 25 is untouched. Rows are stored
  // bottom up: y 256 lies in row 511 - 256 = 255, and x 231 is the column.
  EXPECT_EQ(Pixel(256 - 25, 256), before[std::size_t(511 - 256) * 512 + 231]);
  const std::vector<u8> shown = index_;
  EXPECT_EQ(ShowCursor(1), 0);
  EXPECT_EQ(index_, shown) << "shown twice, drawn once";
  EXPECT_EQ(ShowCursor(0), 0);
  EXPECT_EQ(index_, before) << "every pixel back, the centre included";

  ShowCursor(1);
  // 512 is just outside the frame; the refused move leaves the shown cursor where it was.
  EXPECT_EQ(MoveCursor(512, 10), kBoardInvalidParameter);
  EXPECT_EQ(index_, shown);
  // The first argument is y and the second x: (300, 200) puts the centre at x 200, y 300.
  EXPECT_EQ(MoveCursor(300, 200), 0);
  EXPECT_EQ(Pixel(200, 300), 31);
  EXPECT_EQ(Pixel(256, 256), before[std::size_t(511 - 256) * 512 + 256]);
  ShowCursor(0);
  EXPECT_EQ(index_, before);
  EndFrameDrawing();
  // A hidden cursor still moves, for the next show; it is clipped to the
  // viewport like every primitive.
  EXPECT_EQ(MoveCursor(150, 110), 0);
  BeginFrameDrawing();
  ShowCursor(1);
  EXPECT_EQ(Pixel(110, 150), 31);
  EXPECT_EQ(Pixel(100, 150), 31);
  // Centred on x 110, the left arm would reach x 86; the viewport's edge at 100 cuts it, so x 99
  // keeps its pixel.
  EXPECT_EQ(Pixel(99, 150), before[std::size_t(511 - 150) * 512 + 99]);
  EndFrameDrawing();
}

TEST_F(Board, CursorColoursAboveThePaletteFallBackTo31) {
  u16 colour = 0;
  EXPECT_EQ(SetCursorColour(200), 0);
  GetCursorColour(&colour);
  EXPECT_EQ(colour, 200);
  // A refused colour is not simply ignored: the earlier 200 is lost and 31 takes its place.
  EXPECT_EQ(SetCursorColour(300), kBoardInvalidParameter);
  GetCursorColour(&colour);
  EXPECT_EQ(colour, 31);
  EXPECT_EQ(GetCursorColour(nullptr), 0);
}

TEST_F(Board, ClearingTheFrameStoreFillsItAndRestartsItsDisplayList) {
  vorlan::platform::SurfaceWindow window(600, 512);
  ASSERT_EQ(Open(1, &window), 0);
  VFS_set_current_vfs(1);
  // The non-zero fill lets the count of zeros below prove that exactly 512 x 512 pixels are
  // cleared, although the window is 600 wide.
  index_.assign(index_.size(), 3);
  CVfs& list = *CurrentVFS()->displayList;
  list.DrawLine(0, 0, 100, 100, 0xFF, 1);
  SetDisplayFlag(1);
  EXPECT_EQ(ClearFrameStore(), 0);
  EXPECT_EQ(GetDisplayFlag(), 1);
  EXPECT_EQ(std::count(index_.begin(), index_.end(), 0), 512 * 512);
  EXPECT_EQ(Host().calls, std::vector<std::string>{"update 0 0 511 511"});
  // The line drawn before is gone. The list starts over with two items, one for the strip from 512
  // to 599 beside the frame and one ending at the frame's edge, 511.
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ((std::vector<int>{list.Items()[0].left, list.Items()[0].right}),
            (std::vector<int>{512, 599}));
  EXPECT_EQ(list.Items()[1].right, 511);
  EXPECT_EQ(list.Items()[1].colour, vorlan::flavour::kClearedFrameOutline);
}

TEST(BoardCursor, CrossCursorMovesOrReportsTheBoardStatus) {
  auto& ui = vorlan::platform::DefaultUi();
  // The journal belongs to the shared default UI, so older entries must go before the counts below
  // mean anything.
  ui.ClearJournal();
  MoveCrossCursor(100, 200);
  EXPECT_TRUE(ui.Journal().empty());
  MoveCrossCursor(600, 10);  // outside the 512 x 512 frame
  ASSERT_EQ(ui.Journal().size(), 1u);
  EXPECT_EQ(ui.Journal()[0].text, "Invalid parameter passed to FG routine");
}

}  // namespace
