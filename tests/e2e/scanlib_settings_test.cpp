// scanlib's settings as the host uses them: exports bound from the loaded
// library, the login, single blocks and the device file, and a file written
// by one run read by the next.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/profile.h"
#include "scan/hardware/device_options.h"
#include "vorlan/scanlib_settings.h"
#include "scan/interface/settings_exports.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace profile = vorlan::platform::profile;

class ScanlibSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("VORLAN_TEST_TMP");
    home_ = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
            ("scansettings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    ::setenv("VORLAN_HOME", home_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // One run of the program: a child process whose fresh host loads scanlib.
  template <typename Body>
  void Run(Body body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      host_ = std::make_unique<Host>();
      if (host_->Load(Flavour::kScan))
        body();
      else
        ADD_FAILURE() << host_->Error();
      host_.reset();
      std::fflush(stdout);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the run's failures above";
  }

  template <typename Fn>
  Fn Export(const char* name) {
    auto fn = host_->GetLibrary(Flavour::kScan).Bind<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  std::filesystem::path home_;
  std::unique_ptr<Host> host_;
};

TEST_F(ScanlibSettings, UserBlocksAndDeviceTextsSurviveTheRun) {
  Run([&] {
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    EXPECT_FALSE(Export<decltype(&dl_IsAdminitrateMode)>("dl_IsAdminitrateMode")());
    Export<decltype(&dl_GetDisableMsgParamPtr)>("dl_GetDisableMsgParamPtr")()->flag[1] = 1;
    Export<decltype(&dl_SaveDisableMsgParam)>("dl_SaveDisableMsgParam")();
    Export<decltype(&dl_SaveSPMModeSettingParam)>("dl_SaveSPMModeSettingParam")({3, 5});
    Export<decltype(&dl_SaveDeviceConfigString)>("dl_SaveDeviceConfigString")("Extra", "Stage", "B");
    Export<decltype(&dl_SetDataDirectoryName)>("dl_SetDataDirectoryName")("C:\\Vorlan\\Runs");
  });
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Runs"));
  EXPECT_EQ(*profile::ReadString((home_ / "INIT" / "VorlanScan700-Lab1.ini").string(), "Configuration-Lab1",
                                 "Data Path"),
            "C:\\Vorlan\\Runs");

  Run([&] {
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    Export<decltype(&dl_LoadDisableMsgParam)>("dl_LoadDisableMsgParam")();
    EXPECT_EQ(Export<decltype(&dl_GetDisableMsgParamPtr)>("dl_GetDisableMsgParamPtr")()->flag[1], 1);
    const SPMModeSettingParam mode =
        Export<decltype(&dl_LoadSPMModeSettingParam)>("dl_LoadSPMModeSettingParam")();
    EXPECT_EQ(mode.SPMMode, 3);
    EXPECT_EQ(mode.value, 5u);
    char text[16];
    EXPECT_EQ(Export<decltype(&dl_LoadDeviceConfigString)>("dl_LoadDeviceConfigString")(
                  "Extra", "Stage", text, sizeof text, "-"),
              1u);
    EXPECT_STREQ(text, "B");
    char path[260];
    Export<decltype(&dl_InitializeDataDirectoryName)>("dl_InitializeDataDirectoryName")(path);
    EXPECT_STREQ(path, "C:\\Vorlan\\Runs");

    // Another login sees its own file only.
    Export<decltype(&dl_UserID)>("dl_UserID")("Admin");
    EXPECT_TRUE(Export<decltype(&dl_IsAdminitrateMode)>("dl_IsAdminitrateMode")());
    EXPECT_EQ(Export<decltype(&dl_LoadSPMModeSettingParam)>("dl_LoadSPMModeSettingParam")().SPMMode, 2);
  });
}

}  // namespace
