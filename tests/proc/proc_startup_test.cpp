// Processing start-up and shut-down: options, folders, the log header, the
// exit questions; PrepareDataDirectory and the language code.
#include "proc/interface/startup.h"

#include <filesystem>
#include <fstream>

#include "base/items_test_support.h"
#include "base/proc_startup.h"
#include "base/user_settings.h"
#include "platform/files.h"
#include "proc/imaging/fft_mask.h"

namespace fs = vorlan::platform;

namespace {

// Runs the start and finish of the processing library against a temporary product folder and
// checks flags, folders, log text and the questions asked. ProcessingInitialise may be called
// repeatedly, and each call sets the option flags and folders anew. ProcessingFinish takes its
// answers from a queue, so they must be queued before the call. The current directory and the
// configuration section are shared by the whole process, which is why the fixture sets them up for
// each test.
class ProcStartup : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    fs::SetCurrentDirectory("C:\\Vorlan");
    // The library was started before the first test (the exports need it),
    // so the configuration section is already named and this test's fresh
    // product folder gets its settings folder as a start makes it.
    SetConfigurationSection();
  }
  void TearDown() override {
    // Tests move the current directory, so it is put back for the next one.
    fs::SetCurrentDirectory("C:\\Vorlan");
    ItemsTest::TearDown();
  }
  // Reads the file again on each call, so text logged since the last look is included.
  std::string Log() const { return ReadFile("VorlanProc310.log"); }
};

TEST_F(ProcStartup, OptionsAreWholeWordsInAnyCase) {
  // Each entry holds the options, the expected verbose flag and the expected debug flag. The order
  // matters too: "/DBGX" follows "/dbg", so the debug flag must go back to 0 rather than stay set.
  const std::tuple<const char*, int, int> cases[] = {{"", 0, 0},          {"/dbg", 0, 1},
                                                     {"/DBGX", 0, 0},     {"/MORE /DBG ", 1, 1},
                                                     {"x /more y", 1, 0}, {"/MOREDBG", 0, 0}};
  for (auto [options, verbose, debug] : cases) {
    EXPECT_EQ(ProcessingInitialise(options), 0);
    EXPECT_EQ(VerboseFlag.load(), verbose) << options;
    EXPECT_EQ(DebugFlag.load(), debug) << options;
  }
}

TEST_F(ProcStartup, LogHeaderLines) {
  ProcessingInitialise("/Dbg");
  const std::string log = Log();
  // The options are logged in capitals with a blank after them: "/Dbg" becomes '/DBG '.
  EXPECT_NE(log.find("\r\nSPM command log on 02/01/2026 at 09:05:03.\r\n"
                     "Vorlan Processing version - 310 (18)\r\n"
                     "Vorlan Scanning version - 7.00 (42)\r\n"
                     "Cmdline='/DBG '\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(LinesWith(log, "ERROR").size(), 0u);

  // The first header has to go, or its Cmdline line would be found in the check for empty options.
  std::filesystem::remove(home_ / "VorlanProc310.log");
  ProcessingInitialise("");
  EXPECT_EQ(Log().find("Cmdline"), std::string::npos);
}

TEST_F(ProcStartup, WorkingAndColourFolders) {
  ProcessingInitialise("");
  EXPECT_STREQ(GetWorkingDirectory(), "C:\\Vorlan");
  EXPECT_STREQ(GetColourDirectory(), "C:\\Vorlan\\Col");

  fs::SetCurrentDirectory("D:\\");  // a drive root
  ProcessingInitialise("");
  // The backslash of a drive root is dropped, so adding "\Col" doesn't give two in a row.
  EXPECT_STREQ(GetWorkingDirectory(), "D:");
  EXPECT_STREQ(GetColourDirectory(), "D:\\Col");

  std::filesystem::create_directories(home_ / "drives" / "c" / "image");
  ProcessingInitialise("");
  EXPECT_STREQ(GetWorkingDirectory(), "c:\\image");
  EXPECT_STREQ(GetColourDirectory(), "c:\\image\\Col");
}

TEST_F(ProcStartup, ExitQuestions) {
  ProcessingInitialise("");
  ASSERT_TRUE(SetUserName("Lab1"));
  SetConfigurationSection();
  // Removed so that its presence later can only come from saving the settings.
  std::filesystem::remove(home_ / "INIT" / "VorlanProc310-Lab1.ini");
  // Two items in the list make the exit question warn about losing data; once they are gone the
  // question is shorter.
  ImageHeaderType* first = Image(nullptr);
  Image(first);
  SetCurrentData(first);
  ASSERT_TRUE(GetMaskMem(64, 64));
  // The journal grows through the three calls below, so it starts empty to give fixed indexes: 0
  // for the first call, 1 and 2 for the second, and 3 onwards for the third.
  ui_.ClearJournal();

  ui_.QueueAnswer(vorlan::platform::kIdCancel);
  // The result is 0 for staying, 1 for leaving without saving and 2 for leaving with the settings
  // saved.
  EXPECT_EQ(ProcessingFinish(), 0);
  EXPECT_EQ(GetCurrentData(), first);
  EXPECT_TRUE(IsMaskAllocated()) << "staying changes nothing";
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text, "All data will be lost.  Exit program ?  ");
  EXPECT_EQ(ui_.Journal()[0].style & 0xF, 1u);        // OK, Cancel
  EXPECT_EQ(ui_.Journal()[0].style & 0x100, 0x100u);  // Cancel is the default

  // Two answers, in the order of the questions: leave the program, then don't save the settings.
  ui_.QueueAnswer(vorlan::platform::kIdOk);
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  EXPECT_EQ(ProcessingFinish(), 1);
  EXPECT_EQ(GetDataListHead(), nullptr);
  EXPECT_FALSE(IsMaskAllocated()) << "the FFT mask is freed at exit";
  EXPECT_EQ(ui_.Journal()[2].text, "Save program settings ?");
  EXPECT_FALSE(std::filesystem::exists(home_ / "INIT" / "VorlanProc310-Lab1.ini"));
  EXPECT_NE(Log().find("\r\nProgram terminated normally.\r\n"), std::string::npos);

  ui_.QueueAnswer(vorlan::platform::kIdOk);
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  EXPECT_EQ(ProcessingFinish(), 2);
  EXPECT_EQ(ui_.Journal()[3].text, "Exit program ?  ");
  EXPECT_TRUE(std::filesystem::exists(home_ / "INIT" / "VorlanProc310-Lab1.ini"));
}

TEST_F(ProcStartup, PrepareDataDirectoryReplacesOnlyItsOwnFiles) {
  std::filesystem::create_directories(home_);
  std::ofstream(home_ / "INIT") << "a file in the way";
  // The path may end in a backslash; the folder meant is still INIT.
  EXPECT_TRUE(PrepareDataDirectory("C:\\Vorlan\\INIT\\"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "INIT"));

  // Outside the product folder a file is left alone and reported.
  std::filesystem::create_directories(home_ / "drives" / "d");
  std::ofstream(home_ / "drives" / "d" / "data") << "keep me";
  // D:\data is the file just written under drives/d, and its content is the user's.
  EXPECT_FALSE(PrepareDataDirectory("D:\\data"));
  EXPECT_TRUE(std::filesystem::is_regular_file(home_ / "drives" / "d" / "data"));
  EXPECT_EQ(LinesWith(Log(), "ERROR : Unable to open file").size(), 1u);

  // An existing folder stays; with the clear flag its plain files go.
  std::filesystem::create_directories(home_ / "tmp" / "sub");
  std::ofstream(home_ / "tmp" / "a.tif") << "x";
  EXPECT_TRUE(PrepareDataDirectory("C:\\Vorlan\\tmp", true));
  EXPECT_FALSE(std::filesystem::exists(home_ / "tmp" / "a.tif"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "tmp" / "sub"));
}

// Needs no fixture, since the code depends on the string alone. The language letters decide, in
// either case, and a region after "_" or "-" is ignored: "KO-kr" gives 3. Unlisted languages, "C",
// an empty string and null give 999.
TEST(ProcLanguage, CodeFromLocaleName) {
  const std::pair<const char*, int> cases[] = {
      {"en_US.UTF-8", 1}, {"ja", 2},  {"KO-kr", 3}, {"zh_CN", 4},   {"sv", 5},  {"de-DE", 6},
      {"fr", 7},          {"nb", 8},  {"da", 9},    {"nl", 10},     {"fi", 11}, {"ga", 12},
      {"it", 13},         {"pt", 14}, {"es", 15},   {"pl-PL", 999}, {"C", 999}, {"", 999}};
  for (auto [locale, code] : cases) EXPECT_EQ(LanguageCodeFromLocale(locale), code) << locale;
  EXPECT_EQ(LanguageCodeFromLocale(nullptr), 999);
}

}  // namespace
