// proclib as the host uses it: loaded by the stand-in host, named log,
// dl_Initialise with the host's callback table, traced exports, the user's
// settings file, and dl_Finish with each of its answers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/host.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "support/host_run.h"
#include "vorlan/proclib.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace profile = vorlan::platform::profile;
namespace ui = vorlan::platform;

// Drives the processing library through its exports and judges it by what it leaves behind. Each
// test does its library work inside a Run block, where the exports are looked up by name. Evidence
// comes from return values, the log file, the journal of message boxes and the settings file, the
// last read through the profile functions or as raw bytes. Files in home_ outlive a Run, while the
// started state does not, so tests use a second Run for a new start and remove the log where an
// older line could mislead them.
class ProclibFrame : public HostRunTest<Flavour::kProc> {
 protected:
  // The name given here sets this fixture's runs apart from those of the other fixtures, which
  // pass their own.
  ProclibFrame() : HostRunTest("proclib") {}

  // dl_InitLogFileName, then dl_Initialise with the host's table changed by
  // `edit`.
  template <typename Edit>
  int StartWith(const std::string& options, Edit edit) {
    // The log is named before dl_Initialise because the start-up already writes its version lines
    // there. The table is a copy, so `edit` may null a slot without changing the host's own, but
    // `record` is a reference to the host's record and is filled afresh on each call.
    Export<void (*)()>("dl_InitLogFileName")();
    ApCallbackFunctionTableType table = host_->Proc().Table();
    edit(table);
    wint_DLLInitialiseType& record = host_->StartUpRecord(Flavour::kProc);
    vorlan::host::FillStartUpRecord(record, options, vorlan::host::kHostWindowId, false);
    return Export<decltype(&dl_Initialise)>("dl_Initialise")(&table, &record);
  }
  // Leaves the whole sequence to the host, for tests that need no change to the callback table.
  int Start(const std::string& options) { return host_->Start(Flavour::kProc, options); }

  // Reads the file again on each call, so a check sees what was written up to that moment.
  std::string Log() const { return ReadFile(home_ / "VorlanProc310.log"); }
  std::vector<ui::MessageBoxRecord> Boxes() const { return host_->Ui().Journal(); }
};

// The closing CR LF is part of the match, so a header with more text after "(18)" would not be
// found.
constexpr const char* kHeader = "Vorlan Processing version - 310 (18)\r\n";

TEST_F(ProclibFrame, StartsOnceWithEverySlotSet) {
  Run([&] {
    ASSERT_EQ(Start(""), 0);
    EXPECT_NE(Log().find(kHeader), std::string::npos);
    EXPECT_NE(Log().find("Vorlan Scanning version - 7.00 (42)\r\n"), std::string::npos);

    // A second start in the same load is refused and changes nothing.
    ASSERT_EQ(StartWith("/DBG", [](ApCallbackFunctionTableType&) {}), 1);
    // The count of one also shows that the first, successful start put up no box. It is asserted
    // because the next checks index the first record.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ERROR : DLL Already Loaded");
    EXPECT_EQ(boxes[0].caption, "qvwint1");
    EXPECT_EQ(boxes[0].style, 0x2000u);
    // The first start had no options and the refused one passes /DBG, which makes a start-up log a
    // Cmdline line. Its absence therefore tells the two apart.
    EXPECT_EQ(Log().find("Cmdline"), std::string::npos) << "the start-up did not run again";

    // This is the base system's number, logged above as 7.00, and not the library's own 310.
    EXPECT_EQ(Export<decltype(&dl_GetRevisionNumber)>("dl_GetRevisionNumber")(), 700);
    wint_StartUpStringType strings;
    // Set before the call to show that the export fills the other texts but leaves `extra` to the
    // host.
    strings.extra.Assign("host's own");
    Export<decltype(&dl_GetStartUpStrings)>("dl_GetStartUpStrings")(&strings);
    EXPECT_STRNE(strings.notice.c_str(), "");
    EXPECT_STREQ(strings.softwareVersion.c_str(), "Software Version 310 <Base System version 700>");
    EXPECT_STREQ(strings.programVersion.c_str(), "Vorlan Data Processing Version 3.10 (18)\n");
    EXPECT_STREQ(strings.extra.c_str(), "host's own");
    // The host's own record of the start-up window got the same texts.
    EXPECT_STREQ(host_->StartUpStrings().softwareVersion.c_str(),
                 "Software Version 310 <Base System version 700>");
  });
}

TEST_F(ProclibFrame, NeededSlotsAndTheOnesNeverRead) {
  struct Case {
    const char* what;
    std::vector<int> null_offsets;
    int answer;
  };
  // The two loops gather 6 offsets (164 to 184) and 10 (220 to 256), and one case nulls these 16
  // slots together.
  std::vector<int> unread;
  for (int offset = 164; offset <= 184; offset += 4) unread.push_back(offset);
  for (int offset = 220; offset <= 256; offset += 4) unread.push_back(offset);
  const Case cases[] = {{"slot 24", {24}, 0},
                        {"unread slots", unread, 0},
                        {"put-line slot", {0}, 1},
                        {"input-text slot", {160}, 1},
                        {"colour-edit slot", {216}, 1}};
  // Each case gets its own Run, since a start after a successful one answers 1 and would hide the
  // case's own result. The log is removed so that the header found below comes from this case.
  for (const Case& c : cases) {
    std::filesystem::remove(home_ / "VorlanProc310.log");
    Run([&] {
      const int answer = StartWith("", [&](ApCallbackFunctionTableType& table) {
        // ApSlot turns the offset into an index of the slot array.
        for (int offset : c.null_offsets) table.slot[ApSlot(offset)] = nullptr;
      });
      EXPECT_EQ(answer, c.answer) << c.what;
      // Holds for answer 1 too: a missing needed slot is reported after the header is logged, not
      // before.
      EXPECT_NE(Log().find(kHeader), std::string::npos) << c.what << ": the start-up ran";
    });
  }
}

TEST_F(ProclibFrame, StartUpStringWithoutTerminatorIsCut) {
  Run([&] {
    Export<void (*)()>("dl_InitLogFileName")();
    // 1024 characters ending in "/DBGZ": only the cut at 1023 leaves the
    // option a whole word.
    wint_DLLInitialiseType record{};
    // Fills the whole array, so no zero byte is left to end the string.
    std::memset(record.startUpString, 'x', sizeof record.startUpString);
    // The six bytes land at 1018 to 1023: the space at 1018, "/DBG" at 1019 to 1022 and Z at 1023.
    // Ending the string at 1023 drops just the Z.
    std::memcpy(record.startUpString + 1018, " /DBGZ", 6);
    ApCallbackFunctionTableType table = host_->Proc().Table();
    EXPECT_EQ(Export<decltype(&dl_Initialise)>("dl_Initialise")(&table, &record), 0);
    // The fill was small x, so the capitals show that the command line is upper-cased, which is
    // also why "/dbg" works in the next test.
    EXPECT_NE(Log().find("Cmdline='XXX"), std::string::npos);
  });
}

TEST_F(ProclibFrame, ExportsTraceThemselvesUnderTheDebugOption) {
  Run([&] {
    ASSERT_EQ(Start("/dbg"), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    // Measured after dl_UserID has written its lines, so that growth could come only from
    // dl_OutputDebugString, which must add nothing even under the debug option.
    const std::size_t before = Log().size();
    Export<decltype(&dl_OutputDebugString)>("dl_OutputDebugString")("%s %d", "nothing", 1);
    EXPECT_EQ(Log().size(), before);
    const std::string log = Log();
    // The trace spells the name dl_UserId, unlike the export, so the search must follow the trace.
    EXPECT_NE(log.find(")>  dl_UserId\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(")>  User ID: 'Lab1'\r\n"), std::string::npos);
  });

  // Without this, the traces of the first Run would still be found by the check for their absence.
  std::filesystem::remove(home_ / "VorlanProc310.log");
  Run([&] {
    ASSERT_EQ(Start(""), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    EXPECT_EQ(Log().find("dl_UserId"), std::string::npos) << "traces need /DBG";
    EXPECT_NE(Log().find(">  User ID: 'Lab1'\r\n"), std::string::npos);
  });
}

// The answers are 0 for staying, 1 for leaving without saving and 2 for leaving with the settings
// saved.
TEST_F(ProclibFrame, FinishWithEachAnswer) {
  const auto ini = home_ / "INIT" / "VorlanProc310-Lab1.ini";
  // Looks the export up at each call, so the same lambda serves both Runs.
  auto finish = [&] { return Export<decltype(&dl_Finish)>("dl_Finish")(); };
  Run([&] {
    ASSERT_EQ(Start("/DBG"), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");

    // Answers must be queued before the call that shows the boxes. Cancel ends the exchange at the
    // first box, so one answer is enough, while OK leads to the save question and needs a second.
    host_->Ui().QueueAnswer(ui::kIdCancel);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(Boxes().back().text, "Exit program ?  ");
    EXPECT_NE(Log().find(">  dl_Finish ...\r\n"), std::string::npos);
    EXPECT_NE(Log().find(">  dl_Finish done\r\n"), std::string::npos);
    EXPECT_EQ(Log().find("Program terminated normally."), std::string::npos);
    // Still usable, and still started once.
    EXPECT_EQ(StartWith("", [](ApCallbackFunctionTableType&) {}), 1);

    host_->Ui().QueueAnswer(ui::kIdOk);
    host_->Ui().QueueAnswer(ui::kIdNo);
    EXPECT_EQ(finish(), 1);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_NE(Log().find("\r\nProgram terminated normally.\r\n"), std::string::npos);
  });

  Run([&] {
    ASSERT_EQ(Start(""), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    host_->Ui().QueueAnswer(ui::kIdOk);
    host_->Ui().QueueAnswer(ui::kIdYes);
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(Boxes().back().text, "Save program settings ?");
    EXPECT_TRUE(std::filesystem::exists(ini));
  });
}

TEST_F(ProclibFrame, UserSettingsFileAcrossStarts) {
  // The same file as INIT/VorlanProc310-Lab1.ini under home_: the profile functions take the
  // host's path, the raw reads the real one.
  const std::string file = "C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini";
  const std::string section = "Configuration-Lab1_ENG";
  std::string stored;
  Run([&] {
    ASSERT_EQ(Start("/DBG"), 0);
    // Starts as "x" so that a call that wrote nothing would fail the check for an empty name.
    char name[260] = "x";
    Export<decltype(&dl_GetInitFileName)>("dl_GetInitFileName")(name);
    EXPECT_STREQ(name, "") << "no system string used yet";

    // First start of the user: the file is made with the current settings.
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    Export<decltype(&dl_RetriveConfigurationFromDisk)>("dl_RetriveConfigurationFromDisk")();
    // One storing message from a retrieve call shows that it fell back to writing, as the user had
    // no file yet.
    EXPECT_EQ(host_->Proc().GetJournal().Calls(128),
              std::vector<std::string>{"\"Storing configuration in file\""});
    EXPECT_NE(Log().find("Store software configuration on disk"), std::string::npos);
  });
  EXPECT_EQ(profile::SectionNames(file), std::vector<std::string>{section});
  EXPECT_EQ(profile::ReadString(file, section, "Revision").value_or(""), "310");
  EXPECT_EQ(profile::ReadString(file, section, "Sub-Revision").value_or(""), "18");
  for (const char* key : {"Display Param", "Fonts", "LUT0", "LUT6"})
    EXPECT_TRUE(profile::ReadString(file, section, key)) << key;
  // Kept as raw bytes, so the comparison after the second start notices even a rewrite with equal
  // values in another order.
  stored = ReadFile(home_ / "INIT" / "VorlanProc310-Lab1.ini");

  // Second start: read back, the file left as it was.
  std::filesystem::remove(home_ / "VorlanProc310.log");
  Run([&] {
    ASSERT_EQ(Start("/DBG"), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    Export<decltype(&dl_RetriveConfigurationFromDisk)>("dl_RetriveConfigurationFromDisk")();
    EXPECT_NE(Log().find("Retrieve software configuration from disk"), std::string::npos);
  });
  EXPECT_EQ(ReadFile(home_ / "INIT" / "VorlanProc310-Lab1.ini"), stored);

  // A user with only an older version's file is offered the upgrade.
  std::ofstream(home_ / "INIT" / "VorlanProc219-Lab2.ini")
      << "[Configuration-Lab2_ENG]\r\nRevision=219\r\nFonts=00\r\n";
  Run([&] {
    ASSERT_EQ(Start(""), 0);
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab2");
    host_->Ui().QueueAnswer(ui::kIdYes);
    EXPECT_EQ(Export<decltype(&dl_UpgradeINIfilesFromOldSoftwareVersion)>(
                  "dl_UpgradeINIfilesFromOldSoftwareVersion")(),
              1);
    EXPECT_EQ(Boxes().back().text, "Copy User settings from Vorlan version 2.19?");
  });
  const std::string file2 = "C:\\Vorlan\\INIT\\VorlanProc310-Lab2.ini";
  // Revision reads 310 and not the old file's 219, and its Fonts entry is not carried over, so the
  // upgrade is not a plain copy of the section.
  EXPECT_EQ(profile::ReadString(file2, "Configuration-Lab2_ENG", "Revision").value_or(""), "310");
  EXPECT_FALSE(profile::ReadString(file2, "Configuration-Lab2_ENG", "Fonts"));
}

}  // namespace
