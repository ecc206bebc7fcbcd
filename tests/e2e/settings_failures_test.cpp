// Settings files that cannot be read or written, as a user meets them: the
// libraries loaded by the stand-in host in a run of an ordinary user (root
// reads and writes every file whatever its mode), the settings folder or
// file made unreadable or read-only beforehand.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/ui.h"
#include "support/child_run.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Root is not held back by file modes: the run becomes "nobody".
bool RunAsOrdinaryUser() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
         ::setresuid(65534, 65534, 65534) == 0;
}

class SettingsFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = UseProductFolder("settings-failures");
    fs::create_directories(home_ / "INIT");
    fs::permissions(home_, fs::perms::all);
    fs::permissions(home_ / "INIT", fs::perms::all);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(home_ / "INIT", fs::perms::all, ignored);
    fs::remove_all(home_, ignored);
  }

  // A settings file of the user "Lab1" with `keys` keys besides its
  // revision: the work of many sessions.
  static std::string SettingsText(const char* section, const char* revision, int keys) {
    std::string text = std::string("[") + section + "]\r\nRevision=" + revision + "\r\n";
    for (int i = 0; i < keys; ++i)
      text += "Key" + std::to_string(i) + "=" + std::string(200, 'A' + i % 26) + "\r\n";
    return text;
  }
  void WriteSettings(const std::string& name, const std::string& text) {
    std::ofstream(home_ / "INIT" / name, std::ios::binary) << text;
  }

  // One run of the program as an ordinary user, with `flavour` loaded and
  // started; false when the run could not become an ordinary user.
  template <typename Body>
  bool Run(Flavour flavour, Body body) {
    const ChildRun run = RunChild([&] {
      if (!RunAsOrdinaryUser()) ::_exit(kChildCannotRun);
      host_ = std::make_unique<Host>();
      if (host_->Start(flavour, "/DBG") == 0)
        body();
      else
        ADD_FAILURE() << "not started: " << host_->Error();
      host_.reset();
    });
    if (run == ChildRun::kCannotRun) return false;
    EXPECT_EQ(run, ChildRun::kPassed) << "see the run's failures above";
    return true;
  }

  template <typename Fn>
  Fn Export(Flavour flavour, const char* name) {
    auto fn = host_->GetLibrary(flavour).Bind<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : host_->Ui().Journal()) texts.push_back(box.text);
    return texts;
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home_ / "INIT"))
      if (entry.path().filename().string().find("-Lab1.ini") == std::string::npos &&
          entry.path().filename() != "UserInfo.ini")
        names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path home_;
  std::unique_ptr<Host> host_;
};

using Store = void (*)();
using Login = void (*)(const char*);

TEST_F(SettingsFailures, AnUnreadableSettingsFileIsReportedAndLeftAsItIs) {
  // proclib's own user file, which the user may not read.
  const std::string text = SettingsText("Configuration-Lab1_ENG", "310", 400);
  const fs::path file = home_ / "INIT" / "VorlanProc310-Lab1.ini";
  WriteSettings(file.filename().string(), text);
  fs::permissions(file, fs::perms::none);

  const bool ran = Run(Flavour::kProc, [&] {
    Export<Login>(Flavour::kProc, "dl_UserID")("Lab1");
    Export<Store>(Flavour::kProc, "dl_RetriveConfigurationFromDisk")();
    Export<Store>(Flavour::kProc, "dl_StoreConfigurationToDisk")();
    Export<Store>(Flavour::kProc, "dl_StoreConfigurationToDisk")();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error on reading configuration file"});
  });
  if (!ran) GTEST_SKIP() << "the run cannot become an ordinary user";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(file), text) << "the file is left as it was";
  const std::string log = ReadFile(home_ / "VorlanProc310.log");
  EXPECT_EQ(Count(log, "ERROR : Error on reading configuration file"), 1u);
  EXPECT_NE(log.find("Settings file C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini cannot be read "
                     "(Permission denied): it is left as it is and not written in this session"),
            std::string::npos)
      << log;
  // The store the retrieval makes and the two asked for.
  EXPECT_EQ(Count(log, "Error on storing software configuration on disk"), 3u);
  // The start named no login: it stored the default user's settings, once.
  EXPECT_EQ(Count(log, "Store software configuration on disk"), 1u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"VorlanProc310-Admin.ini"});
}

TEST_F(SettingsFailures, SettingsThatCannotBeWrittenAreReportedNotLoggedAsStored) {
  // A settings folder the user may read but not write.
  const std::string proc_text = SettingsText("Configuration-Lab1_ENG", "310", 3);
  const std::string scan_text = SettingsText("Configuration-Lab1", "700", 3);
  WriteSettings("VorlanProc310-Lab1.ini", proc_text);
  WriteSettings("VorlanScan700-Lab1.ini", scan_text);
  fs::permissions(home_ / "INIT", fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  // Owner of the folder when not run by root: take its own write too.
  if (::geteuid() != 0)
    fs::permissions(home_ / "INIT", fs::perms::owner_write, fs::perm_options::remove);

  for (Flavour flavour : {Flavour::kProc, Flavour::kScan}) {
    SCOPED_TRACE(vorlan::host::LibraryName(flavour));
    const bool ran = Run(flavour, [&] {
      Export<Login>(flavour, "dl_UserID")("Lab1");
      host_->Ui().ClearJournal();
      Export<Store>(flavour, "dl_StoreConfigurationToDisk")();
      // One box for the user file, however many of its keys failed (the
      // other files were reported when they first failed).
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error occurred on writing to output device"});
      host_->Ui().ClearJournal();
      Export<Store>(flavour, "dl_StoreConfigurationToDisk")();
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{}) << "none again while writes still fail";
    });
    if (!ran) GTEST_SKIP() << "the run cannot become an ordinary user";
    const std::string log =
        ReadFile(home_ / (flavour == Flavour::kProc ? "VorlanProc310.log" : "VorlanScan700.log"));
    EXPECT_GE(Count(log, "Error on storing software configuration on disk"), 2u) << log;
    EXPECT_EQ(log.find("Store software configuration on disk"), std::string::npos);
    const char* name =
        flavour == Flavour::kProc ? "VorlanProc310-Lab1.ini" : "VorlanScan700-Lab1.ini";
    EXPECT_EQ(Count(log, std::string("Settings file C:\\Vorlan\\INIT\\") + name +
                             " not written (Permission denied): it is as it was"),
              1u)
        << log;
  }
  fs::permissions(home_ / "INIT", fs::perms::all);
  EXPECT_EQ(ReadFile(home_ / "INIT" / "VorlanProc310-Lab1.ini"), proc_text);
  EXPECT_EQ(ReadFile(home_ / "INIT" / "VorlanScan700-Lab1.ini"), scan_text);
}

}  // namespace
