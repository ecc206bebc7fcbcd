// proclib's point collection over the displayed image, as the host drives
// it: a pick started by an operation, the mouse events reported back, the
// operation run once at the end.
#include "display/point_pick_support.h"

namespace {

using namespace point_pick_test;

TEST_F(PointPick, ThreePointsRunTheOperationOnceInImagePixels) {
  EXPECT_EQ(Start(kPickRotationPoints, 3, kRegionAngle), 0);
  EXPECT_EQ(g_host, (std::vector<std::string>{"open 7 60 -1 -1 Cursor Information",
                                              "pick 0 0 255 255 1 2"}));
  EXPECT_EQ(Event(kPickRotationPoints, 10, 20, 0), 0);
  EXPECT_TRUE(Shown("text 7 1 2 Select point 1/3      "));
  EXPECT_TRUE(Shown("text 7 2 2 Cursor position (5,10)    "));
  EXPECT_EQ(Event(kPickRotationPoints, 10, 20, 1), 0);
  EXPECT_EQ(Event(kPickRotationPoints, 40, 20, 1), 0) << "held: dropped";
  EXPECT_EQ(Event(kPickRotationPoints, 110, 20, 0), 0);
  EXPECT_EQ(Event(kPickRotationPoints, 110, 20, 1), 0);
  EXPECT_EQ(Event(kPickRotationPoints, 10, 120, 0), 0);
  EXPECT_TRUE(Shown("text 7 3 30 Angle   -90.0 "));
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(Event(kPickRotationPoints, 10, 120, 1), 1);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"rotate 1 (5,10)(55,10)(5,60)"}));
  EXPECT_EQ(g_host.back(), "close 7");
  // The pick is over: a stray event is refused and runs nothing.
  EXPECT_EQ(Event(kPickRotationPoints, 1, 1, 0), 1);
  EXPECT_EQ(g_ran.size(), 1u);
  EXPECT_EQ(Errors().back(), "Program error - SelectPointInVFS_Callback (1)");
}

TEST_F(PointPick, ShiftTurnsTheClickIntoTheSecondButton) {
  Start(kPickTranslateVector, 2, kRegionLine);
  Event(kPickTranslateVector, 300, 8, 1);  // pinned to the area
  Event(kPickTranslateVector, 30, 8, 0);
  EXPECT_TRUE(Shown("text 7 2 30 No of pixels (113,1)      "));
  keys::SetKeyDown(keys::kKeyShift, true);
  EXPECT_EQ(Event(kPickTranslateVector, 30, 8, 1), 1);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"translate 2 (127,4)(15,4)"}));
}

// Escape at any point ends the pick with the abort bit: the operation runs
// with its points in pick-area coordinates and the outline is gone.
TEST_F(PointPick, EscapeEndsThePickAndLeavesTheFrameAsItWas) {
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = u8(50 + i % 97);
  const std::vector<u8> before = index_;
  Start(kPickRotationPoints, 3, kRegionAngle);
  EXPECT_EQ(Event(kPickRotationPoints, 6, 6, 4), 1);  // at the first point
  Start(kPickRotationPoints, 3, kRegionAngle);
  Event(kPickRotationPoints, 20, 20, 0);  // the escape's bit is released
  Event(kPickRotationPoints, 20, 20, 1);
  for (int i = 0; i < 10; ++i) Event(kPickRotationPoints, i16(60 + i * 9), i16(30 + i * 5), 0);
  Event(kPickRotationPoints, 150, 75, 1);
  for (int i = 0; i < 10; ++i) Event(kPickRotationPoints, i16(20 + i * 3), i16(200 - i * 7), 0);
  EXPECT_NE(index_, before) << "the outline is shown";
  EXPECT_EQ(Event(kPickRotationPoints, 40, 150, 4), 1);
  EXPECT_EQ(index_, before);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"rotate 4 (6,6)(0,0)(0,0)",
                                             "rotate 4 (20,20)(150,75)(40,150)"}));
}

// A pick started while another is open cancels it, so that its operation
// releases what it prepared; the window is reused.
TEST_F(PointPick, ANewPickCancelsTheOpenOne) {
  Start(kPickRotationPoints, 3, kRegionAngle);
  Event(kPickRotationPoints, 20, 20, 1);
  Start(kPickTranslateVector, 2, kRegionLine);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"rotate 4 (20,20)(0,0)(0,0)"}));
  EXPECT_TRUE(Shown("clear 7"));
  // The button still counts as held until an event without it arrives.
  EXPECT_EQ(Event(kPickTranslateVector, 2, 2, 1), 0);
  Event(kPickTranslateVector, 2, 2, 0);
  Event(kPickTranslateVector, 2, 2, 1);
  Event(kPickTranslateVector, 4, 6, 0);
  EXPECT_EQ(Event(kPickTranslateVector, 4, 6, 1), 1);
  EXPECT_EQ(g_ran.back(), "translate 1 (1,1)(2,3)");
}

TEST_F(PointPick, PartialRowsLimitThePickArea) {
  DisplayState.areaRight = DisplayState.areaBottom = 511;
  struct Case {
    i16 zoom, rows;
    const char* pick;
  };
  const Case cases[] = {{-2, 100, "pick 0 0 511 199 1 2"},
                        {2, 100, "pick 0 0 511 49 1 2"},
                        {0, 100, "pick 0 0 511 99 1 2"},
                        {-2, 300, "pick 0 0 511 511 1 2"},
                        {-2, -3, "pick 0 0 511 511 1 2"}};
  for (const Case& c : cases) {
    DisplayState.zoomY = c.zoom;
    Start(kPickRotationPoints, 3, kRegionAngle, c.rows);
    EXPECT_EQ(g_host.back(), c.pick) << c.zoom << " " << c.rows;
  }
  EXPECT_EQ(Errors().back(), "Program error - SelectImagePoints AbortY=-3");
}

}  // namespace
