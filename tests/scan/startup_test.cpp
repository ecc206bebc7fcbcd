/*
 * Starts and finishes the library through its exported calls and checks the flags, log text,
 * stored run status and message boxes that result. The option parser is tested on its own first.
 * The later tests go through a fixture that resets the global state, plays the user's answers and
 * journals the boxes shown. Data passes from one run to the next through the stored run status and
 * the crash recovery file, which together decide whether a start asks to resume. A finish succeeds
 * only with the scan module closed and the exit question confirmed.
 */
#include "scan/interface/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/data_items.h"
#include "base/image_header.h"
#include "base/proc_startup.h"
#include "base/user_settings.h"
#include "board_test_support.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/config_file.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/run_status.h"
#include "scan/interface/settings_exports.h"
#include "scan/interface/start_options.h"

namespace {

namespace vp = vorlan::platform;

// Gives the callback slots a non-null address; these tests look only at whether a slot is filled.
void Unused() {}

// Fills every slot, so a test that clears one knows that this slot alone causes the refusal.
ApCallbackFunctionTableType FullTable() {
  ApCallbackFunctionTableType table{};
  for (auto& slot : table.slot) slot = &Unused;
  return table;
}

// Reads the status back from the user settings rather than from memory. An entry that was never
// written comes back as an empty string, the default passed here.
std::string StoredRunStatus() {
  char status[80] = "";
  LoadUserInfoString(1, kRunStatusKey, status, sizeof status, "");
  return status;
}

// The fixture object is built anew for each test, so changes to the table or record need no
// undoing. The library's own state is global and has to be reset by hand.
class StartUpTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // These globals outlive a test. A library still marked as initialised or a scan module left
    // open would change how the next start or finish behaves.
    LibraryInitialised = 0;
    ScanMode = kScanClosed;
    PrepareDataDirectory(kProductFolder);
    PrepareDataDirectory(kSettingsFolder);
    vp::SetUi(&ui_);
    while (GetDataListHead()) FreeDataItem(GetDataListHead());
  }
  void TearDown() override {
    // Leave the library finished for the next test.
    ScanMode = kScanClosed;
    // The answer must be queued before the finish, which asks for confirmation and gives up on
    // Cancel.
    ui_.QueueAnswer(vp::kIdOk);
    dl_Finish();
    // The scripted interface is a member of this fixture, so its pointer must be withdrawn before
    // the object is destroyed.
    vp::SetUi(nullptr);
    *dl_GetOptionFlagParamPtr() = OptionFlagParamType{};
    BoardTest::TearDown();
  }

  // Returns the library's own result: 0 for a completed start, 1 for a refused or failed one. The
  // record is cleared on each call, so return values seen afterwards belong to the latest start.
  std::int32_t Start(const char* options, u32 controller_required = 0) {
    std::memset(&record_, 0, sizeof record_);
    // Copying at most size - 1 characters into the zeroed record keeps the last byte as
    // terminator, however long the options are.
    std::strncpy(record_.startUpString, options, sizeof record_.startUpString - 1);
    record_.hostWindow = 9;
    record_.controllerRequired = controller_required;
    return dl_Initialise(&table_, &record_);
  }
  std::string Log() const { return ReadFile("VorlanScan700.log"); }
  // The boxes shown whose text contains `part`.
  std::vector<vp::MessageBoxRecord> Asked(const std::string& part) const {
    std::vector<vp::MessageBoxRecord> out;
    for (const auto& box : ui_.Journal())
      if (box.text.find(part) != std::string::npos) out.push_back(box);
    return out;
  }

  vp::ScriptedUi ui_;
  ApCallbackFunctionTableType table_ = FullTable();
  wint_DLLInitialiseType record_{};
};

// Some words match as a prefix and others only as a whole word. "/LMCX" still sets LMCFlag, but
// "/NOSPMX" does not set NoSpmFlag. The parser appends a blank to the upper-case text, so a whole
// word at the very end, as in "x /nospm", is still found.
TEST(StartOptions, WordsMatchInAnyCaseAndOrder) {
  const struct {
    const char* options;
    std::atomic<i16>* flag;
    i16 expected;
  } cases[] = {
      {"/dbg /more", &DebugFlag, 1},
      {"/dbg /more", &VerboseFlag, 1},
      {"/LMCX", &LMCFlag, 1},
      {"/NOSPMX", &NoSpmFlag, 0},
      {"x /nospm", &NoSpmFlag, 1},
      {"/DBGLIA", &DebugFlag, 0},
      {"/DBGLIA", &DbgLiaFlag, 1},
      {"/kolt2x", &Kolt2Flag, 1},
      {"/PREAMP /TRIG", &TrigFlag, 1},
      {"/REVERSE_DACSX", &ReverseDacsFlag, 0},
      {"/allclock/psps", &AllClockFlag, 1},
      {"/allclock/psps", &PspsFlag, 1},
  };
  for (const auto& c : cases) {
    ClearStartUpOptions();
    // Zeroed here as well, so that a 1 in LMCFlag can come only from the string of the current
    // case.
    NoCCCFlag = LMCFlag = 0;
    char upper[kOptionTextChars];
    ParseStartUpOptions(c.options, upper);
    EXPECT_EQ(c.flag->load(), c.expected) << c.options;
  }
  char upper[kOptionTextChars];
  EXPECT_TRUE(ParseStartUpOptions("/intclk /dbg", upper));
  EXPECT_STREQ(upper, "/INTCLK /DBG ");
  EXPECT_EQ(IntClkFlag.load(), 1);
  ClearStartUpOptions();
  EXPECT_EQ(IntClkFlag.load(), 0);
  EXPECT_EQ(DebugFlag.load(), 0);
}

TEST(StartOptions, LongOptionStringIsCutAndTerminated) {
  std::string options(2000, 'a');
  char upper[kOptionTextChars];
  // Of the 2000 letters 1023 are kept. The closing blank takes index 1023, which gives a length of
  // 1024 before the terminator. The false result reports the cut.
  EXPECT_FALSE(ParseStartUpOptions(options.c_str(), upper));
  EXPECT_EQ(std::strlen(upper), 1024u);
  EXPECT_EQ(upper[1023], ' ');
}

TEST(StartOptions, AllInternalEntryTurnsOnEverySimulatedDevice) {
  ClearStartUpOptions();
  // These five are zeroed one by one so that the ones expected below must come from the merge.
  // IntClkFlag is already covered by ClearStartUpOptions.
  for (auto* f : {&AllInternalFlag, &IntCsFlag, &IntLiaFlag, &IntTempFlag, &IntSkpmFlag}) *f = 0;
  OptionFlagParamType flags{};
  flags.flag[7] = 1;
  MergeOptionFlagParam(flags);
  EXPECT_EQ(AllInternalFlag.load(), 1);
  EXPECT_EQ(IntClkFlag.load(), 1);
  for (auto* f : {&IntCsFlag, &IntLiaFlag, &IntTempFlag, &IntSkpmFlag}) EXPECT_EQ(f->load(), 1);

  ClearStartUpOptions();
  flags = OptionFlagParamType{};
  // Entries 13 and 0 together turn on DebugFlag and NoCCCFlag, and VerboseFlag must stay off. The
  // rest of the structure is zero, so nothing else is requested.
  flags.flag[13] = 1;
  flags.flag[0] = 1;
  MergeOptionFlagParam(flags);
  EXPECT_EQ(DebugFlag.load(), 1);
  EXPECT_EQ(NoCCCFlag.load(), 1);
  EXPECT_EQ(VerboseFlag.load(), 0);
}

TEST_F(StartUpTest, StartsWithTheControllerAndWritesTheHeader) {
  // Both values are set to something the start must overwrite: the piezo voltage ends at 150 in
  // every calibration entry and the dialog flag at 0.
  SPMCalParam[3].piezoVoltage = 200.0;
  Enable_LMCSoftFC_Dlg = 1;
  ASSERT_EQ(Start("/more"), 0);
  EXPECT_EQ(record_.returnValue3, 3u);
  EXPECT_EQ(record_.returnValue1, 1u);
  EXPECT_EQ(LibraryInitialised.load(), 1);
  EXPECT_EQ(ControllerOpen.load(), 1);
  EXPECT_EQ(VerboseFlag.load(), 1);
  EXPECT_EQ(Enable_LMCSoftFC_Dlg, 0);
  EXPECT_EQ(LMCantileverParam.pointsPerSweep, 128u);
  for (const auto& cal : SPMCalParam) EXPECT_EQ(cal.piezoVoltage, 150.0);
  EXPECT_EQ(StoredRunStatus(), "Running");
  // The oscilloscope's answer and the window of the board's messages are
  // installed for the hardware layer.
  EXPECT_NE(GetControllerLinks().oscilloscope_acquiring, nullptr);
  EXPECT_EQ(ScanHostWindow, 9u);
  const std::string log = Log();
  EXPECT_NE(
      log.find("\r\nSPM command log on 02/01/2026 at 09:05:03.\r\nVorlan version - 7.00 (42)\r\n"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("Cmdline="), std::string::npos);
}

TEST_F(StartUpTest, DebugOptionLogsTheCommandLine) {
  // Succeeds with the controller closed because Start passes 0 for controllerRequired by default.
  // The logged command line is the parsed text, in upper case and with the appended blank.
  ASSERT_EQ(Start("/dbg /nospm"), 0);
  EXPECT_NE(Log().find("Cmdline='/DBG /NOSPM '"), std::string::npos);
  EXPECT_EQ(ControllerOpen.load(), 0);
}

TEST_F(StartUpTest, RequiredControllerMissingFails) {
  // The same option now fails because the host insists on a controller. The library still counts
  // as initialised, so only the return value tells the host.
  EXPECT_EQ(Start("/NOSPM ", 1), 1);
  EXPECT_EQ(record_.returnValue3, 3u);
  EXPECT_EQ(LibraryInitialised.load(), 1);
}

TEST_F(StartUpTest, ControllerThatDoesNotOpenFails) {
  vp::DaqSimSetBoard("");
  // The controller is not marked as required, yet the start fails: without /nospm, a board that
  // does not open is an error.
  EXPECT_EQ(Start(""), 1);
  EXPECT_EQ(StoredRunStatus(), "") << "the settings and run status are not touched";
}

TEST_F(StartUpTest, NullSlotRefusesAfterTheWholeStartUp) {
  table_.slot[ApSlot(12)] = nullptr;
  // The refusal comes late, after the log header has been written and returnValue1 set, so a
  // result of 1 does not mean that nothing happened.
  EXPECT_EQ(Start("/nospm"), 1);
  EXPECT_NE(Log().find("SPM command log on"), std::string::npos);
  EXPECT_EQ(record_.returnValue1, 1u);
}

TEST_F(StartUpTest, SecondInitialiseIsRefusedWithoutRestarting) {
  ASSERT_EQ(Start(""), 0);
  ASSERT_EQ(Start("/nospm"), 1);
  EXPECT_EQ(ErrorLines("ERROR : DLL Already Loaded").size(), 1u);
  EXPECT_EQ(ControllerOpen.load(), 1);
  EXPECT_EQ(NoSpmFlag.load(), 0) << "the options of the first start stay";
  const std::string log = Log();
  // Equal first and last positions mean that the second call did not write another header.
  EXPECT_EQ(log.find("SPM command log on"), log.rfind("SPM command log on"));
}

TEST_F(StartUpTest, AbnormalEndOffersToResume) {
  // Upper case on purpose: the stored status must be recognised whatever its case, though the
  // library itself writes "Running".
  WriteRunStatus("RUNNING");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // start looks for it. Its content is no real configuration, which does no harm because the
  // answer is No.
  std::ofstream(home_ / "TempSetting.cfg") << "recovery";
  ui_.SetRule("Previous program", vp::kIdNo);
  AppFinishedFlag = 1;
  ASSERT_EQ(Start(""), 0);
  EXPECT_EQ(AppFinishedFlag, 0);
  const auto boxes = Asked("Previous program");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Previous program execution terminated abnormally.\nResume with the previous SPM "
            "parameters?");
  EXPECT_EQ(boxes[0].style & vp::kMbTypeMask, static_cast<std::uint32_t>(vp::kMbYesNo));
  // The second button is not the default here, unlike in the exit question, where Cancel is.
  EXPECT_EQ(boxes[0].style & vp::kMbDefButton2, 0u);
  EXPECT_EQ(StoredRunStatus(), "Running");
  EXPECT_TRUE(Asked("Unable to open file").empty());
}

TEST_F(StartUpTest, AbnormalEndWithNothingToResumeAsksNothing) {
  // The status alone is not enough. With no recovery file to load, the start goes on without a
  // question and records the new run.
  WriteRunStatus("Running");
  ASSERT_EQ(Start(""), 0);
  EXPECT_TRUE(Asked("Previous program").empty());
  EXPECT_EQ(StoredRunStatus(), "Running");
}

TEST_F(StartUpTest, ResumeLoadsTheCrashRecoveryFile) {
  ASSERT_EQ(Start(""), 0);
  SaveConfigFile(kCrashRecoveryConfig);  // as after a saved scan
  ui_.QueueAnswer(vp::kIdOk);
  ASSERT_EQ(dl_Finish(), 1);
  // The finish has just stored the normal-end text, with which the next start would ask nothing,
  // so it has to be overwritten.
  WriteRunStatus("Running");  // then the run died

  ui_.SetRule("Previous program", vp::kIdYes);
  ASSERT_EQ(Start(""), 0);
  EXPECT_EQ(Asked("Previous program").size(), 1u);
  EXPECT_TRUE(Asked("Unable to open file").empty());
  EXPECT_TRUE(Asked("Error on reading configuration file").empty());
}

TEST_F(StartUpTest, DebugStartAsksNoResumeQuestion) {
  WriteRunStatus("running");
  ASSERT_EQ(Start("/DBG"), 0);
  EXPECT_TRUE(Asked("Previous program").empty());
  EXPECT_EQ(StoredRunStatus(), "Running");
}

TEST_F(StartUpTest, FinishNeedsTheClosedScanModule) {
  ASSERT_EQ(Start(""), 0);
  // An open scan module refuses the finish before any box is shown. With the module closed the
  // question appears, and Cancel leaves the controller open and the status at "Running".
  ScanMode = kScanIdle;
  EXPECT_EQ(dl_Finish(), 0);
  EXPECT_TRUE(Asked("Exit program").empty());
  EXPECT_EQ(ControllerOpen.load(), 1);

  ScanMode = kScanClosed;
  ui_.SetRule("Exit program", vp::kIdCancel);
  EXPECT_EQ(dl_Finish(), 0);
  const auto boxes = Asked("Exit program");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Exit program ?  ");
  EXPECT_EQ(boxes[0].style & vp::kMbDefButton2, static_cast<std::uint32_t>(vp::kMbDefButton2));
  EXPECT_EQ(ControllerOpen.load(), 1);
  EXPECT_EQ(StoredRunStatus(), "Running");
}

TEST_F(StartUpTest, NormalExitErasesDataAndRecordsTheEnd) {
  dl_UserID("Admin");
  ASSERT_EQ(Start(""), 0);
  // Changed after the start, so the 7.5 read back below can only have been stored by the finish.
  KOLTParam.oscAmpVSliderRange = 7.5f;
  // Any data in the list adds the warning to the exit question; with an empty list the text is
  // just "Exit program ?  ". The finish must also empty the list.
  NewDataItem(nullptr)->kind = kKindImage;
  NewDataItem(GetDataListHead())->kind = kKindCurve;
  ui_.SetRule("Exit program", vp::kIdOk);
  EXPECT_EQ(dl_Finish(), 1);
  const auto boxes = Asked("Exit program");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "All data will be lost.  Exit program ?  ");
  EXPECT_EQ(GetDataListHead(), nullptr);
  EXPECT_EQ(ControllerOpen.load(), 0);
  EXPECT_EQ(StoredRunStatus(), "Program terminated normally");
  const std::string log = Log();
  const std::string end = "\r\nProgram terminated normally.\r\n";
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
  // Starts at a value other than 7.5, so a load that fills nothing cannot pass.
  float range = 0.0f;
  EXPECT_NE(LoadSettingStruct(0, "OSC AmpV Slider Range", &range, sizeof range), 0u);
  EXPECT_EQ(range, 7.5f);

  // The next start asks nothing.
  ui_.ClearJournal();
  ASSERT_EQ(Start(""), 0);
  EXPECT_TRUE(Asked("Previous program").empty());
}

TEST_F(StartUpTest, StartUpStrings) {
  wint_StartUpStringType strings;
  // Set beforehand to show that the call leaves this field to the host while it fills the other
  // three.
  strings.softwareVersion.Assign("host text");
  dl_GetStartUpStrings(&strings);
  EXPECT_STREQ(strings.notice.c_str(), "Scanning Software v7.00 (42)");
  EXPECT_STREQ(strings.softwareVersion.c_str(), "host text");
  // Searching backwards from position 0 tests for a prefix; the text after the bracket is left
  // open.
  EXPECT_EQ(std::string(strings.programVersion.c_str()).rfind("Hardware v5.00 (", 0), 0u);
  EXPECT_STREQ(strings.extra.c_str(), "Vorlan Version 7.00 (42)");
}

}  // namespace
