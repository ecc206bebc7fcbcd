// The developer test window: opened once with "/TESTSTUFF ", a raw
// controller word sent past the register shadow and traced, the item's scan
// times, and the buttons of modules not built refusing by name.
#include "scan/interface/test_window.h"

#include <algorithm>
#include <cstdio>

#include "base/data_items.h"
#include "base/image_header.h"
#include "board_test_support.h"
#include "platform/ui.h"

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
    SetTestWindowLinks({});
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

// Drift points and scanlib's pick-up and drop come with their own modules:
// until then their buttons refuse by name; once linked they are called and
// the drift-point texts are shown.
TEST_F(TestWindow, ButtonsOfModulesNotBuiltRefuseByName) {
  CqvTstDlg& window = Window();
  for (int button :
       {CqvTstDlg::kClearOldestPoint, CqvTstDlg::kNewPoint, CqvTstDlg::kPickUp, CqvTstDlg::kDrop})
    window.Input(button);
  // Each refusal writes its trace line and reports its error.
  const std::string log = ReadFile("VorlanScan700.log");
  EXPECT_EQ(LinesWith(log, "Missing feature: Drift points").size(), 4u);
  EXPECT_EQ(LinesWith(log, "Missing feature: Pick-up and drop of scanlib's displayed data").size(),
            4u);
  std::vector<std::string> texts;
  for (const ui::MessageBoxRecord& box : Boxes()) texts.push_back(box.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FAILED PICK"), texts.end());
  EXPECT_EQ(texts.back(), "FAILED DROP");
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText1), "");

  static int calls = 0;
  calls = 0;
  TestWindowLinks links;
  links.drift_point_texts = [](char* first, char* second, std::size_t size) {
    std::snprintf(first, size, "P1 (%d)", calls);
    std::snprintf(second, size, "P2");
  };
  links.set_drift_point = [] { ++calls; };
  links.pickup = [](int x, int y, VFSPickUpType*) { return x == 64 && y == 64 ? 0 : 1; };
  SetTestWindowLinks(links);
  const std::size_t boxes = Boxes().size();
  window.Input(CqvTstDlg::kNewPoint);
  window.Input(CqvTstDlg::kPickUp);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText1), "P1 (1)");
  EXPECT_EQ(window.ControlText(CqvTstDlg::kDriftText2), "P2");
  EXPECT_EQ(Boxes().size(), boxes) << "the pick-up succeeded";
}

}  // namespace
