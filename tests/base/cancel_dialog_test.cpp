/*
 * Checks the cancel dialog of long operations against a scripted user interface: its texts and
 * icon animation, what ends a loop, and what happens without a dialog or a window. The dialog is a
 * single shared object that outlives each call, so the fixture closes it after every test.
 * IsCancelPressed reads the other way round from its name: non-zero means carry on, zero means
 * cancelled or no dialog.
 */
#include "base/cancel_dialog.h"

#include <gtest/gtest.h>

#include "platform/ui.h"

namespace {

using namespace vorlan::platform;

class CancelDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetUi(&ui_); }
  // The dialog is closed while ui_, the interface it was opened on, is still installed; only then
  // does the previous one return.
  void TearDown() override {
    CloseCancelDialog();
    SetUi(previous_);
  }
  // Valid only while a dialog is open, as the pointer is not checked.
  DllProcessingCancelDlg& Dialog() { return *OpenCancelDialogObject(); }
  ScriptedUi ui_;
  UiService* previous_ = nullptr;
};

TEST_F(CancelDialogTest, OpensWithTitleOnLineTwoAndTheFirstIcon) {
  ASSERT_EQ(OpenCancelDialog("Now searching..."), 1);
  EXPECT_EQ(Dialog().Caption(), "Now Processing...");
  EXPECT_EQ(Dialog().ControlText(DllProcessingCancelDlg::kLine1), "");
  EXPECT_EQ(Dialog().ControlText(DllProcessingCancelDlg::kLine2), "Now searching...");
  EXPECT_EQ(Dialog().Control(DllProcessingCancelDlg::kIconControl)->icon, 1017);
  EXPECT_EQ(Dialog().AnimationCounter(), 1);
  EXPECT_NE(IsCancelPressed(), 0);
  ASSERT_EQ(ui_.OpenDialogs().size(), 1u);

  // A second open keeps the dialog and its second line.
  EXPECT_EQ(OpenCancelDialog("Now Extracting Spectra"), 1);
  EXPECT_EQ(Dialog().ControlText(DllProcessingCancelDlg::kLine2), "Now searching...");
  EXPECT_EQ(ui_.OpenDialogs().size(), 1u);

  SetCancelDialogText("C:\\DATA");
  SetCancelDialogText2("The number of hits : 3");
  EXPECT_EQ(Dialog().ControlText(DllProcessingCancelDlg::kLine1), "C:\\DATA");
  EXPECT_EQ(Dialog().ControlText(DllProcessingCancelDlg::kLine2), "The number of hits : 3");

  CloseCancelDialog();
  EXPECT_EQ(OpenCancelDialogObject(), nullptr);
  EXPECT_TRUE(ui_.OpenDialogs().empty());
  // The scripted interface keeps a record of closed dialogs, so the last texts can still be read
  // here.
  ASSERT_EQ(ui_.Dialogs().size(), 1u);
  EXPECT_EQ(ui_.Dialogs()[0].texts.at(DllProcessingCancelDlg::kLine1), "C:\\DATA");
}

// Callers may use the text, pump and close functions without checking that a dialog is open.
TEST_F(CancelDialogTest, WithoutADialogNothingRunsAndTextsAreIgnored) {
  EXPECT_EQ(IsCancelPressed(), 0);
  SetCancelDialogText("ignored");
  SetCancelDialogText2("ignored");
  PumpCancelDialog(1);
  CloseCancelDialog();
  EXPECT_TRUE(ui_.Dialogs().empty());
}

TEST_F(CancelDialogTest, FortyAnimatedPumpsShowEachIconTenTimesAndWrap) {
  ASSERT_EQ(OpenCancelDialog("x"), 1);
  std::vector<int> shown;
  // Ten steps per icon: pumps 1 to 9 show 1017, pump 10 the next icon 1018, and pump 40 is back at
  // 1017.
  for (int i = 0; i < 40; ++i) {
    PumpCancelDialog(1);
    shown.push_back(Dialog().Control(DllProcessingCancelDlg::kIconControl)->icon);
  }
  // The dialog's own start showed frame 0 once, so the pumps show steps 1..40.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(shown[i], 1017 + ((i + 1) % 40) / 10) << i;
  // Opening left the counter at 1, and 40 steps bring it round to 1 again. A pump with 0 does not
  // advance it.
  EXPECT_EQ(Dialog().AnimationCounter(), 1);
  PumpCancelDialog(0);
  EXPECT_EQ(Dialog().AnimationCounter(), 1);
}

TEST_F(CancelDialogTest, OnlyCancelStopsTheLoopAndTheDialogStaysOpen) {
  ASSERT_EQ(OpenCancelDialog("Now searching..."), 1);
  // Enter and the close box come first to show that neither ends the loop; Cancel on the third
  // pump does, hence 3 steps.
  ui_.InputOnPump(DllProcessingCancelDlg::kTemplate, 1, kInputEnter);
  ui_.InputOnPump(DllProcessingCancelDlg::kTemplate, 2, kInputClose);
  ui_.InputOnPump(DllProcessingCancelDlg::kTemplate, 3, kIdCancel);
  ui_.InputOnPump(DllProcessingCancelDlg::kTemplate, 4, kIdCancel);
  int steps = 0;
  do {
    ++steps;
    // The bound of 100 lets the test fail instead of hanging if Cancel is missed.
    PumpCancelDialog(1);
  } while (IsCancelPressed() && steps < 100);
  EXPECT_EQ(steps, 3);
  PumpCancelDialog(1);  // the second Cancel changes nothing
  EXPECT_EQ(IsCancelPressed(), 0);
  EXPECT_NE(OpenCancelDialogObject(), nullptr);
  EXPECT_EQ(ui_.OpenDialogs().size(), 1u);

  // A later operation reuses the cancelled dialog, still cancelled.
  EXPECT_EQ(OpenCancelDialog("again"), 1);
  EXPECT_EQ(IsCancelPressed(), 0);
}

// An interface whose windows cannot be created: a handle of 0 stands for failure.
class NoWindowUi : public ScriptedUi {
 public:
  std::uint32_t OpenModeless(vorlan::platform::Dialog&) override { return 0; }
};

TEST(CancelDialogFailureTest, NoWindowIsReportedAndLoopsStopAfterOneStep) {
  NoWindowUi ui;
  UiService* previous = SetUi(&ui);
  EXPECT_EQ(OpenCancelDialog("Now searching..."), 0);
  EXPECT_EQ(OpenCancelDialogObject(), nullptr);
  EXPECT_EQ(IsCancelPressed(), 0);
  ASSERT_EQ(ui.Journal().size(), 1u);
  // The message is compared letter for letter, its spelling included. A single journal entry shows
  // that the later queries report nothing more.
  EXPECT_EQ(ui.Journal()[0].text, "Cannnot get HWND");
  SetUi(previous);
}

}  // namespace
