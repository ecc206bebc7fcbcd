// The device settings file and the device options: a first start, the
// administrator rule, a file read back by the next run, the import of an
// older installation and the run-time device flags.
#include <cstring>
#include <vector>

#include "platform/serial_port.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/device_configuration.h"
#include "settings_support.h"

namespace profile = vorlan::platform::profile;
namespace ui = vorlan::platform;

namespace {

// Tests compare this text in full, so any change to the program's wording has to be made here too.
constexpr const char* kCalibrationMessage =
    "The calibration values for the Scanner and Specimen Stage have not been set.\n\n"
    "Please set them in the Device Setup dialog.";

// The settings under test live in globals, so each test starts from default options and zeroed
// calibration; otherwise a value left by an earlier test could pass for one read from disk.
class DeviceConfiguration : public SettingsTest {
 protected:
  void SetUp() override {
    // The base class goes first because the port paths below are built from home_.
    SettingsTest::SetUp();
    OptionFlag = DefaultOptionFlag();
    NeedDeviceSetFlag = 0;
    for (auto& cal : SPMCalParam) cal = wint_SPMCalType{};
    CoarseStageAdvParam = {};
    // Reading the device settings searches the COM ports: none exists here.
    for (int n = 1; n <= 4; ++n)
      ui::SetSerialPortDevice(n, (home_ / ("no-tty" + std::to_string(n))).string());
  }
  // The port mapping is undone before the base class cleans up, in the reverse order of SetUp.
  void TearDown() override {
    ui::ResetSerialPortDevices();
    SettingsTest::TearDown();
  }
  // Gives the data size of a stored block. It is written as two hex digits per byte with one extra
  // byte at the end, so 66 bytes of data take (66 + 1) x 2 = 134 characters. A missing key gives
  // 0.
  static std::size_t BlockBytes(const std::string& file, const char* section, const char* key) {
    const auto text = profile::ReadString(file, section, key);
    return text ? text->size() / 2 - 1 : 0;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : Boxes()) texts.push_back(box.text);
    return texts;
  }
  // Writes the settings an older version leaves behind: revision, calibration blocks and SPM type
  // in the device file, options in the administrator's file. optionBytes cuts the option block
  // short, so 30 stores bytes 0 to 29 and drops the device option in byte 30.
  void PlantOldInstallation(int revision, int subRevision, std::size_t optionBytes) {
    const std::string old_device = Win("VorlanDeviceSetting.ini");
    profile::WriteString(old_device, "REVISION", "Revision", std::to_string(revision));
    profile::WriteString(old_device, "REVISION", "Sub-Revision", std::to_string(subRevision));
    wint_SPMCalType old[kScannerCount] = {};
    for (auto& cal : old) {
      cal.piezoVoltage = 150.0;
      // The fill pattern makes it visible if the import copies these bytes, which it has to leave
      // out.
      std::memset(cal.reserved1018, 0xAA, sizeof cal.reserved1018);
    }
    profile::WriteStruct(old_device, "Calibration", "Scanner Calibration", old, sizeof old);
    wint_CoarseStageAdvParamType stage{};
    stage.travel[2] = 4.5;
    profile::WriteStruct(old_device, "Calibration", "Coarse Stage Advanced", &stage, sizeof stage);
    // The two files disagree about the SPM type on purpose, to show which one the import follows.
    profile::WriteString(old_device, "OptionFlags", "SPMType", "0");
    u8 options[32] = {};
    options[0] = 1;     // SPM type 1 wins over the device file's
    // The model is a 16-bit number with its low byte first, hence 0xF6 before 0x13.
    options[4] = 0xF6;  // lock-in model 5110 (0x13F6)
    options[5] = 0x13;
    options[30] = 3;  // device option
    profile::WriteStruct(Win("VorlanScan520-Admin.ini"), "Configuration-Admin", "OptionFlags",
                         options, optionBytes);
  }
};

TEST_F(DeviceConfiguration, FirstStartWritesDefaultsAndAsksForTheCalibration) {
  // Starting from 0 shows that the first start itself puts in the default model, and not the
  // fixture.
  OptionFlag.LockInModel = 0;
  RetrieveDeviceConfiguration();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCalibrationMessage});
  // The defaults are written at once, yet the flag stays set, since zero calibration values still
  // have to be filled in by the user.
  EXPECT_TRUE(dl_IsNeedDeviceSet());
  EXPECT_EQ(OptionFlag.LockInModel, 7265);
  EXPECT_EQ(OptionFlag.DeviceOption, 2);
  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 2);

  EXPECT_EQ(*profile::ReadString(DeviceFile(), "REVISION", "Revision"), "700");
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "REVISION", "Sub-Revision"), "42");
  // The block sizes are part of the file format. A changed structure would alter them and make
  // files written earlier unreadable, so a failure here calls for more than a new number.
  EXPECT_EQ(BlockBytes(DeviceFile(), "Calibration", "Scanner Calibration"), 6252u);
  EXPECT_EQ(BlockBytes(DeviceFile(), "Calibration", "Coarse Stage Advanced"), 72u);
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "OptionFlags", "SPMType"), "0");
  EXPECT_EQ(BlockBytes(UserFile(), "Configuration-Admin", "OptionFlags"), 66u);
}

TEST_F(DeviceConfiguration, OnlyTheAdministratorWritesTheDeviceFile) {
  // User names are case-sensitive in this respect: "admin" is not the administrator "Admin". Such
  // a user gets an option file but no device file.
  dl_UserID("admin");
  RetrieveDeviceConfiguration();
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanDeviceSetting700.ini")));
  EXPECT_EQ(BlockBytes(UserFile("admin"), "Configuration-admin", "OptionFlags"), 66u);
  // As no device file came out of the first call, the second one is a first start again and shows
  // its message once more.
  RetrieveDeviceConfiguration();
  EXPECT_EQ(Boxes().size(), 2u) << "the message comes at every start";
  EXPECT_TRUE(dl_IsNeedDeviceSet());
}

TEST_F(DeviceConfiguration, StoredConfigurationIsReadByTheNextRun) {
  SPMCalParam[3].piezoVoltage = 200.0;
  CoarseStageAdvParam.travel[1] = 2.5;
  OptionFlag.SPMType = 1;
  OptionFlag.LockInModel = 5110;
  OptionFlag.ComPortDevice[2] = 3;
  // Set beforehand so that the check after storing proves that storing clears it.
  NeedDeviceSetFlag = 1;
  dl_StoreDviceConfigurationToDisk();
  EXPECT_FALSE(dl_IsNeedDeviceSet());

  // The values in memory are wiped, so what is compared below can have come from the files alone.
  SPMCalParam[3] = {};
  CoarseStageAdvParam = {};
  OptionFlag = DefaultOptionFlag();
  dl_RetrieveDeviceConfigurationFromDisk();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(dl_IsNeedDeviceSet());
  EXPECT_EQ(SPMCalParam[3].piezoVoltage, 200.0);
  EXPECT_EQ(CoarseStageAdvParam.travel[1], 2.5);
  EXPECT_EQ(OptionFlag.SPMType, 1);
  // The type in force at the start is taken from the stored type when the settings are read; it is
  // kept apart so that a later change of SPMType can be told from it.
  EXPECT_EQ(OptionFlag.SPMTypeAtStart, 1);
  EXPECT_EQ(OptionFlag.LockInModel, 5110);
  EXPECT_EQ(OptionFlag.ComPortDevice[2], 0)
      << "what is on each port is found again, and COM2 is missing";
}

TEST_F(DeviceConfiguration, StoredOptionsOutsideTheirRangesAreLimited) {
  // A valid device file has to exist first, or the call below would take the first-start path. The
  // option block is then overwritten with values that are out of range.
  dl_StoreDeviceConfiguration2Disk();
  OptionflagType stored = DefaultOptionFlag();
  stored.LockInModel = 1234;
  stored.DeviceOption = 9;
  SaveSettingStruct(0, "OptionFlags", &stored, sizeof stored);
  RetrieveDeviceConfiguration();
  // An unknown model is replaced by 7265, not moved to the nearest known number, and 9 becomes 2,
  // the same device option a first start gives.
  EXPECT_EQ(OptionFlag.LockInModel, 7265);
  EXPECT_EQ(OptionFlag.DeviceOption, 2);
}

TEST_F(DeviceConfiguration, NewerOrUnknownSubRevisionIsNotRead) {
  const struct {
    const char* revision;
    // The cases are a later revision, a later sub-revision of the current revision, and no
    // revision at all.
    const char* sub;
  } cases[] = {{"800", "42"}, {"700", "43"}, {"", "42"}};
  for (const auto& c : cases) {
    // Boxes collects messages until the journal is cleared, so without this the second pass would
    // see two of them.
    ui::DefaultUi().ClearJournal();
    // Both keys are written again in each pass, because the retrieval stores the current settings
    // and with them the current revision.
    profile::WriteString(DeviceFile(), "REVISION", "Revision", c.revision);
    profile::WriteString(DeviceFile(), "REVISION", "Sub-Revision", c.sub);
    // 123.0 exists in memory alone; finding it unchanged shows that the rejected file did not
    // overwrite it.
    SPMCalParam[0].piezoVoltage = 123.0;
    RetrieveDeviceConfiguration();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCalibrationMessage})
        << c.revision << " " << c.sub;
    EXPECT_EQ(SPMCalParam[0].piezoVoltage, 123.0) << "nothing read, the current values are stored";
  }
}

TEST_F(DeviceConfiguration, OldInstallationIsImportedOnYes) {
  PlantOldInstallation(600, 40, 32);
  // Scanner 1 gets its own marker before the import, while the old file holds 0xAA there. Finding
  // 0x11 afterwards means that the import went around these bytes although it took over the
  // voltage of the same scanner.
  std::memset(SPMCalParam[1].reserved1018, 0x11, 4);
  ui::DefaultUi().QueueAnswer(ui::kIdYes);
  RetrieveDeviceConfiguration();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Found the device configuration of previous version. Import it?");
  EXPECT_EQ(boxes[0].style & 0xFFu, 0x44u);
  EXPECT_EQ(boxes[1].text,
            "The configuration was imported correctly. Verify it at Device Setup dialog.");
  // Imported values still count as unconfirmed, so the flag stays set until they are stored.
  EXPECT_TRUE(dl_IsNeedDeviceSet());
  EXPECT_EQ(SPMCalParam[1].piezoVoltage, 150.0);
  EXPECT_EQ(SPMCalParam[1].reserved1018[0], 0x11) << "bytes 1018 to 1021 keep their value";
  EXPECT_EQ(CoarseStageAdvParam.travel[2], 4.5);
  // The device file says 0 and byte 0 of the old options says 1; the options win.
  EXPECT_EQ(OptionFlag.SPMType, 1);
  EXPECT_EQ(OptionFlag.LockInModel, 5110);
  EXPECT_EQ(OptionFlag.DeviceOption, 3);
  // The planted block has zeros apart from the bytes set above, so the ports come out as the
  // defaults 1 and 2.
  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 2);
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanDeviceSetting700.ini")))
      << "stored only from Device Setup";
}

TEST_F(DeviceConfiguration, ShortOldOptionsAndMissingPartsAreReported) {
  PlantOldInstallation(600, 38, 30);
  // One block is removed while the rest stays valid, so the messages must name the stage alone.
  // The shortened options do not count as a failure and merely lead to the fallback value.
  profile::DeleteKey(Win("VorlanDeviceSetting.ini"), "Calibration", "Coarse Stage Advanced");
  ui::DefaultUi().QueueAnswer(ui::kIdYes);
  EXPECT_EQ(ImportOldDeviceConfiguration(), 3);
  EXPECT_EQ(OptionFlag.DeviceOption, 1) << "an old block without byte 30 sets 1";
  // The order matters to the user: first the question, then the part that failed, and at the end
  // the overall result.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Found the device configuration of previous version. Import it?",
                "Importing the stage calibration failed.",
                "Importing the configuration failed. Set it again at Device Setup dialog."}));
}

TEST_F(DeviceConfiguration, OldInstallationNotOfferedOrDeclined) {
  // Calling the import directly shows that the revision is checked before anything is asked: no
  // answer is queued, and 0 comes back without a message.
  PlantOldInstallation(510, 40, 32);
  EXPECT_EQ(ImportOldDeviceConfiguration(), 0);
  EXPECT_TRUE(Boxes().empty()) << "revision 510 is not offered";

  PlantOldInstallation(600, 40, 32);
  ui::DefaultUi().QueueAnswer(ui::kIdNo);
  // After a No the start goes on as if no old installation existed, so the calibration message
  // follows and the voltage remains 0 instead of the planted 150.
  RetrieveDeviceConfiguration();
  EXPECT_EQ(BoxTexts().back(), kCalibrationMessage);
  EXPECT_EQ(SPMCalParam[0].piezoVoltage, 0.0);
}

TEST_F(DeviceConfiguration, CommandFlagsFollowTheOptions) {
  const struct {
    u16 model;
    u32 fast;
    u16 type;
    u16 lia_fast;
    // The fast option takes effect with model 7265 alone: it is on in all three cases but yields 1
    // in the first. In the same way type1 is 1 for SPM type 1 and 0 for both type 0 and type 2, so
    // it is a comparison and not a copy.
    i16 type1;
  } cases[] = {{7265, 1, 1, 1, 1}, {5110, 1, 0, 0, 0}, {0, 1, 2, 0, 0}};
  for (const auto& c : cases) {
    OptionFlag.LockInModel = c.model;
    OptionFlag.Option7265 = c.fast;
    OptionFlag.SPMType = c.type;
    OptionFlag.LockInOnCom = 1;
    OptionFlag.ExtSubModeOption = 1;
    dl_SetCommandFlag();
    EXPECT_EQ(LockInModelFlag.load(), c.model);
    EXPECT_EQ(Lia7265OptionFlag.load(), c.lia_fast) << c.model;
    EXPECT_EQ(SPMType1Flag.load(), c.type1);
    EXPECT_EQ(LockInOnComFlag.load(), 1);
    EXPECT_EQ(ExtSubModeFlag.load(), 1);
  }

  OptionFlag.SPMType = 2;
  OptionFlag.SPMTypeAtStart = 0;
  // The type at the start is different beforehand, so the 2 shows that it is copied from SPMType.
  EXPECT_EQ(dl_InitCommandFlag().SPMTypeAtStart, 2);

  // Edits are made on a copy, as a dialog would do, and reach OptionFlag through
  // dl_SaveCommandFlag, which checks the port numbers: 4 is accepted, 9 is replaced by 1.
  OptionflagType edited = OptionFlag;
  edited.TempCtrlComPort = 4;
  edited.LockInComPort = 9;  // would index past the port tables
  dl_SaveCommandFlag(edited);
  EXPECT_EQ(OptionFlag.TempCtrlComPort, 4);
  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  // Zeroed first, so that the 4 read below must come from storage.
  OptionflagType stored{};
  ASSERT_TRUE(LoadSettingStruct(0, "OptionFlags", &stored, sizeof stored));
  EXPECT_EQ(stored.TempCtrlComPort, 4);
  // Saving writes to two places: the whole option block goes to the user's settings, and the SPM
  // type, 2 since the step above, also goes to the device file.
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "OptionFlags", "SPMType"), "2");
}

}  // namespace
