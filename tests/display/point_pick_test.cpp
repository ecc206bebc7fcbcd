// Point collection over the displayed image, as the host drives it: a pick
// started by an operation, the mouse events reported back, the operation run
// once at the end.
#include "display/point_pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "base/flavour.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/selection_outline.h"
#include "display_test_support.h"
#include "platform/keys.h"

namespace {

namespace keys = vorlan::platform;

std::vector<std::string> g_host;
std::vector<u8>* g_frame = nullptr;  // the host's window pixels, bottom-up
std::vector<std::string> g_ran;
i16 g_x[3], g_y[3];

std::string Points(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "(" + std::to_string(g_x[i]) + "," + std::to_string(g_y[i]) + ")";
  return s;
}

i16 Rotation(i16 buttons) {
  g_ran.push_back("rotate " + std::to_string(buttons) + " " + Points(3));
  return 1;
}
i16 Translation(i16 buttons) {
  g_ran.push_back("translate " + std::to_string(buttons) + " " + Points(2));
  return 1;
}

class PointPick : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    ResetPickDispatch();
    keys::ReleaseAllKeys();
    g_host.clear();
    g_ran.clear();
    std::fill(std::begin(g_x), std::end(g_x), 0);
    std::fill(std::begin(g_y), std::end(g_y), 0);
    g_frame = &index_;
    HostServices host{};
    host.PutPixel = [](int value, int, int x, int y) {
      if (x >= 0 && y >= 0 && x < 512 && y < 512)
        (*g_frame)[std::size_t(511 - y) * 512 + x] = u8(value);
    };
    host.InfoWindowText = [](u32 h, int row, int column, const char* text) {
      g_host.push_back("text " + std::to_string(h) + " " + std::to_string(row) + " " +
                       std::to_string(column) + " " + text);
    };
    host.OpenInfoWindow = [](int rows, int columns, int x, int y, const char* title) -> u32 {
      g_host.push_back("open " + std::to_string(rows) + " " + std::to_string(columns) + " " +
                       std::to_string(x) + " " + std::to_string(y) + " " + title);
      return 7;
    };
    host.ClearInfoWindow = [](u32 h) { g_host.push_back("clear " + std::to_string(h)); };
    host.CloseInfoWindow = [](u32 h) { g_host.push_back("close " + std::to_string(h)); };
    host.SelectPointInVFS = [](int l, int t, int r, int b, int type, int code) -> i16 {
      g_host.push_back("pick " + std::to_string(l) + " " + std::to_string(t) + " " +
                       std::to_string(r) + " " + std::to_string(b) + " " + std::to_string(type) +
                       " " + std::to_string(code));
      return 0;
    };
    InstallHostServices(&host);
    // A 128 x 128 image shown twice its size at (0, 0).
    DisplayState.areaLeft = DisplayState.areaTop = 0;
    DisplayState.areaRight = DisplayState.areaBottom = 255;
    DisplayState.pointsX = DisplayState.pointsY = 128;
    DisplayState.zoomX = DisplayState.zoomY = -2;
    ASSERT_TRUE(RegisterPickOperation(kPickRotationPoints, Rotation));
    ASSERT_TRUE(RegisterPickOperation(kPickTranslateVector, Translation));
  }
  void TearDown() override {
    ResetPickDispatch();
    keys::ReleaseAllKeys();
    DisplayTest::TearDown();
  }
  i16 Start(i16 type, i16 n, i16 region, i16 rows = 0) {
    return SelectImagePoints(type, n, g_x, g_y, region, 0, 1, 0, rows, 0, 0, kPickHostCode);
  }
  static i16 Event(i16 type, i16 x, i16 y, i16 buttons) {
    return SelectPointInVFS_Callback(type, x, y, buttons, 0);
  }
  static bool Shown(const std::string& text) {
    for (const std::string& line : g_host)
      if (line == text) return true;
    return false;
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

TEST_F(PointPick, ThreePointsRunTheOperationOnceInImagePixels) {
  if constexpr (!vorlan::flavour::kCollectsPickPoints) {
    // scanlib tracks its picks directly: a collection type gets 0 and nothing runs.
    EXPECT_EQ(Event(kPickRotationPoints, 10, 10, 1), 0);
    EXPECT_TRUE(g_ran.empty());
    return;
  }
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
  if constexpr (!vorlan::flavour::kCollectsPickPoints) GTEST_SKIP() << "proclib only";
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
  if constexpr (!vorlan::flavour::kCollectsPickPoints) GTEST_SKIP() << "proclib only";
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
  if constexpr (!vorlan::flavour::kCollectsPickPoints) GTEST_SKIP() << "proclib only";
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
  if constexpr (!vorlan::flavour::kCollectsPickPoints) GTEST_SKIP() << "proclib only";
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
