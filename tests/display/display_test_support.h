// A fixture for the display tests: a fresh product folder and log, the
// display modules back at their state at load, the colour tables built, and
// a stand-in host whose pixel, palette and refresh callbacks record what
// they are given.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/host_services.h"
#include "base/log_file.h"
#include "base/log_test_support.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_reset.h"
#include "display/frame_store.h"
#include "display/primitives.h"
#include "platform/device_context.h"

struct HostRecord {
  std::vector<std::string> calls;
  // The texts of the host's text windows by handle, row and column.
  std::map<std::tuple<u32, int, int>, std::string> infoTexts;
  u16 red[256] = {}, green[256] = {}, blue[256] = {};
  int palettes = 0;
  // The picks asked for ("left top right bottom type code") and the host's
  // answer to the next (0: started).
  std::vector<std::string> picks;
  i16 pickAnswer = 0;
};
inline HostRecord& Host() {
  static HostRecord record;
  return record;
}

class DisplayTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
    ResetDisplay();
    ResetBoard();
    InitialiseDisplayFonts();
    SetTrueColourFlag(false);
    InstallHost();
    ColourTableNo = 3;
    InitialiseColourTables();
    Host() = HostRecord{};
    index_.assign(512 * 512, 0);
    rgb_.assign(512 * 512 * 3, 0);
  }
  void TearDown() override {
    ResetDisplay();
    LogTest::TearDown();
  }

  // A host that records the pixel output it receives.
  static void InstallHost() {
    HostServices host{};
    host.PutLine = [](const u8*, int n, int x, int y) {
      Host().calls.push_back("line " + std::to_string(n) + " " + std::to_string(x) + " " +
                             std::to_string(y));
    };
    host.FillLine = [](int v, int n, int x, int y) {
      Host().calls.push_back("fill " + std::to_string(v) + " " + std::to_string(n) + " " +
                             std::to_string(x) + " " + std::to_string(y));
    };
    host.PutPixel = [](int v, int blend, int x, int y) {
      Host().calls.push_back("pixel " + std::to_string(v) + " " + std::to_string(blend) + " " +
                             std::to_string(x) + " " + std::to_string(y));
    };
    host.SetPalette = [](const u16* r, const u16* g, const u16* b) {
      auto& h = Host();
      std::copy(r, r + 256, h.red);
      std::copy(g, g + 256, h.green);
      std::copy(b, b + 256, h.blue);
      ++h.palettes;
    };
    host.UpdateRect = [](int x0, int y0, int x1, int y1) {
      Host().calls.push_back("update " + std::to_string(x0) + " " + std::to_string(y0) + " " +
                             std::to_string(x1) + " " + std::to_string(y1));
    };
    host.InfoWindowText = [](u32 handle, int row, int column, const char* text) {
      Host().infoTexts[{handle, row, column}] = text;
    };
    host.SelectPointInVFS = [](int l, int t, int r, int b, int type, int code) -> i16 {
      Host().picks.push_back(std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) +
                             " " + std::to_string(b) + " " + std::to_string(type) + " " +
                             std::to_string(code));
      return Host().pickAnswer;
    };
    InstallHostServices(&host);
  }

  // Opens frame store `number` over this fixture's buffers (or its own
  // buffers when `index` is given) on `window`.
  i16 Open(i16 number, vorlan::platform::Window* window, u8* index = nullptr, u8* rgb = nullptr) {
    VFSBuffers buffers{index ? index : index_.data(), index ? rgb : rgb_.data()};
    const int w = window ? window->ClientWidth() : 512, h = window ? window->ClientHeight() : 512;
    return VFS_open_vfs(buffers, window, number, 512, 512, w, h);
  }

  // Opens frame store 1 over this fixture's buffers on its 512 x 512
  // window and makes it current, as the host's first display window; the
  // host's record starts afterwards.
  void OpenWindow() {
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    Host().calls.clear();
  }

  // Frame point (x, y) of the fixture's index buffer.
  u8 Pixel(int x, int y) const { return index_[std::size_t(511 - y) * 512 + x]; }

  std::vector<u8> index_, rgb_;
  vorlan::platform::SurfaceWindow window_{512, 512};
};

// The display test with frame store 1 open and current on its window and
// the window's drawing journal cleared: tests of what the frame store's
// display list draws.
class FrameStoreTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(Open(1, &window_), 0);
    VFS_set_current_vfs(1);
    window_.Surface().ClearJournal();
  }
  static CVfs& List() { return *CurrentVFS()->displayList; }
};

// The display test with frame store 1 open and current on its window, and
// every data item a test made erased afterwards.
class WindowDisplayTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    OpenWindow();
  }
  void TearDown() override {
    while (GetDataListHead() != nullptr) EraseCurrentData(GetDataListHead());
    SetCurrentData(nullptr);
    DisplayTest::TearDown();
  }
};

// The window display test with a second frame store (2) on a 768 x 512
// graph window, current: room for a panel or legends beside a 512 plot.
class WideWindowDisplayTest : public WindowDisplayTest {
 protected:
  void SetUp() override {
    WindowDisplayTest::SetUp();
    wideIndex_.assign(512 * 512, 0);
    wideRgb_.assign(512 * 512 * 3, 0);
    ASSERT_EQ(Open(2, &wide_, wideIndex_.data(), wideRgb_.data()), 0);
    VFS_set_current_vfs(2);
  }
  // Text items of the current frame store's list that read `text`.
  static int Texts(const std::string& text) {
    int n = 0;
    for (const DrawItem& it : CurrentVFS()->displayList->Items())
      if (it.kind == kItemText && it.text == text) ++n;
    return n;
  }

  vorlan::platform::SurfaceWindow wide_{768, 512};
  std::vector<u8> wideIndex_, wideRgb_;
};
