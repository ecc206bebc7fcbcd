// proclib's error catalogue and reporting, seen through the message boxes
// shown and the command log written.
#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/log_test_support.h"

namespace {

// Raises error codes through ReportError and dl_Error and compares the message boxes and log lines
// that result. The two entries differ: dl_Error leaves errno as it was and words the host's own
// codes, while ReportError sets errno to 0 after reporting a file error and knows the catalogue.
// Internal errors are logged each time but shown only on the twelfth in a row. That count outlives
// a single call, so tests that depend on it start with RestartInternalErrorRun.
constexpr const char* kLog = "VorlanProc310.log";

class ProcErrors : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Comes after the base set-up. It names the log and deletes one left over from before, so the
    // exact comparisons of the whole log start from nothing.
    dl_InitLogFileName();
  }
};

TEST_F(ProcErrors, UnableToOpenFileShowsOneBoxAndLogsOneLine) {
  // A non-zero errno is planted to show that reporting sets it back to 0.
  errno = 5;
  ReportError(err::kDataFileOpen);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to open file");
  EXPECT_EQ(boxes[0].caption, "Vorlan");
  EXPECT_EQ(boxes[0].style, 0x1030u);
  // Log lines end in carriage return and line feed, and the time is the fixed one of the test
  // clock.
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  ERROR : Unable to open file\r\n");
  EXPECT_EQ(errno, 0);
}

TEST_F(ProcErrors, CodeZeroReportsNothingAndKeepsErrno) {
  errno = 5;
  ReportError(0);
  EXPECT_EQ(errno, 5);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFile(kLog), "");
}

TEST_F(ProcErrors, OnlyEveryTwelfthInternalErrorInARowIsShown) {
  // A run left unfinished by an earlier test would otherwise move the twelfth error to an earlier
  // call.
  RestartInternalErrorRun();
  for (int i = 1; i <= 11; ++i) ReportError(kInternalError, "step %d", i);
  EXPECT_TRUE(Boxes().empty());
  ReportError(kInternalError, "step %d", 12);
  ASSERT_EQ(Boxes().size(), 1u);
  // rfind with position 0 tests for a prefix. The full text goes on with the blanks that pad an
  // internal error.
  EXPECT_EQ(Boxes()[0].text.rfind("Program error - step 12", 0), 0u);
  const auto lines = LinesWith(ReadFile(kLog), "ERROR : Program error - step ");
  EXPECT_EQ(lines.size(), 12u);

  // Any shown error starts the count again.
  vorlan::platform::DefaultUi().ClearJournal();
  // Five internal errors, then one that is shown, then eleven more. If the shown error did not
  // restart the count, the seventh of the later ones would be the twelfth (5 + 7) and add a box.
  for (int i = 0; i < 5; ++i) ReportError(kInternalError, "again");
  ReportError(err::kNotEnoughDiskSpace);
  for (int i = 0; i < 11; ++i) ReportError(kInternalError, "again");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Not enough disk space");
  ReportError(kInternalError, "again");
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(ProcErrors, CatalogueTexts) {
  // Blanks belong to the texts: the SPS Mapping message ends with one and the TIGA message begins
  // with one.
  ExpectCatalogueTexts({
      {2, "No such file or directory"},
      {36, "Resource deadlock avoided"},
      {err::kNotEnoughMemory, "Not enough memory"},
      {err::kNoMemoryForThreshold, "Not enough memory for Threshold Data"},
      {err::kNotFftSpectrum, "Spectrum must be of type FFT"},
      {err::kOneDirectionRamp, "Spectroscopy ramp is one direction only"},
      {err::kMappingImage, "Unable to perform this function on image of type SPS Mapping "},
      {err::kProfileTooShort, "The user selected profile is too short."},
      {err::kFgRevisionMismatch, "dt2851 driver/subroutine revision mismatch"},
      {err::kStageTimeout, "Coarse Stage Scan Timeout exceeded"},
      {err::kTigaError, " Error with TIGA 8d00"},
  });
}

TEST_F(ProcErrors, CodesWithoutEntryAreInternalErrors) {
  // Scanlib-only codes, holes in the ranges, unknown run-time numbers and
  // the host's codes all become "Invalid error number" under 0x8003, worded
  // and padded like every other internal error.
  RestartInternalErrorRun();
  for (unsigned code : {0x8021u, 0x802Au, 0x8210u, err::kHostLoadFile, 1u, 3u, err::kScanInProgress,
                        err::kOldConfiguration})
    ReportError(code);
  errno = 7;
  // The ninth line. This code has a catalogue text in ReportError, but dl_Error treats it as an
  // invalid number, 8001.
  dl_Error(err::kNotEnoughMemory);
  EXPECT_EQ(errno, 7);
  EXPECT_TRUE(Boxes().empty());
  const auto lines = LinesWith(ReadFile(kLog), "ERROR : Program error - Invalid error number ");
  ASSERT_EQ(lines.size(), 9u);
  // The padding follows the length of the format, not of the finished text: "Invalid error number
  // %x" has 23 characters, so 47 blanks are added whether the number prints as "1" or "8021".
  const std::string padding(70 - std::string("Invalid error number %x").size(), ' ');
  EXPECT_EQ(lines[0], "09:05:03.007>  ERROR : Program error - Invalid error number 8021" + padding);
  EXPECT_EQ(lines[4], "09:05:03.007>  ERROR : Program error - Invalid error number 1" + padding);
  EXPECT_EQ(lines[8], "09:05:03.007>  ERROR : Program error - Invalid error number 8001" + padding);

  // The twelfth in a row is shown in the same words.
  for (int i = 0; i < 3; ++i) dl_Error(0x9008);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Program error - Invalid error number 9008" + padding);
}

// Linux and the legacy numbering agree for ENOENT and ERANGE but part later. Linux numbers EDEADLK
// 35 and ENAMETOOLONG 36, so without translation a name that is too long would be reported as the
// deadlock text of 36.
TEST_F(ProcErrors, LinuxErrnoIsTranslatedToTheLegacyNumber) {
  EXPECT_EQ(vorlan::ErrnoCode(ENOENT), 2u);
  EXPECT_EQ(vorlan::ErrnoCode(ERANGE), 34u);
  EXPECT_EQ(vorlan::ErrnoCode(EDEADLK), 36u);
  EXPECT_EQ(vorlan::ErrnoCode(ENAMETOOLONG), 38u);
  EXPECT_EQ(vorlan::ErrnoCode(EILSEQ), 42u);
  // This error is shown and so restarts the internal error count. The next report is then the
  // first of a new run and adds a log line but no box, whatever ran before.
  ReportError(vorlan::ErrnoCode(EDEADLK));
  ReportError(vorlan::ErrnoCode(ENAMETOOLONG));  // not in the catalogue
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Resource deadlock avoided");
  // The number is printed in hexadecimal: 38 is 26.
  EXPECT_EQ(LinesWith(ReadFile(kLog), "Invalid error number 26").size(), 1u);
}

TEST_F(ProcErrors, FormattedEntriesWidenTheFormatAndShowPerCentLiterally) {
  // The argument itself holds "%s", which must come out unchanged: the finished text isn't used as
  // a format again.
  ReportError(err::kCommandLine, "file %s", "a%sb");
  ReportError(err::kLockInMessage, "gain %d", 3);
  RestartInternalErrorRun();
  for (int i = 0; i < 12; ++i) ReportError(kInternalError, "VFS_open_vfs %d", 9);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The format of 15 characters was widened by 55 blanks.
  EXPECT_EQ(boxes[0].text, "Program error - VFS_open_vfs 9" + std::string(55, ' '));
  const std::string log = ReadFile(kLog);
  // "file %s" and "gain %d" have 7 characters each, so 63 blanks bring the format to 70.
  EXPECT_EQ(LinesWith(log, "ERROR : Command line - file a%sb" + std::string(63, ' ')).size(), 1u);
  EXPECT_EQ(LinesWith(log, "ERROR : Lock-In-Amp: gain 3" + std::string(63, ' ')).size(), 1u);
}

TEST_F(ProcErrors, MessagesAreCutAtTheFirstLineFeedAndAt511Characters) {
  ReportError(err::kCommandLine, "first\nsecond");
  ReportError(err::kCommandLine, "%s", std::string(600, 'x').c_str());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Command line - first");
  // In the box the limit of 511 includes the 15 characters of "Command line - ", which leaves 496
  // of the 600.
  EXPECT_EQ(boxes[1].text, "Command line - " + std::string(511 - 15, 'x'));
  const std::string log = ReadFile(kLog);
  EXPECT_EQ(LinesWith(log, "second").size(), 0u);
  const auto long_lines = LinesWith(log, "xxx");
  ASSERT_EQ(long_lines.size(), 1u);
  // In the log the limit also covers "ERROR : ", 23 characters in all, which leaves 488. The time
  // stamp isn't counted.
  EXPECT_EQ(long_lines[0], "09:05:03.007>  ERROR : Command line - " + std::string(511 - 23, 'x'));
}

TEST_F(ProcErrors, HostCodesOfDlError) {
  errno = 7;
  // The one host code here that takes a format. "saving %s" has 9 characters and gets 61 blanks;
  // the fixed texts below are not widened.
  dl_Error(err::kHostApplicationError, "saving %s", "a.tif");
  dl_Error(err::kHostHelpFile);
  // Through ReportError this same code is an invalid number; through dl_Error it has a text of its
  // own.
  dl_Error(err::kHostLoadFile);
  dl_Error(err::kHostSaveFile);
  dl_Error(err::kHostExportMeasure);
  EXPECT_EQ(errno, 7);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].text, "Application Error: saving a.tif" + std::string(61, ' '));
  EXPECT_EQ(boxes[1].text,
            "Error on loading help file. Please try again, and also ensure Adobe Acrobat Reader "
            "DC 2021 (v21.7.xxxxx.xxxxxx) or later is installed. ");
  EXPECT_EQ(boxes[2].text, "Failed to load Multi Spectra Display file.");
  EXPECT_EQ(boxes[3].text, "Failed to save Multi Spectra Display file.");
  EXPECT_EQ(boxes[4].text, "Failed to export Measure data.");
  EXPECT_EQ(LinesWith(ReadFile(kLog), "ERROR : Failed to export Measure data.").size(), 1u);
}

TEST_F(ProcErrors, LogIsNamedInTheProductFolderAndClearedForEachRun) {
  ReportError(err::kDataFileOpen);
  ASSERT_TRUE(std::filesystem::exists(home_ / kLog));
  // Naming the log again deletes the existing file, so the log read below holds just the later
  // error.
  dl_InitLogFileName();
  EXPECT_FALSE(std::filesystem::exists(home_ / kLog));
  ReportError(err::kOpenFile);
  EXPECT_EQ(ReadFile(kLog), "09:05:03.007>  ERROR : Unable to open file\r\n");
}

}  // namespace
