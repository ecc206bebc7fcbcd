/*
 * Checks that hourglass switches are counted, so that inner pairs leave the cursor alone. The
 * fixture installs a recording UI; the library's requests then reach it, and the tests read both
 * the recorded list and the current cursor. The count outlives a test, so each test has to leave
 * it at 0.
 */
#include "base/wait_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/items_test_support.h"
#include "base/spectrum_file.h"
#include "platform/ui.h"

namespace {

namespace pf = vorlan::platform;

// The cursors the libraries ask the UI to show, in order.
class CursorUi : public pf::ScriptedUi {
 public:
  int SetCursor(int cursor) override {
    shown.push_back(cursor);
    // Forwards to the base so that CurrentCursor() follows the switches the tests make.
    return UiService::SetCursor(cursor);
  }
  std::vector<int> shown;
};

class WaitCursorTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    pf::SetUi(&cursor_ui_);
  }
  CursorUi cursor_ui_;
};

TEST_F(WaitCursorTest, NestedSwitchesKeepTheWaitCursorUntilTheLastAndAnExtraOneIsReported) {
  constexpr int kOwnCursor = 7;
  cursor_ui_.SetCursor(kOwnCursor);
  // Drops the test's own call, so the list holds just what the library asks for.
  cursor_ui_.shown.clear();

  ap_SetHourGlass(1);
  ap_SetHourGlass(1);
  ap_SetHourGlass(0);
  EXPECT_EQ(cursor_ui_.CurrentCursor(), pf::kCursorWait);
  ap_SetHourGlass(0);
  EXPECT_EQ(cursor_ui_.CurrentCursor(), kOwnCursor);
  EXPECT_EQ(cursor_ui_.shown, (std::vector<int>{pf::kCursorWait, kOwnCursor}));
  EXPECT_TRUE(Errors().empty());

  ap_SetHourGlass(0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Program error - ap_SetHourGlass stts=-1 sw=0");
  EXPECT_EQ(cursor_ui_.CurrentCursor(), kOwnCursor);
  ap_SetHourGlass(1);  // back to a count of 0, as it was before the test
  // Going from -1 to 0 shows no cursor, so the list keeps its two entries.
  EXPECT_EQ(cursor_ui_.shown.size(), 2u);
}

TEST_F(WaitCursorTest, ASaveShowsTheWaitCursorAndPutsBackTheOneBefore) {
  ImageHeaderType* spectrum = Spectrum(nullptr);
  const std::string path = (home_ / "curve.spc").string();
  std::filesystem::create_directories(home_);
  ASSERT_EQ(SaveSpectrumFile(spectrum, path.c_str()), 0);
  EXPECT_EQ(cursor_ui_.shown, (std::vector<int>{pf::kCursorWait, pf::kCursorArrow}));
  EXPECT_EQ(cursor_ui_.CurrentCursor(), pf::kCursorArrow);
}

}  // namespace
