/*
 * Runs a modal message box against a scripted user interface, so no real window is needed. Each
 * test builds a box, lets the script or a small driver of its own answer it, and checks the result
 * of DoModal: 1 for OK or Enter, 2 for Cancel or closing. The interface is a process-wide setting,
 * swapped in before each test and put back afterwards.
 */
#include "display/scrollable_message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "base/flavour.h"
#include "platform/ui.h"

namespace {

using namespace vorlan::platform;

class ScrollableMessageBoxTest : public ::testing::Test {
 protected:
  // SetUi returns the service it replaces, which is kept so that TearDown can restore it.
  void SetUp() override { previous_ = SetUi(&ui_); }
  void TearDown() override { SetUi(previous_); }
  ScriptedUi ui_;
  UiService* previous_ = nullptr;
};

constexpr const char* kCaption = "Extract Surface Electrical Potential Image from F-V Mapping";

TEST_F(ScrollableMessageBoxTest, AnswersOkOrCancelAndClosingIsCancel) {
  const struct {
    int input, result;
  } cases[] = {{kIdOk, 1}, {kInputEnter, 1}, {kIdCancel, 2}, {kInputClose, 2}};
  for (const auto& c : cases) {
    CScrollableMessageBox box("summary", kCaption, 0);
    // scanlib's template carries another id.
    EXPECT_EQ(box.TemplateId(), vorlan::flavour::kScanLib ? 1015 : 1010);
    // Answers are queued under the template id, which differs between the libraries, and must be
    // there before DoModal runs.
    ui_.QueueDialogInput(box.TemplateId(), c.input);
    EXPECT_EQ(box.DoModal(), c.result) << c.input;
  }
}

TEST_F(ScrollableMessageBoxTest, ShowsTheLongTextReadOnlyWithAScrollBar) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\r\n";
  CScrollableMessageBox box(text.c_str(), kCaption, 1);
  // The person tries to type into the text, then presses OK.
  struct TypingUi : ScriptedUi {
    bool typed = true;
    // Takes the place of the queued answers and drives the dialog by hand. Initialisation comes
    // first, so that the typing attempt meets the box as the user would see it.
    int RunModal(Dialog& dialog) override {
      dialog.OnInitDialog();
      typed = dialog.Type(CScrollableMessageBox::kTextControl, "changed");
      dialog.Input(kIdOk);
      return dialog.Result();
    }
  } typing;
  // Replaces the fixture's ui_ for the rest of this test; TearDown still restores the service
  // saved in SetUp.
  SetUi(&typing);
  EXPECT_EQ(box.DoModal(), 1);
  EXPECT_FALSE(typing.typed);
  EXPECT_EQ(box.Caption(), kCaption);
  EXPECT_EQ(box.ControlText(CScrollableMessageBox::kTextControl), text);
  const std::uint32_t style = box.Control(CScrollableMessageBox::kTextControl)->style;
  EXPECT_TRUE(style & kControlMultiLine);
  EXPECT_TRUE(style & kControlVScroll);
  EXPECT_TRUE(style & kControlReadOnly);
}

TEST_F(ScrollableMessageBoxTest, TheHostAnswersWithTheBoxRecorded) {
  CScrollableMessageBox box("fit summary", kCaption, 0);
  EXPECT_EQ(box.DoModal(), 1);  // no answer queued: Enter
  ASSERT_EQ(ui_.Dialogs().size(), 1u);
  EXPECT_EQ(ui_.Dialogs()[0].caption, kCaption);
  EXPECT_EQ(ui_.Dialogs()[0].texts.at(CScrollableMessageBox::kTextControl), "fit summary");
  EXPECT_EQ(ui_.Dialogs()[0].result, 1);
}

}  // namespace
