// The developer test window: opened once with "/TESTSTUFF ", a raw
// controller word sent past the register shadow and traced, the item's scan
// times, and the drift-point and drag-and-drop buttons.
#include "scan/interface/test_window.h"

#include <algorithm>
#include <cstdio>

#include "base/data_items.h"
#include "base/image_header.h"
#include "board_test_support.h"
#include "platform/ui.h"
#include "scan/engine/drift_points.h"

namespace {

namespace ui = vorlan::platform;

class TestWindow : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    TestStuffFlag = 1;
  }
  void TearDown() override {
    CloseDebugDialog();
    CloseTestDialog();
    SetCurrentData(nullptr);
    BoardTest::TearDown();
  }
  static CqvTstDlg& Window() {
    OpenDebugDialog();
    EXPECT_NE(TestDialog(), nullptr);
    return *TestDialog();
  }
  static int OpenWindows() {
    int n = 0;
    for (const ui::Dialog* d : ui::DefaultUi().OpenDialogs()) n += d->TemplateId() == 1005;
    return n;
  }
};

TEST_F(TestWindow, OpensOnceOnlyWithTheOptionAndClosesAtShutDown) {
  TestStuffFlag = 0;
  OpenDebugDialog();
  EXPECT_EQ(TestDialog(), nullptr);
  TestStuffFlag = 1;
  OpenDebugDialog();
  OpenDebugDialog();
  OpenTestDialog();
  EXPECT_EQ(OpenWindows(), 1);
  ASSERT_NE(TestDialog(), nullptr);
  EXPECT_EQ(TestDialog()->Caption(), "Dialog");
  EXPECT_EQ(TestDialog()->ControlText(1017), "Set Register");
  TestDialog()->Input(ui::kIdCancel);
  EXPECT_TRUE(TestDialog()->Hidden()) << "OK and Cancel only hide it";
  EXPECT_EQ(OpenWindows(), 1);
  CloseDebugDialog();
  EXPECT_EQ(TestDialog(), nullptr);
  EXPECT_EQ(OpenWindows(), 0);
}

TEST_F(TestWindow, SetRegisterSendsTheRawWordAndTracesIt) {
  Open("DT2821");
  const u8 shadow = ControllerRegisterShadow[0x3A];
  CqvTstDlg& window = Window();
  ASSERT_TRUE(window.Type(CqvTstDlg::kRegisterWord, "3a10"));
  window.Input(CqvTstDlg::kSetRegister);
  EXPECT_EQ(vorlan::platform::SimControllerInstance().Register(0x3A), 0x10);
  EXPECT_EQ(ControllerRegisterShadow[0x3A], shadow) << "the shadow is not touched";
  EXPECT_EQ(LinesWith(ReadFile("VorlanScan700.log"), "Set Register 0x3a10").size(), 1u);
}

TEST_F(TestWindow, SetScanTimesGivesTheCurrentItemAHundredSeconds) {
  CqvTstDlg& window = Window();
  window.Input(CqvTstDlg::kSetScanTimes);  // no item: only the texts
  ImageHeaderType item{};
  SetCurrentData(&item);
  window.Input(CqvTstDlg::kSetScanTimes);
  EXPECT_GT(item.acqStart, 0u);
  EXPECT_EQ(item.acqEnd - item.acqStart, 1000000000u);
}

// The drift-point buttons act on the drift record and show its two newest
// points; pick-up with nothing shown and a drop of nothing picked fail with
// their boxes.
TEST_F(TestWindow, DriftAndDragButtonsActOnTheirModules) {
  ResetDriftPoints();
  CqvTstDlg& window = Window();
  AddDriftPoint(12.0, -7.0, 0);
  AddDriftPoint(3.0, 4.0, 0);
  window.Input(CqvTstDlg::kSetScanTimes);  // any button refreshes the texts
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText1), "1:3,4 @ 0:00:00");
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText2), "2:12,-7 @ 0:00:00");
  window.Input(CqvTstDlg::kClearOldestPoint);
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText2), "");
  EXPECT_EQ(DriftPointData.slot[0].used, 1u);

  window.Input(CqvTstDlg::kPickUp);
  window.Input(CqvTstDlg::kDrop);
  std::vector<std::string> texts;
  for (const ui::MessageBoxRecord& box : Boxes()) texts.push_back(box.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FAILED PICK"), texts.end());
  EXPECT_EQ(texts.back(), "FAILED DROP");
  ResetDriftPoints();
}

}  // namespace
