// The small per-user blocks and their exports: option record, message
// suppression, SPM mode with its effect on the spectroscopy mode, autotune
// defaults by SPM type.
#include <cstring>

#include "scan/hardware/clock_table.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "settings_support.h"

namespace profile = vorlan::platform::profile;

namespace {

// Each test starts from a clean settings state plus a default OptionFlag. The tests share one
// pattern: change a record, save it, spoil the copy in memory, load again and compare, so that a
// passing value can only have come from the store.
class DeviceOptions : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // OptionFlag is global and the autotune test changes its SPMType, so without this reset the
    // result would depend on test order.
    OptionFlag = DefaultOptionFlag();
  }
};

TEST_F(DeviceOptions, OptionRecordIsCreatedAndNormalised) {
  OptionFlagParamType* flags = dl_GetOptionFlagParamPtr();
  // A leftover in memory shows that the load overwrites the record even when there is nothing to
  // read.
  flags->flag[3] = 7;
  dl_LoadOptionFlagParam();  // nothing stored: all zero, and saved
  EXPECT_EQ(flags->flag[3], 0);
  OptionFlagParamType stored{};
  // The 9 must be replaced by a stored 0, which proves that the load itself wrote the record.
  stored.flag[0] = 9;
  ASSERT_TRUE(LoadSettingStruct(0, "UserOptionFlag", &stored, sizeof stored));
  EXPECT_EQ(stored.flag[0], 0);

  // The all-internal entry clears the single internal entries, saved at once.
  flags->flag[kOptionAllInternal] = 1;
  flags->flag[kOptionFirstInternal] = 1;
  flags->flag[kOptionLastInternal] = 1;
  dl_SaveOptionFlagParam();
  // Only memory is cleared here, so the 1 expected below has to come back from the saved record.
  flags->flag[kOptionAllInternal] = 0;
  dl_LoadOptionFlagParam();
  EXPECT_EQ(flags->flag[kOptionAllInternal], 1);
  EXPECT_EQ(flags->flag[kOptionFirstInternal], 0);
  EXPECT_EQ(flags->flag[kOptionLastInternal], 0);
  *flags = OptionFlagParamType{};
}

TEST_F(DeviceOptions, DisableMessagesDefaultToZeroAndPersist) {
  DisableMsgParam.flag[1] = 5;
  dl_LoadDisableMsgParam();
  EXPECT_EQ(dl_GetDisableMsgParamPtr()->flag[1], 0);
  // Loading with nothing stored also writes the defaults, unlike the SPM mode and autotune records
  // below.
  EXPECT_EQ(*profile::ReadString(UserFile(), "Configuration-Admin", "DisableMsg"),
            "00000000000000");
  dl_GetDisableMsgParamPtr()->flag[2] = 1;
  dl_SaveDisableMsgParam();
  DisableMsgParam = {};
  dl_LoadDisableMsgParam();
  EXPECT_EQ(DisableMsgParam.flag[2], 1);
}

TEST_F(DeviceOptions, SpmModeSetsTheSpectroscopyModeExceptMode4) {
  const SPMModeSettingParam defaults = dl_LoadSPMModeSettingParam();
  EXPECT_EQ(defaults.SPMMode, 2);
  EXPECT_EQ(defaults.value, 0u);
  EXPECT_FALSE(profile::ReadString(UserFile(), "Configuration-Admin", "SPM Mode Setting"))
      << "defaults are not saved";

  const struct {
    u16 mode;
    u32 expected;
  } cases[] = {{0, 12}, {3, 12}, {1, 15}, {2, 15}, {5, 15}, {4, 99}};
  for (const auto& c : cases) {
    sts_param.SPSAcqMode = 99;
    dl_SaveSPMModeSettingParam({c.mode, 7});
    EXPECT_EQ(sts_param.SPSAcqMode, c.expected) << c.mode;
  }
  // Setting the defaults does not overwrite the stored record: the next load still finds the last
  // saved one.
  dl_SetDefaultSPMModeParam();
  const SPMModeSettingParam back = dl_LoadSPMModeSettingParam();
  EXPECT_EQ(back.SPMMode, 4);
  EXPECT_EQ(back.value, 7u);
}

TEST_F(DeviceOptions, AutotuneDefaultsFollowTheSpmType) {
  OptionFlag.SPMType = 1;
  AutotuneSettingParam a = dl_LoadAutotuneSettingParam();
  EXPECT_EQ(a.ncDriveAmplitude, 0.05);
  EXPECT_EQ(a.lowerFrequency, 100000.0);
  EXPECT_EQ(a.acDetuning, 100);
  EXPECT_EQ(a.approachShift, 30);
  EXPECT_EQ(a.pllRange, 42);
  EXPECT_EQ(a.fmThreshold, -8.0);
  EXPECT_FALSE(profile::ReadString(UserFile(), "Configuration-Admin", "Autotune Setting"));

  OptionFlag.SPMType = 0;
  a = dl_SetDefaultAutotuneSettingParam();
  EXPECT_EQ(a.ncDriveAmplitude, 0.005);
  EXPECT_EQ(a.lowerFrequency, 1000.0);
  EXPECT_EQ(a.acTargetAmplitude, 70);
  EXPECT_EQ(a.approachShift, 15);

  a.upperFrequency = 123.0;
  SetAutotuneSettings(a);
  // Memory goes back to the type 0 defaults, so 123.0 can only come from what SetAutotuneSettings
  // stored.
  AutotuneSetting = DefaultAutotuneSetting(0);
  EXPECT_EQ(dl_LoadAutotuneSettingParam().upperFrequency, 123.0);
}

TEST_F(DeviceOptions, OptionLimits) {
  const struct {
    u16 model, option, port, model_after, option_after, port_after;
  } cases[] = {{7265, 1, 4, 7265, 1, 4},
               {5110, 4, 1, 5110, 4, 1},
               {0, 0, 0, 0, 2, 1},
               {1234, 5, 9, 7265, 2, 1}};
  for (const auto& c : cases) {
    OptionflagType flags = DefaultOptionFlag();
    flags.LockInModel = c.model;
    flags.DeviceOption = c.option;
    flags.LockInComPort = c.port;
    flags.TempCtrlComPort = c.port;
    flags.ComPortDevice[0] = 3;
    LimitOptionFlag(flags);
    EXPECT_EQ(flags.LockInModel, c.model_after);
    EXPECT_EQ(flags.DeviceOption, c.option_after);
    EXPECT_EQ(flags.LockInComPort, c.port_after);
    // The two ports have different fallbacks: an invalid 9 becomes 1 for the lock-in but 2 for the
    // temperature controller.
    EXPECT_EQ(flags.TempCtrlComPort, c.port == c.port_after ? c.port : 2);
    EXPECT_EQ(flags.ComPortDevice[0], 0);
  }
}

}  // namespace
