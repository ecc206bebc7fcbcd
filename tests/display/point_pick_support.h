// The fixture of the point-collection tests: a 128 x 128 image shown twice
// its size in frame store 1, a host that records its text windows and picks,
// and two operations that note how they were run.
#pragma once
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

namespace point_pick_test {

namespace keys = vorlan::platform;

// Host calls in the order they arrive, each flattened to one line such as "clear 7", so a test can
// compare text and order. SetUp empties it, but Start does not, so a second pick in one test adds
// to the first one's lines.
inline std::vector<std::string> g_host;
inline std::vector<u8>* g_frame = nullptr;  // the host's window pixels, bottom-up
inline std::vector<std::string> g_ran;
// Start hands these arrays to the collection and the operations print them afterwards. They have
// three slots, so a pick of more than three points would not fit.
inline i16 g_x[3], g_y[3];

inline std::string Points(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "(" + std::to_string(g_x[i]) + "," + std::to_string(g_y[i]) + ")";
  return s;
}

// Prints all three slots however many points were picked. A slot not yet reached shows as (0,0),
// which is why SetUp zeroes the arrays.
inline i16 Rotation(i16 buttons) {
  g_ran.push_back("rotate " + std::to_string(buttons) + " " + Points(3));
  return 1;
}
inline i16 Translation(i16 buttons) {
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
    // The host callbacks below capture nothing, so they reach the fixture's pixels through this
    // global.
    g_frame = &index_;
    HostServices host{};
    // Host y counts down from the top while the buffer starts with the bottom row: y = 0 lands in
    // row 511. Pixels outside 512 x 512 are dropped, as they would index past the buffer.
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
    // A negative zoom magnifies: at -2, screen position (10,20) is image pixel (5,10). The area's
    // edges are inclusive, so 0 to 255 holds 128 x 2 pixels.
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
  // Looks for the whole line anywhere in the log, so the padding spaces at the end of a text count
  // and the order does not.
  static bool Shown(const std::string& text) {
    for (const std::string& line : g_host)
      if (line == text) return true;
    return false;
  }

  vorlan::platform::SurfaceWindow window_{512, 512};
};

}  // namespace point_pick_test
