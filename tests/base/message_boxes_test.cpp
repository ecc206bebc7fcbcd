/*
 * Checks the captions, styles and results of the message box helpers without showing a box. The
 * fixture installs a scripted UI that hands out queued answers and journals each box; a test
 * queues an answer, calls a helper and inspects the newest record. When nothing is queued, the box
 * is answered with its default button.
 */
#include <gtest/gtest.h>

#include "base/message_boxes.h"
#include "platform/ui.h"

namespace {

using namespace vorlan::platform;

// The UI pointer is global and ui_ belongs to the fixture, so TearDown must put the previous UI
// back before ui_ is destroyed.
class MessageBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetUi(&ui_); }
  void TearDown() override { SetUi(previous_); }
  // Needs at least one recorded box, since back() on an empty journal is undefined.
  MessageBoxRecord Last() const { return ui_.Journal().back(); }
  ScriptedUi ui_;
  UiService* previous_ = nullptr;
};

TEST_F(MessageBoxesTest, OkBoxesCarryTheProductCaptionUnlessGiven) {
  ui_.QueueAnswer(kIdOk);
  EXPECT_EQ(MessageOK("Done", false), kIdOk);
  EXPECT_EQ(Last().text, "Done");
  EXPECT_EQ(Last().caption, "Vorlan");
  EXPECT_EQ(Last().style, kMbOk | kMbTaskModal | kMbIconQuestion);

  MessageBoxCaption("Disk full", "Save", true);
  EXPECT_EQ(Last().caption, "Save");
  EXPECT_EQ(Last().style, kMbOk | kMbTaskModal | kMbIconExclamation);
}

TEST_F(MessageBoxesTest, YesNoCancelMapsTheAnswers) {
  // No gives 1, which is nonzero, so the result can't be used as a plain yes-or-no condition. An
  // unknown answer such as 0 counts as Cancel.
  const struct { int answer, result; } cases[] = {{kIdYes, 2}, {kIdNo, 1}, {kIdCancel, 0}, {0, 0}};
  for (const auto& c : cases) {
    ui_.QueueAnswer(c.answer);
    EXPECT_EQ(AskYesNoCancel("Save changes?", true, false), c.result) << c.answer;
  }
  EXPECT_EQ(Last().style, kMbYesNoCancel | kMbTaskModal | kMbIconQuestion);
  AskYesNoCancel("Save changes?", false, true);  // unanswered: the default, No
  EXPECT_EQ(Last().style, kMbYesNoCancel | kMbTaskModal | kMbIconExclamation | kMbDefButton2);
  EXPECT_EQ(Last().answer, kIdNo);
}

TEST_F(MessageBoxesTest, TwoButtonQuestions) {
  ui_.QueueAnswer(kIdOk);
  EXPECT_TRUE(AskOkCancel("Go on?", true, false));
  EXPECT_EQ(Last().style, kMbOkCancel | kMbTaskModal | kMbIconQuestion);
  ui_.QueueAnswer(kIdCancel);
  EXPECT_FALSE(AskOkCancel("Go on?", true, false));

  EXPECT_FALSE(AskYesNo("File exists. Overwrite ?  ", false, true));  // default No
  EXPECT_EQ(Last().caption, "Vorlan");
  EXPECT_EQ(Last().style, kMbYesNo | kMbTaskModal | kMbIconExclamation | kMbDefButton2);
  EXPECT_TRUE(AskYesNo("Generate white lut ?  ", true, false));  // default Yes
  EXPECT_EQ(Last().style, kMbYesNo | kMbTaskModal | kMbIconQuestion);

  ui_.QueueAnswer(kIdYes);
  // The modality passed here takes the place of kMbTaskModal and is not added to it.
  EXPECT_TRUE(AskYesNoIcon("Really?", true, false, kMbSystemModal));
  EXPECT_EQ(Last().style, kMbYesNo | kMbSystemModal | kMbIconQuestion);
}

}  // namespace
