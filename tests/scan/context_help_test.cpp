// Context help and the warning dialog: the help topics' pages found in the
// manual's contents by their keys, the manual opened in the reader at the
// page (page index one less), the contents for a topic without a page, the
// help-file error when the reader does not start, and a clear message when
// no reader is set up; the warning box's check box written into the
// caller's flag.
#include <gtest/gtest.h>

#include <string>

#include "base/log_test_support.h"
#include "platform/pdf_reader.h"
#include "scan/engine/context_help.h"
#include "scan/interface/warning_dialog.h"
#include "vorlan/scanlib_warning.h"

namespace {

namespace pf = vorlan::platform;

class ContextHelpTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    previous_ = pf::SetPdfReader(&reader_);
  }
  void TearDown() override {
    pf::SetPdfReader(previous_);
    LogTest::TearDown();
  }
  std::string Shown(int page_index) const {
    return HelpTopics().ManualFolder() + "Vorlan Manual.pdf#" + std::to_string(page_index);
  }
  pf::SimPdfReader reader_;
  pf::PdfReader* previous_ = nullptr;
};

TEST_F(ContextHelpTest, ContentsLinesGiveKeysAndPages) {
  EXPECT_EQ(HelpTopicTable::HeadingKey("Glossary ..................... 17"), "Glossary");
  EXPECT_EQ(HelpTopicTable::PageOfLine("Glossary ..................... 17"), 17);
  EXPECT_EQ(HelpTopicTable::HeadingKey("1.4.4 Adjusting Cantilever ........ 67"),
            "AdjustingCantilever");
  EXPECT_EQ(HelpTopicTable::HeadingKey("1.3.10 Lock-In Amplifier"), "Lock-InAmplifier");
  EXPECT_EQ(HelpTopicTable::HeadingKey("1.3.10 Lock - In Amplifier ... 40"), "Lock-InAmplifier");
  EXPECT_EQ(HelpTopicTable::PageOfLine("A heading without a page"), -1);
  EXPECT_EQ(HelpTopicTable::PageOfLine("  Appendix ... 312 \r"), 312);
}

TEST_F(ContextHelpTest, TopicsFindTheirPages) {
  EXPECT_EQ(GetHelpTopicPage(38), 67);   // "1.4.4 Adjusting Cantilever"
  EXPECT_EQ(GetHelpTopicPage(56), 67);   // "Adjusting Cantilever"
  EXPECT_EQ(GetHelpTopicPage(108), 67);  // the AC and FM autotune dialogs
  EXPECT_EQ(GetHelpTopicPage(0), 3);     // the contents
  EXPECT_EQ(GetHelpTopicPage(112), 3);   // the maintenance scan dialog
  EXPECT_EQ(GetHelpTopicPage(41), GetHelpTopicPage(47));
  EXPECT_GT(GetHelpTopicPage(107), 0);  // "1.5.3 Approach"
  for (int id : {23, 31, 66, 104, 114, -1}) EXPECT_EQ(GetHelpTopicPage(id), -1) << id;
  // Every topic with a heading other than the dummies finds it.
  int found = 0;
  for (int id = 0; id < HelpTopicTable::kTopics; ++id) found += GetHelpTopicPage(id) > 0;
  EXPECT_EQ(found, HelpTopicTable::kTopics - 9);
}

TEST_F(ContextHelpTest, HelpOpensTheManualAtTheTopicsPage) {
  ShowContextHelp(111);
  ShowContextHelp(31);  // no heading: the contents
  ASSERT_EQ(reader_.shown.size(), 2u);
  EXPECT_EQ(reader_.shown[0], Shown(66));
  EXPECT_EQ(reader_.shown[1], Shown(2));
  OpenManualAtPage(1);
  EXPECT_EQ(reader_.shown.back(), Shown(0));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ContextHelpTest, WithoutAReaderThePersonIsTold) {
  reader_.installed = false;
  ShowContextHelp(109);
  EXPECT_TRUE(reader_.shown.empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("VORLAN_PDF_READER"), std::string::npos);
}

// A reader that is there but never starts a document.
class BrokenReader final : public pf::PdfReader {
 public:
  bool Available() override { return true; }
  bool Show(const std::string&, int) override { return false; }
};

TEST_F(ContextHelpTest, AReaderThatFailsReportsTheHelpFileError) {
  BrokenReader broken;
  pf::SetPdfReader(&broken);
  ShowContextHelp(0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("Error on loading help file."), std::string::npos);
}

TEST_F(ContextHelpTest, ControlCharactersInTheDocumentAreRefused) {
  CReaderWrapper wrapper("/opt/manual\n--evil.pdf");
  EXPECT_NE(wrapper.Open(), 0);
  CReaderWrapper plain("/opt/Vorlan Manual.pdf");
  EXPECT_EQ(plain.Open(), 0);
  EXPECT_EQ(plain.GoTo(1), 0);
  EXPECT_EQ(reader_.shown.back(), "/opt/Vorlan Manual.pdf#0");
}

class WarningDialogTest : public LogTest {};

TEST_F(WarningDialogTest, TheCheckBoxWritesTheFlagAtEveryClick) {
  auto& ui = pf::DefaultUi();
  std::int16_t flag = 1;
  dl_ShowWarningDlg("Careful.", &flag, 0);  // closed untouched
  EXPECT_EQ(flag, 1);
  auto dialogs = ui.Dialogs();
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().template_id, 361);
  EXPECT_EQ(dialogs.back().caption, "Warning");
  EXPECT_EQ(dialogs.back().texts[1063], "Careful.");

  flag = 0;
  ui.QueueDialogInput(WarningDlg::kTemplate, WarningDlg::kDisable);
  ui.QueueDialogInput(WarningDlg::kTemplate, pf::kIdOk);
  dl_ShowWarningDlg("Careful.", &flag, 0);
  EXPECT_EQ(flag, 1);

  ui.QueueDialogInput(WarningDlg::kTemplate, WarningDlg::kDisable);  // unchecked
  ui.QueueDialogInput(WarningDlg::kTemplate, WarningDlg::kDisable);  // checked
  ui.QueueDialogInput(WarningDlg::kTemplate, WarningDlg::kDisable);  // unchecked
  ui.QueueDialogInput(WarningDlg::kTemplate, pf::kIdCancel);
  dl_ShowWarningDlg("Careful.", &flag, 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(OpenWarningDialog(), nullptr);
}

// A host that, while the warning is shown, asks for another one.
class NestingUi final : public pf::ScriptedUi {
 public:
  int RunModal(pf::Dialog& dialog) override {
    ++shown;
    std::int16_t other = 0;
    if (shown == 1) dl_ShowWarningDlg("Second", &other, 0);
    return ScriptedUi::RunModal(dialog);
  }
  int shown = 0;
};

TEST_F(WarningDialogTest, ASecondWarningWhileOneIsShownIsNotShown) {
  NestingUi ui;
  pf::SetUi(&ui);
  std::int16_t flag = 0;
  dl_ShowWarningDlg("First", &flag, 0);
  pf::SetUi(nullptr);
  EXPECT_EQ(ui.shown, 1);
}

}  // namespace
