// The lock-in parameter blocks in the user settings: per-model keys, the
// defaults written when nothing is stored, the time-constant limits of the
// 7265 and the enabled flag of the stored pairs.
#include "scan/lockin/lockin_params.h"
#include "scan/hardware/device_options.h"
#include "settings_support.h"

namespace profile = vorlan::platform::profile;

namespace {

class LockInParams : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    OptionFlag = DefaultOptionFlag();
    LIAOptions = {};
    LIAParams = {};
  }
  static bool Stored(const char* key) {
    return profile::ReadString(UserFile(), "Configuration-Admin", key).has_value();
  }
};

TEST_F(LockInParams, InitialiseWritesBothModelsAndReadsTheSelectedOne) {
  OptionFlag.LockInOnCom = 1;
  LIAOptions.lockIn[0].oscFrequency = 7.0;
  InitialiseLIAParams();
  for (const char* key : {"Opt5110", "LIA5110", "Opt7265", "LIA7265"})
    EXPECT_TRUE(Stored(key)) << key;

  // The 7265 blocks hold the defaults, and they are now current.
  EXPECT_EQ(LIAOptions.lockIn[0].oscFrequency, 20.0);
  EXPECT_EQ(LIAOptions.lockIn[1].timeConstant, 0.005);
  EXPECT_EQ(LIAParams.pair[0][0].enabled, 1);
  EXPECT_EQ(LIAParams.pair[0][1].hostWord, 35);
  EXPECT_EQ(LIAParams.pair[3][0].mode2F, 0);
  EXPECT_EQ(LIAParams.pair[4][1].mode2F, 2) << "the fifth pair uses the second harmonic";
  EXPECT_EQ(LIAParams.pair[4][1].hostValue3, -1.0);

  // The 5110 blocks kept the state they were written from.
  OptionFlag.LockInModel = 5110;
  EXPECT_EQ(LoadLIAParams(), 2);
  EXPECT_EQ(LIAOptions.lockIn[0].oscFrequency, 7.0);

  // Stored blocks are not overwritten by a second initialisation.
  LIAOptions.lockIn[0].oscFrequency = 9.0;
  SaveLIAParams();
  InitialiseLIAParams();
  EXPECT_EQ(LIAOptions.lockIn[0].oscFrequency, 9.0);
}

TEST_F(LockInParams, TimeConstantsOfThe7265FollowTheFastOption) {
  const struct {
    u32 fast;
    f64 stored, expected;
  } cases[] = {{0, 0.001, 0.005}, {0, 1.0, 1.0}, {1, 0.01, 0.00064}, {1, 1e-5, 1e-5}};
  for (const auto& c : cases) {
    OptionFlag.Option7265 = c.fast;
    for (auto& r : LIAOptions.lockIn) r.timeConstant = c.stored;
    for (auto& pair : LIAParams.pair)
      for (auto& r : pair) r.timeConstant = c.stored;
    SaveLIAParams();
    LIAOptions = {};
    LIAParams = {};
    EXPECT_EQ(LoadLIAParams(), 2);
    EXPECT_EQ(LIAOptions.lockIn[1].timeConstant, c.expected) << c.fast << " " << c.stored;
    EXPECT_EQ(LIAParams.pair[4][1].timeConstant, c.expected);
  }
  // The 5110 keeps what was stored.
  OptionFlag.LockInModel = 5110;
  LIAOptions.lockIn[0].timeConstant = 0.001;
  SaveLIAParams();
  EXPECT_EQ(LoadLIAParams(), 2);
  EXPECT_EQ(LIAOptions.lockIn[0].timeConstant, 0.001);
}

TEST_F(LockInParams, NoModelReadsAndWritesNothing) {
  OptionFlag.LockInModel = 0;
  SaveLIAParams();
  EXPECT_EQ(LoadLIAParams(), 0);
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanScan700-Admin.ini")));
}

TEST_F(LockInParams, BlockOfAnotherSizeIsNotRead) {
  const u8 short_block[300] = {1};
  SaveSettingStruct(0, "Opt7265", short_block, sizeof short_block);
  LIAOptions.lockIn[0].sensitivity = 3.0;
  EXPECT_EQ(LoadLIAParams(), 0);
  EXPECT_EQ(LIAOptions.lockIn[0].sensitivity, 3.0);
}

}  // namespace
