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
#include "scan/interface/settings_exports.h"
#include "support/host_run.h"
#include "vorlan/scanlib_settings.h"

namespace {

using vorlan::host::Flavour;
using vorlan::host::Host;
namespace profile = vorlan::platform::profile;

// Two runs share one home folder: the first logs in, changes settings and saves them, and the
// second logs in again and reads them back, so nothing but the files carries values across. Export
// looks a function up by name and takes its type from the declaration, so the string and the
// decltype must name the same function. The login comes first in both runs because the user's file
// and section are named after it.
class ScanlibSettings : public HostRunTest<Flavour::kScan> {
 protected:
  ScanlibSettings() : HostRunTest("scansettings") {}
};

TEST_F(ScanlibSettings, UserBlocksAndDeviceTextsSurviveTheRun) {
  Run([&] {
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    EXPECT_FALSE(Export<decltype(&dl_IsAdminitrateMode)>("dl_IsAdminitrateMode")());
    // The flag is edited in the library's own record; the save on the next line is what puts it
    // into the file.
    Export<decltype(&dl_GetDisableMsgParamPtr)>("dl_GetDisableMsgParamPtr")()->flag[1] = 1;
    Export<decltype(&dl_SaveDisableMsgParam)>("dl_SaveDisableMsgParam")();
    Export<decltype(&dl_SaveSPMModeSettingParam)>("dl_SaveSPMModeSettingParam")({3, 5});
    Export<decltype(&dl_SaveDeviceConfigString)>("dl_SaveDeviceConfigString")("Extra", "Stage",
                                                                              "B");
    Export<decltype(&dl_SetDataDirectoryName)>("dl_SetDataDirectoryName")("C:\\Vorlan\\Runs");
  });
  // Setting the data directory also created the folder, while the user's file keeps the path as
  // the host wrote it.
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Runs"));
  EXPECT_EQ(*profile::ReadString((home_ / "INIT" / "VorlanScan700-Lab1.ini").string(),
                                 "Configuration-Lab1", "Data Path"),
            "C:\\Vorlan\\Runs");

  Run([&] {
    Export<decltype(&dl_UserID)>("dl_UserID")("Lab1");
    // The load has to come before the pointer is read, since it fills the record from the file.
    Export<decltype(&dl_LoadDisableMsgParam)>("dl_LoadDisableMsgParam")();
    EXPECT_EQ(Export<decltype(&dl_GetDisableMsgParamPtr)>("dl_GetDisableMsgParamPtr")()->flag[1],
              1);
    const SPMModeSettingParam mode =
        Export<decltype(&dl_LoadSPMModeSettingParam)>("dl_LoadSPMModeSettingParam")();
    EXPECT_EQ(mode.SPMMode, 3);
    EXPECT_EQ(mode.value, 5u);
    char text[16];
    // The result is the text's length, 1 for "B"; the "-" would be handed back had nothing been
    // stored.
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
    // Admin has stored no mode, so this is the default 2 and not the 3 saved by Lab1.
    EXPECT_EQ(Export<decltype(&dl_LoadSPMModeSettingParam)>("dl_LoadSPMModeSettingParam")().SPMMode,
              2);
  });
}

}  // namespace
