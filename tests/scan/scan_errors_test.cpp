// scanlib's error catalogue and log: driver statuses naming the board,
// silence in the all-internal mode, its own texts and log name.
#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/log_test_support.h"
#include "platform/daq_board.h"
#include "scan/hardware/scan_error_hooks.h"

namespace ol = vorlan::platform;

namespace {

// Passes error codes to ReportError, ReportFileError and dl_Error and checks the two places a
// report can end up: the message boxes and the log file. Each test starts with empty hooks and a
// newly initialised log; the hooks supply the board name and the all-internal mode. The time in
// the expected log lines is fixed by the fixture, so whole lines can be compared.
constexpr const char* kLog = "VorlanScan700.log";

// Read by the Offline() hook at the time of a report, so a test can change the mode after
// installing the hook.
bool g_offline = false;
bool Offline() { return g_offline; }
const char* Dt3034() { return "DT3034"; }

class ScanErrors : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    g_offline = false;
    // The hooks outlive a test, so they are emptied both before and after each one.
    vorlan::scan::SetScanErrorHooks({});
    // This also removes an existing log of that name, as the last test checks, so each test reads
    // only its own lines.
    dl_InitLogFileName();
  }
  void TearDown() override {
    vorlan::scan::SetScanErrorHooks({});
    LogTest::TearDown();
  }
};

TEST_F(ScanErrors, UnableToOpenFileShowsOneBoxAndLogsOneLine) {
  ReportError(err::kDataFileOpen);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Unable to open file");
  EXPECT_EQ(Boxes()[0].caption, "Vorlan");
  EXPECT_EQ(Boxes()[0].style, 0x1030u);
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  ERROR : Unable to open file\r\n");
}

TEST_F(ScanErrors, DriverStatusesNameTheBoard) {
  ReportError(err::DriverStatus(ol::kOlOverrun), "%s",
              "");  // no board installed yet: the default name
  vorlan::scan::SetScanErrorHooks({.daq_board_name = Dt3034});
  ReportError(err::DriverStatus(ol::kOlSubsystemInUse), "%s", "abc");
  ReportError(err::DriverStatus(ol::kOlBufferNotLocked), "buffer %d", 4);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // The empty detail adds no text, but the blanks before it stay in the message.
  EXPECT_EQ(boxes[0].text, "DT3016: A/D Overrun Error  ");
  EXPECT_EQ(boxes[1].text, "DT3034: Subsystem in use abc");
  EXPECT_EQ(boxes[2].text,
            "DT3034: The data buffer cannot be put to a section because it cannot be properly "
            "locked.  buffer 4");
  EXPECT_EQ(LinesWith(ReadFile(kLog), "ERROR : DT3034: Subsystem in use abc").size(), 1u);
}

TEST_F(ScanErrors, AllInternalModeIsSilent) {
  vorlan::scan::SetScanErrorHooks({.all_internal_mode = Offline});
  g_offline = true;
  // A marker value: the silent reports must leave errno as the caller had it.
  errno = 9;
  ReportError(err::kDataFileOpen);
  // Twelve in a row are enough to raise a box in normal mode, so this shows that the run is
  // silenced as well.
  for (int i = 0; i < 12; ++i) ReportError(kInternalError, "x");
  ReportFileError(err::kDataFileOpen, "a.dat");
  EXPECT_EQ(errno, 9);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFile(kLog), "");

  dl_Error(err::kHostLoadFile);  // the host's codes ignore the mode
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Failed to load macro file.");
}

TEST_F(ScanErrors, CatalogueTextsOfScanlib) {
  ExpectCatalogueTexts({
      {2, "No such file or directory"},
      {err::kOldConfiguration,
       "Configuration settings taken from an old installation. See c:\\Vorlan\\VorlanScanxxx.log "
       "for more information. Use File->Save Configuration to save these parameters."},
      {err::kClockTooFast, "Clock speed too fast"},
      {err::kDt3851DllError95, "DT3851 DLL error 8b95"},
      {err::kTigaError, " Error with TIGA 8d00"},
  });
}

TEST_F(ScanErrors, DetailIsFormattedBeforeItIsWidened) {
  ReportError(err::kLockInMessage, "gain %d", 3);
  // The argument holds a percent sequence and a line break. The formatted detail is not used as a
  // format again, so "%s" survives, and the text ends at the line break.
  ReportError(err::kCommandLine, "file %s", "a%sb\nrest");
  ASSERT_EQ(Boxes().size(), 2u);
  // The detail is padded to 70 characters: "gain 3" has 6, so 64 blanks follow. In the same way
  // "VFS_open_vfs 9" has 14 and gets 56.
  EXPECT_EQ(Boxes()[0].text, "Lock - In - Amp: gain 3" + std::string(64, ' '));
  EXPECT_EQ(Boxes()[1].text, "Command line - file a%sb");
  // Starts the run of internal errors afresh, so reports made by earlier tests do not count
  // towards it.
  RestartInternalErrorRun();
  for (int i = 0; i < 12; ++i) ReportError(kInternalError, "VFS_open_vfs %d", 9);
  // The twelve repeats share a single box.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Program error - VFS_open_vfs 9" + std::string(56, ' '));
}

TEST_F(ScanErrors, CodesWithoutEntryAreInternalErrors) {
  RestartInternalErrorRun();
  for (unsigned code : {0x7035u, 0x7100u, err::kNotFftSpectrum, err::kProfileTooShort, 0x8021u})
    ReportError(code);
  dl_Error(0x9008);
  dl_Error(err::kHostExportMeasure);
  // Seven reports in a fresh run raise no box, where twelve did in the test above; the log still
  // gets a line for each.
  EXPECT_TRUE(Boxes().empty());
  const auto lines = LinesWith(ReadFile(kLog), "ERROR : Invalid error number ");
  // Five lines come from ReportError and two from dl_Error, so index 5 is the first of dl_Error.
  // The code is printed in hexadecimal without a prefix.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "09:05:03.007>  ERROR : Invalid error number 7035");
  EXPECT_EQ(lines[5], "09:05:03.007>  ERROR : Invalid error number 9008");
}

TEST_F(ScanErrors, HostCodesOfDlError) {
  dl_Error(err::kHostApplicationError, "macro %s", "m1");
  dl_Error(err::kHostInvalidReceiveCode);
  dl_Error(err::kHostSaveFile);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  // "macro m1" has 8 characters, so 62 blanks bring the detail to 70.
  EXPECT_EQ(boxes[0].text, "Application error: macro m1" + std::string(62, ' '));
  EXPECT_EQ(boxes[1].text, "Invalid Receive Code");
  EXPECT_EQ(boxes[2].text, "Failed to save macro file.");
}

TEST_F(ScanErrors, VerbosePrefixAndLogName) {
  VerboseFlag = 1;
  TracePrintf("abc\n");
  // The verbose prefix goes before the time, and the line feed is written as carriage return and
  // line feed.
  EXPECT_EQ(ReadFile(kLog), "Ver42. 09:05:03.007>  abc\r\n");
  dl_InitLogFileName();
  // The trace above created the file, so its absence shows that setting up the name deleted it.
  EXPECT_FALSE(std::filesystem::exists(home_ / kLog));
}

}  // namespace
