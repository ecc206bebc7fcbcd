// Macro files: the bytes written, what a file gives back, the questions on
// a bad line, and the files that are refused whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/log_test_support.h"
#include "platform/safe_file.h"
#include "platform/ui.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/scan_geometry.h"
#include "vorlan/scanlib_macro.h"

namespace ui = vorlan::platform;

namespace {

const std::string kHead =
    "Vorlan Version 7.00(42)\r\nMacro saved on  2/1/2026 at 09:05:03\r\n\r\n"
    "SPM Control         \tValue               \tUnits     \tComment / Scan Title\r\n";

class MacroFiles : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // An ofstream creates no folders, so Write would silently produce nothing if this folder were
    // missing.
    std::filesystem::create_directories(home_);
    ScanGeometry.maxScanSize = 10000.0;
  }

  std::string Path(const char* name) const { return (home_ / name).string(); }
  // Binary mode keeps "\r\n" as given; text mode on Windows would turn it into "\r\r\n". The
  // temporary stream closes at the end of the statement, so the bytes are on disk before the next
  // call loads them.
  void Write(const char* name, const std::string& bytes) const {
    std::ofstream(home_ / name, std::ios::binary) << bytes;
  }
  // The questions asked, in order.
  static std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    return texts;
  }
  // The columns are 0 for the control, 1 for the value, 2 for the units and 3 for the comment.
  static std::vector<std::string> Column(const CMacro_DataModel& m, int column) {
    std::vector<std::string> texts;
    for (unsigned row = 0; row < m.GetSize(); ++row) texts.push_back(m.GetCellText(row, column));
    return texts;
  }
};

TEST_F(MacroFiles, BlankTableWritesTheHeadAndOnePaddedRow) {
  CMacro_DataModel m;
  ASSERT_EQ(m.SaveMacroFile(Path("blank.mac")), 0);
  // A new model already holds one empty row. It is saved as blanks of the three column widths, and
  // the comment cell gets no padding.
  EXPECT_EQ(ReadFile("blank.mac"), kHead + std::string(20, ' ') + "\t" + std::string(20, ' ') +
                                       "\t" + std::string(10, ' ') + "\t\r\n");
  CMacro_DataModel back;
  // This row gives the load something to replace. A size of 1 afterwards shows that the file's row
  // took its place and was not added to it.
  back.InsertRecord(0, 3);
  ASSERT_EQ(back.LoadMacroFile(Path("blank.mac")), 0);
  ASSERT_EQ(back.GetSize(), 1u);
  EXPECT_EQ(back.GetCellText(0, 0), "");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MacroFiles, SavedMacroComesBackEqual) {
  CMacro_DataModel m;
  // Takes out the empty row of a new model, which would otherwise be saved as a fourth record
  // after the three inserted below.
  m.DeleteAllRecords();
  const std::string long_comment(300, 'c');
  m.InsertRecord(0, 71);  // "SPS FFC: Dip Displacement", 25 characters
  // CheckValue brings the text into the form of the control, here "12.5" to "12.500". The "3,333"
  // below is already in the form its list uses and goes in directly.
  m.SetCellText(0, 1, m.CheckValue(71, "12.5"));
  m.SetCellText(0, 3, long_comment);
  m.InsertRecord(1, 4);
  m.SetCellText(1, 1, "3,333");
  // A tab separates the columns in the file, so a title with blanks and a tab around it must come
  // back as "padded title" without upsetting its row.
  m.SetCellText(1, 3, "  padded title\t ");
  m.InsertRecord(2, 42);
  ASSERT_EQ(m.SaveMacroFile(Path("m.mac")), 0);
  // The name has 25 characters in a column of 20 and is followed directly by its tab. "12.500"
  // gets 14 blanks to reach 20, and "nm" gets 8 to reach 10.
  EXPECT_NE(ReadFile("m.mac").find("SPS FFC: Dip Displacement\t12.500              \tnm        \t" +
                                   long_comment + "\r\n"),
            std::string::npos)
      << "a name longer than its column is written whole";

  CMacro_DataModel back;
  ASSERT_EQ(back.LoadMacroFile(Path("m.mac")), 0);
  EXPECT_EQ(Column(back, 0), (std::vector<std::string>{"SPS FFC: Dip Displacement", "Clock",
                                                       "Montage: Scan multiple"}));
  EXPECT_EQ(Column(back, 1), (std::vector<std::string>{"12.500", "3,333", ""}));
  EXPECT_EQ(Column(back, 2), (std::vector<std::string>{"nm", "us", ""}));
  EXPECT_EQ(Column(back, 3), (std::vector<std::string>{long_comment, "padded title", ""}));
}

TEST_F(MacroFiles, ValuesPassTheirChecksOnLoading) {
  // "3333" lacks the comma, so it matches no clock and becomes "10.0". "line(128)" is found
  // despite its small letter. The unit in the file does not count: Bias 12.5 is taken in the
  // table's V, not in mV, and comes back as 10.000.
  Write("v.mac", kHead +
                     "Clock\t3,333\tus\t\r\nClock\t3333\tus\t\r\nAcquisition\tline(128)\t\t\r\n"
                     "Bias\t12.5\tmV\tunits come from the table\r\n"
                     "Source 1\tBias Voltage\t\t\r\nMAP: SPS Mode\tBias\t\t\r\n");
  CMacro_DataModel m;
  // With mask 0 the last row, MAP: SPS Mode, ends with an empty value. The mask is a global that
  // outlives this test, so a non-zero value goes back in right after the load.
  LMCantileverParam.spsAcqModeMask = 0;  // the LM cantilever offers no mode
  ASSERT_EQ(m.LoadMacroFile(Path("v.mac")), 0);
  LMCantileverParam.spsAcqModeMask = 3;
  // A name of a list comes back as the list has it; one the instrument does
  // not offer becomes the first offered, and none offered leaves no value.
  EXPECT_EQ(Column(m, 1),
            (std::vector<std::string>{"3,333", "10.0", "Line(128)", "10.000", "Topography", ""}));
  EXPECT_EQ(m.GetCellText(3, 2), "V");
}

TEST_F(MacroFiles, VersionLines) {
  // This head has no save date and its title cells are not padded, and it is still read without a
  // question.
  Write("new.mac", "Vorlan Version 7.004(42)\r\n\r\nSPM Control\t\t\t\r\nBias\t1\tV\t\r\n");
  CMacro_DataModel m;
  ASSERT_EQ(m.LoadMacroFile(Path("new.mac")), 0);
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Bias"});
  EXPECT_TRUE(Boxes().empty()) << "7.004 rounds to 700";

  Write("old.mac", "Vorlan Version 6.99(40)\r\n\r\nSPM Control\t\t\t\r\nDelay\t2\ts\t\r\n");
  // No answer is queued here, and the load goes on as after OK: the old version is questioned, but
  // its row is read.
  ASSERT_EQ(m.LoadMacroFile(Path("old.mac")), 0) << "OK takes the file";
  EXPECT_EQ(Questions(), std::vector<std::string>{"Error at line 1. Continue?"});
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Delay"});

  ui::DefaultUi().ClearJournal();
  ui::DefaultUi().QueueAnswer(ui::kIdCancel);
  // The version is questioned before the table is cleared, so Cancel at this point leaves the
  // Delay row of the load before.
  EXPECT_EQ(m.LoadMacroFile(Path("old.mac")), 1);
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Delay"}) << "Cancel at the version keeps all";
}

TEST_F(MacroFiles, RowsWithoutTitleRowOrVersionAreQuestioned) {
  Write("untitled.mac", "Vorlan Version 7.00(42)\r\nBias\t1\tV\t\r\nDelay\t1\ts\t\r\n");
  CMacro_DataModel m;
  ASSERT_EQ(m.LoadMacroFile(Path("untitled.mac")), 0);
  EXPECT_EQ(Questions(),
            (std::vector<std::string>{"Error at line 2. Continue?", "Error at line 3. Continue?"}));
  EXPECT_EQ(m.GetSize(), 0u) << "the version line cleared the table; no row was taken";

  ui::DefaultUi().ClearJournal();
  Write("noversion.mac", "SPM Control\t\t\t\r\nBias\t1\tV\t\r\n");
  // The load before left the table empty, so this is its one row. Finding just Delay afterwards
  // shows that nothing was cleared and that the file's Bias row was not taken.
  m.InsertRecord(0, 5);
  ASSERT_EQ(m.LoadMacroFile(Path("noversion.mac")), 0);
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Delay"}) << "no version: the table stays";

  ui::DefaultUi().ClearJournal();
  Write("open.mac", kHead + "Bias\t1\tV\t\r\nDelay\t1\ts\tno line end");
  ASSERT_EQ(m.LoadMacroFile(Path("open.mac")), 0);
  EXPECT_EQ(Questions(), std::vector<std::string>{"Error at line 6. Continue?"});
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Bias"});

  ui::DefaultUi().ClearJournal();
  ui::DefaultUi().QueueAnswer(ui::kIdCancel);
  Write("cancel.mac", kHead + "Bias\t1\tV\t\r\nDelay\t1\ts\tno line end");
  EXPECT_EQ(m.LoadMacroFile(Path("cancel.mac")), 1);
  EXPECT_EQ(Column(m, 0), std::vector<std::string>{"Bias"}) << "the rows read before Cancel";
  EXPECT_EQ(m.LoadMacroFile(Path("missing.mac")), 1);
}

// Unlike a questioned line, a malformed record gives a single "Invalid data entry" box and a
// result of 1, and the table stays as it was before the load.
TEST_F(MacroFiles, MalformedRecordsRefuseTheWholeFile) {
  const struct {
    const char* name;
    std::string rows;
  } cases[] = {
      {"long line", "Bias\t1\tV\t" + std::string(1500, 'x') + "\r\n"},
      {"unknown control", "Bais\t1\tV\t\r\n"},
      {"no comment column", "Bias\t1\tV\r\n"},
      {"only a control", "Bias\r\n"},
  };
  for (const auto& c : cases) {
    CMacro_DataModel m;
    m.InsertRecord(0, 5);
    m.SetCellText(0, 1, "2.0");
    Write("bad.mac", kHead + c.rows + "Delay\t1\ts\t\r\n");
    ui::DefaultUi().ClearJournal();
    EXPECT_EQ(m.LoadMacroFile(Path("bad.mac")), 1) << c.name;
    // The empty second row is the one a new model starts with, pushed down by the insert.
    EXPECT_EQ(Column(m, 0), (std::vector<std::string>{"Delay", ""})) << c.name;
    EXPECT_EQ(m.GetCellText(0, 1), "2.0") << c.name;
    const auto boxes = Questions();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find("Invalid data entry"), std::string::npos) << c.name;
    EXPECT_NE(boxes[0].find("bad.mac line 5"), std::string::npos) << boxes[0];
  }
}

TEST_F(MacroFiles, ExamplesReadWithoutQuestionAndSaveToTheSameBytes) {
  for (const char* name : {"montage.mac", "repeat.mac", "settings.mac"}) {
    const std::string example = std::string(VORLAN_EXAMPLES_DIR "/macros/") + name;
    CMacro_DataModel m;
    ASSERT_EQ(m.LoadMacroFile(example), 0) << name;
    EXPECT_TRUE(Boxes().empty()) << name;
    // Guards against a load that reads nothing, which would also raise no question.
    EXPECT_GT(m.GetSize(), 5u) << name;
    ASSERT_EQ(m.SaveMacroFile(Path(name)), 0);
    // All but the date of the save.
    const auto body = [](std::string bytes) {
      // The version line takes 23 characters and its line end 2, so the date line starts at byte
      // 25. For the date in kHead the next "\r\n" is at 61, and 61 - 25 = 36 bytes are cut out.
      return bytes.erase(25, bytes.find("\r\n", 25) - 25);
    };
    // The fixture's ReadFile takes a name inside the test folder and hides the global one, which
    // takes a whole path; hence the "::" for the example.
    EXPECT_EQ(body(ReadFile(name)), body(::ReadFile(example))) << name;
  }
}

TEST_F(MacroFiles, FailedSaveKeepsTheOldFile) {
  CMacro_DataModel m;
  EXPECT_EQ(m.SaveMacroFile(Path("no/such/folder/m.mac")), 1);
  Write("keep.mac", "old");
  // The fault is set after the old file is in place, so it strikes the save and the old bytes can
  // be compared.
  ui::InjectFileFault(ui::FileFault::kWrite);
  EXPECT_NE(m.SaveMacroFile(Path("keep.mac")), 0);
  EXPECT_EQ(ReadFile("keep.mac"), "old");
}

}  // namespace
