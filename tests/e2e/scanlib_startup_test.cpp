// scanlib's life as the host drives it: load, name the log, log in, start,
// finish and unload; the run status tells the next run how this one ended.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/host.h"
#include "platform/ui.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/cantilever_exports.h"
#include "support/host_run.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/startup.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace vp = vorlan::platform;

using VoidFn = void (*)();
using TextFn = void (*)(const char*);
using InitialiseFn = std::int32_t (*)(const ApCallbackFunctionTableType*, wint_DLLInitialiseType*);
using FinishFn = std::int16_t (*)();

class ScanlibStartUp : public ::testing::Test {
 protected:
  void SetUp() override { home_ = UseProductFolder("scanstartup"); }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // One run of the program in a child process with a fresh host: load,
  // dl_InitLogFileName, dl_UserID, dl_Initialise, then `body`, then unload.
  template <typename Body>
  void Run(const char* login, Body body) {
    RunInChild([&] {
      Host host;
      if (!host.Load(Flavour::kScan)) {
        ADD_FAILURE() << host.Error();
      } else {
        auto& library = host.GetLibrary(Flavour::kScan);
        auto init_log = library.Bind<VoidFn>("dl_InitLogFileName");
        auto user = library.Bind<TextFn>("dl_UserID");
        auto initialise = library.Bind<InitialiseFn>("dl_Initialise");
        auto finish = library.Bind<FinishFn>("dl_Finish");
        if (!init_log || !user || !initialise || !finish) {
          ADD_FAILURE() << "scanlib lacks a start-up export";
        } else {
          init_log();
          user(login);
          wint_DLLInitialiseType& record = host.StartUpRecord(Flavour::kScan);
          vorlan::host::FillStartUpRecord(record, "/intlia", vorlan::host::kHostWindowId, false);
          EXPECT_EQ(initialise(&host.Scan().Table(), &record), 0);
          EXPECT_EQ(record.returnValue3, 3u);
          EXPECT_EQ(record.returnValue1, 1u);
          body(host, finish, initialise);
        }
      }
    });
  }

  std::string Read(const std::string& name) const { return ReadFile(home_ / name); }

  static int Asked(Host& host, const std::string& part) {
    int n = 0;
    for (const auto& box : host.Ui().Journal()) n += box.text.find(part) != std::string::npos;
    return n;
  }

  std::filesystem::path home_;
};

TEST_F(ScanlibStartUp, NormalRunLogsHeaderAndEnd) {
  Run("Admin", [&](Host& host, FinishFn finish, InitialiseFn initialise) {
    // A second start is refused and changes nothing.
    wint_DLLInitialiseType again{};
    EXPECT_EQ(initialise(&host.Scan().Table(), &again), 1);
    EXPECT_EQ(again.returnValue3, 0u);
    host.Ui().SetRule("Exit program", vp::kIdOk);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(Asked(host, "Exit program ?  "), 1);
  });
  const std::string log = Read("VorlanScan700.log");
  EXPECT_NE(log.find("SPM command log on "), std::string::npos) << log;
  EXPECT_NE(log.find("Vorlan version - 7.00 (42)\r\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR : DLL Already Loaded"), std::string::npos);
  EXPECT_EQ(log.find("SPM command log on "), log.rfind("SPM command log on "));
  // No calibration stored yet: a normal first start, no program error.
  EXPECT_EQ(log.find("Program error"), std::string::npos) << log;
  const std::string end = "Program terminated normally.\r\n";
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
  EXPECT_NE(Read("INIT/UserInfo.ini").find("Run-Status=Program terminated normally"),
            std::string::npos);
}

TEST_F(ScanlibStartUp, ResumeIsOfferedOnlyWhenADeadRunLeftItsRecoveryFile) {
  // A run that died before it saved anything left nothing to resume.
  Run("Admin", [&](Host&, FinishFn, InitialiseFn) {});
  EXPECT_NE(Read("INIT/UserInfo.ini").find("Run-Status=Running"), std::string::npos);
  Run("Admin", [&](Host& host, FinishFn, InitialiseFn) {
    EXPECT_EQ(Asked(host, "Previous program"), 0);
    // The crash-recovery file written after a saved scan.
    auto save_config = host.GetLibrary(Flavour::kScan).Bind<TextFn>("dl_pb_SaveConfig");
    ASSERT_NE(save_config, nullptr);
    save_config("C:\\Vorlan\\TempSetting.cfg");
  });
  Run("Admin", [&](Host& host, FinishFn finish, InitialiseFn) {
    EXPECT_EQ(Asked(host, "Previous program execution terminated abnormally."), 1);
    host.Ui().SetRule("Exit program", vp::kIdOk);
    EXPECT_EQ(finish(), 1);
  });
  Run("Admin",
      [&](Host& host, FinishFn, InitialiseFn) { EXPECT_EQ(Asked(host, "Previous program"), 0); });
}

TEST_F(ScanlibStartUp, LoginOnlyAsPlainName) {
  Run("../../outside", [&](Host& host, FinishFn finish, InitialiseFn) {
    host.Ui().SetRule("Exit program", vp::kIdOk);
    EXPECT_EQ(finish(), 1);
  });
  EXPECT_FALSE(std::filesystem::exists(home_.parent_path() / "outside"));
  EXPECT_NE(Read("VorlanScan700.log").find("ERROR : "), std::string::npos);
}

// What the calibration dialogues set (the scanner records stored with the
// device file as the device-setup dialogue stores it, the cantilever record
// at once) is in the settings files after the finish, and the next start
// reads it back.
TEST_F(ScanlibStartUp, CalibrationAndCantileverSurviveTheRun) {
  Run("Admin", [&](Host& host, FinishFn finish, InitialiseFn) {
    auto& library = host.GetLibrary(Flavour::kScan);
    wint_SPMCalType cal{};
    library.Bind<decltype(&dl_GetSPMCalParam)>("dl_GetSPMCalParam")(&cal);
    std::strcpy(cal.name, "Head A");
    cal.xOverScan = 600.0;
    library.Bind<decltype(&dl_SetSPMCalParam)>("dl_SetSPMCalParam")(&cal);
    EXPECT_EQ(cal.xOverScan, 499.0);
    wint_CantileverParamType c{};
    library.Bind<decltype(&dl_GetCantiParam)>("dl_GetCantiParam")(&c);
    EXPECT_STREQ(c.name, "No Name");
    std::strcpy(c.name, "Tip 7");
    c.forceCalValid = 1;
    c.springConstant = 3.5;
    library.Bind<decltype(&dl_SetCantiParam)>("dl_SetCantiParam")(&c);
    // The device-setup dialogue stores the device file when it closes.
    library.Bind<void (*)()>("dl_StoreDeviceConfiguration2Disk")();
    host.Ui().SetRule("Exit program", vp::kIdOk);
    EXPECT_EQ(finish(), 1);
  });
  Run("Admin", [&](Host& host, FinishFn finish, InitialiseFn) {
    auto& library = host.GetLibrary(Flavour::kScan);
    wint_SPMCalType cal{};
    library.Bind<decltype(&dl_GetSPMCalParam)>("dl_GetSPMCalParam")(&cal);
    EXPECT_STREQ(cal.name, "Head A");
    EXPECT_EQ(cal.xOverScan, 499.0);
    EXPECT_EQ(cal.springConstant, 3.5);
    wint_CantileverParamType c{};
    library.Bind<decltype(&dl_GetCantiParam)>("dl_GetCantiParam")(&c);
    EXPECT_STREQ(c.name, "Tip 7");
    EXPECT_EQ(c.springConstant, 3.5);
    host.Ui().SetRule("Exit program", vp::kIdOk);
    EXPECT_EQ(finish(), 1);
  });
}

}  // namespace
