// scanlib's device and option settings as the host's setup dialogs use them
// through the loaded library: the option records kept and stored, the device
// file written and read back, the defaults, and a configuration file that
// brings back the controller state it captured.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"
#include "vorlan/settings.h"

namespace {

namespace profile = vorlan::platform::profile;

// These tests change a setting through the library, disturb or reload the copy in memory, and then
// check which value wins, so a pass shows that the value came from the file or the defaults. Most
// of the checks run inside RunStarted, while two tests read the stored file directly after the run
// has ended. Several settings have both a stored form and a form in effect, and the order of save,
// set, store and retrieve decides which one a query sees.
class ScanlibSettingsExports : public StartedScanlibTest {
 protected:
  ScanlibSettingsExports() : StartedScanlibTest("scanlib-settings") {}
  std::string DeviceFile() const {
    return (home_ / "INIT" / "VorlanDeviceSetting700.ini").string();
  }
  // The login's name is part of the file name, and the section read from this file ends in it as
  // well.
  std::string UserFile() const { return (home_ / "INIT" / "VorlanScan700-Admin.ini").string(); }
};

TEST_F(ScanlibSettingsExports, OptionRecordIsCheckedStoredAndReadBack) {
  RunStarted([&] {
    // This points at the library's own record, so edits through it need no set call and later
    // saves and loads show up in it.
    OptionFlagParamType* flags = CALL(dl_GetOptionFlagParamPtr);
    ASSERT_NE(flags, nullptr);
    // All-internal clears the five single internal entries.
    OptionFlagParamType probe{};
    // Entry 7 is the all-internal switch. With it on, entries 8 and 12 drop to 0 while 13, just
    // past the group, keeps its 1, and the check returns 0.
    probe.flag[7] = 1;
    probe.flag[8] = probe.flag[12] = probe.flag[13] = 1;
    EXPECT_EQ(CALL(dl_CheckOptionFlagParam, &probe), 0);
    EXPECT_EQ(probe.flag[8], 0);
    EXPECT_EQ(probe.flag[12], 0);
    EXPECT_EQ(probe.flag[13], 1);
    // With the switch off, a single internal entry such as 9 survives and the check returns 1.
    probe.flag[7] = 0;
    probe.flag[9] = 1;
    EXPECT_EQ(CALL(dl_CheckOptionFlagParam, &probe), 1);
    EXPECT_EQ(probe.flag[9], 1);

    // The host edits the library's record in place; the save normalises it.
    flags->flag[3] = 1;
    flags->flag[7] = 1;
    flags->flag[10] = 1;
    // Entry 10 is cleared in memory as well as in the file, because entry 7 is on.
    CALL(dl_SaveOptionFlagParam);
    EXPECT_EQ(flags->flag[10], 0);
    // Both entries are zeroed in memory first, so the 1s seen after the load must have come from
    // the file.
    flags->flag[3] = 0;
    flags->flag[7] = 0;
    CALL(dl_LoadOptionFlagParam);
    EXPECT_EQ(flags->flag[3], 1);
    EXPECT_EQ(flags->flag[7], 1);
    EXPECT_EQ(flags->flag[10], 0);
  });
  OptionFlagParamType stored{};
  // Read without the library, after the run, to show that the record really reached the user's
  // file.
  EXPECT_TRUE(profile::ReadStruct(UserFile(), "Configuration-Admin", "UserOptionFlag", &stored,
                                  sizeof stored));
  EXPECT_EQ(stored.flag[3], 1);
}

TEST_F(ScanlibSettingsExports, DeviceOptionsAndFileRoundTrip) {
  RunStarted([&] {
    // No calibration yet: the device setup is needed until it is stored.
    EXPECT_TRUE(CALL(dl_IsNeedDeviceSet));
    OptionflagType options = CALL(dl_InitCommandFlag);
    EXPECT_EQ(options.SPMTypeAtStart, options.SPMType);
    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    // Kept to compare with the modes offered after the save and again after the set.
    const std::uint32_t sub_modes = scan.validSubModes;

    options.LockInOnCom = 1;
    options.DeviceOption = 3;
    CALL(dl_SaveCommandFlag, options);
    EXPECT_FALSE(CALL(dl_IsNeedDeviceSet)) << "stored by the save";
    EXPECT_EQ(CALL(dl_InitCommandFlag).DeviceOption, 3);
    // The run-time flags follow only when set: then the lock-in modes are
    // offered.
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    EXPECT_EQ(scan.validSubModes, sub_modes);
    // Saving LockInOnCom left the offered modes as they were; this call puts the stored flags into
    // effect, and the bit of value 2 appears.
    CALL(dl_SetCommandFlag);
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    EXPECT_NE(scan.validSubModes & 2u, 0u) << "VE-AFM with the lock-in on a port";

    // A device-file block: read back only at its own size.
    const double block[3] = {1.5, -2.0, 3.25};
    CALL(dl_SaveDeviceConfigStruct, "Extra", "Block", block, sizeof block);
    double back[3] = {};
    EXPECT_NE(CALL(dl_LoadDeviceConfigStruct, "Extra", "Block", back, sizeof back), 0u);
    EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
    // The stored block is three doubles, 24 bytes. Asking for 16 gives 0, the same answer as for a
    // missing name, so a caller cannot tell the two cases apart.
    EXPECT_EQ(CALL(dl_LoadDeviceConfigStruct, "Extra", "Block", back, 16), 0u);
    EXPECT_EQ(CALL(dl_LoadDeviceConfigStruct, "Extra", "Missing", back, sizeof back), 0u);

    // The device file's SPM type is taken by the retrieve.
    CALL(dl_StoreDviceConfigurationToDisk);
    EXPECT_EQ(profile::ReadString(DeviceFile(), "REVISION", "Revision").value_or(""), "700");
    // The type is written into the file as text, past the option record, so the 1 read below can
    // reach it through the retrieve alone.
    CALL(dl_SaveDeviceConfigString, "OptionFlags", "SPMType", "1");
    CALL(dl_RetrieveDeviceConfigurationFromDisk);
    const OptionflagType read = CALL(dl_InitCommandFlag);
    EXPECT_EQ(read.SPMType, 1);
    EXPECT_EQ(read.SPMTypeAtStart, 1);
    EXPECT_EQ(read.DeviceOption, 3) << "the user block read back";
  });
}

TEST_F(ScanlibSettingsExports, DefaultsOfModeAndAutotune) {
  RunStarted([&] {
    // The save also changes the block in use: mode 3 shows as choice state 1 in the scan record,
    // and the default mode 2 below shows as 3.
    CALL(dl_SaveSPMModeSettingParam, SPMModeSettingParam{3, 7});
    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    EXPECT_EQ(scan.stmChoiceState, 1);
    const SPMModeSettingParam mode = CALL(dl_SetDefaultSPMModeParam);
    EXPECT_EQ(mode.SPMMode, 2);
    EXPECT_EQ(mode.value, 0u);
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    EXPECT_EQ(scan.stmChoiceState, 3) << "the library's block took the default";
    EXPECT_EQ(scan.subModeCode, 2);

    // Nothing stored: the load gives the defaults of the SPM type (not 1).
    const AutotuneSettingParam loaded = CALL(dl_LoadAutotuneSettingParam);
    const AutotuneSettingParam defaults = CALL(dl_SetDefaultAutotuneSettingParam);
    // A byte comparison covers the whole record, so a field added to it is checked here too.
    EXPECT_EQ(std::memcmp(&loaded, &defaults, sizeof loaded), 0);
    EXPECT_DOUBLE_EQ(defaults.acDriveAmplitude, 0.01);
    EXPECT_DOUBLE_EQ(defaults.ncDriveAmplitude, 0.005);
    EXPECT_DOUBLE_EQ(defaults.lowerFrequency, 1000.0);
    EXPECT_DOUBLE_EQ(defaults.upperFrequency, 500000.0);
    EXPECT_EQ(defaults.acTargetAmplitude, 70);
    // A stored block is read.
    AutotuneSettingParam stored = defaults;
    stored.upperFrequency = 320000.0;
    stored.approachShift = 22;
    // The block name must be the one the autotune load looks under, or the load would give the
    // defaults again.
    CALL(dl_SaveSettingStruct, "Autotune Setting", &stored, sizeof stored);
    const AutotuneSettingParam again = CALL(dl_LoadAutotuneSettingParam);
    EXPECT_DOUBLE_EQ(again.upperFrequency, 320000.0);
    EXPECT_EQ(again.approachShift, 22);
  });
}

TEST_F(ScanlibSettingsExports, ConfigurationFileBringsBackTheControllerState) {
  RunStarted([&] {
    wint_SPMParamBiasType bias{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &bias), 0);
    bias.bias = 2.5;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    // The library is given a Windows path, and C:\Vorlan stands for the test's home folder, where
    // the file is looked for next.
    const std::string path = "C:\\Vorlan\\saved.cfg";
    CALL(dl_pb_SaveConfig, path.c_str());
    ASSERT_TRUE(std::filesystem::exists(home_ / "saved.cfg"));
    bias.bias = -1.0;
    ASSERT_EQ(CALL(dl_SetSPMParam_Bias, &bias), 0);
    // The bias is moved away and confirmed at the controller, so the 2.5 after the load cannot be
    // a leftover.
    EXPECT_NEAR(Controller().BiasVolts(), -1.0, 0.01);
    CALL(dl_pb_LoadConfig, path.c_str());
    EXPECT_NEAR(Controller().BiasVolts(), 2.5, 0.01);
    wint_SPMParamBiasType back{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Bias, &back), 0);
    EXPECT_NEAR(back.bias, 2.5, 1e-9);
  });
}

TEST_F(ScanlibSettingsExports, WindowPlacementsAndSystemStrings) {
  RunStarted([&] {
    std::uint8_t placement[44];
    // The bytes run from 0 to 129 without repeating, so a shifted or swapped byte would show. The
    // calls take no length, so both buffers must hold the full 44 bytes.
    for (int i = 0; i < 44; ++i) placement[i] = static_cast<std::uint8_t>(i * 3);
    CALL(dl_SaveWindowPosition, "Scan Window", placement);
    std::uint8_t back[44] = {};
    EXPECT_NE(CALL(dl_LoadWindowPosition, "Scan Window", back), 0u);
    EXPECT_EQ(std::memcmp(back, placement, sizeof back), 0);
    EXPECT_EQ(CALL(dl_LoadWindowPosition, "Other Window", back), 0u);

    // The first argument picks the store: the same name holds "Lab 3" under 1 and "Own" under 0,
    // and neither write disturbs the other.
    CALL(dl_SaveSystemString, 1, "Site", "Lab 3");
    CALL(dl_SaveSystemString, 0, "Site", "Own");
    char text[32];
    EXPECT_GT(CALL(dl_LoadSystemString, 1, "Site", text, sizeof text, "-"), 0u);
    EXPECT_STREQ(text, "Lab 3");
    CALL(dl_LoadSystemString, 0, "Site", text, sizeof text, "-");
    EXPECT_STREQ(text, "Own");
    // A text that would break the file is refused; the stored one stays.
    CALL(dl_SaveSystemString, 1, "Site", "x\r\n[General]");
    // The refused text held a line break and a section header, which would have started a new
    // section in the file.
    CALL(dl_LoadSystemString, 1, "Site", text, sizeof text, "-");
    EXPECT_STREQ(text, "Lab 3");
    EXPECT_NE(Log().find("ERROR : "), std::string::npos);
  });
  // Confirms that the store picked by 1 is the General section of UserInfo.ini.
  EXPECT_EQ(profile::ReadString((home_ / "INIT" / "UserInfo.ini").string(), "General", "Site")
                .value_or(""),
            "Lab 3");
}

}  // namespace
