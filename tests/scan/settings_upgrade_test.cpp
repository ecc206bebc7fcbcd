// Taking over an older version's settings files, and the data directory.
#include "platform/ui.h"
#include "scan/engine/scan_actions.h"
#include "settings_support.h"
#include "vorlan/scanlib_settings.h"

namespace profile = vorlan::platform::profile;
namespace ui = vorlan::platform;

namespace {

using SettingsUpgrade = SettingsTest;

// Older settings files are planted, an answer to the coming question is queued, and the upgrade
// call is checked by its result, the boxes shown and the files left behind. The first flag asks
// for the device file and the second for the user file; the result is 1 after a device copy, 2
// after a user copy and 0 when nothing was copied. The answer must be queued before the call,
// because the question is asked inside it. The last test covers the data directory, whose path is
// kept in the user file.
TEST_F(SettingsUpgrade, ExistingDeviceFileIsLeftAlone) {
  profile::WriteString(DeviceFile(), "REVISION", "Revision", "700");
  WriteText(Init("VorlanDeviceSetting607.ini"), "[REVISION]\r\nRevision=607\r\n");
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(true, false), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsUpgrade, NewestOlderDeviceFileIsCopiedOnYes) {
  WriteText(Init("VorlanDeviceSetting606-Marsh.ini"),
            "[REVISION]\r\nRevision=606\r\nSub-Revision=30\r\n[Calibration]\r\nKeep=1\r\n");
  WriteText(Init("VorlanDeviceSetting603.ini"), "[REVISION]\r\nRevision=603\r\n");
  ui::DefaultUi().QueueAnswer(ui::kIdNo);
  // One question is asked although two older files exist: the newest is offered, and a No does not
  // lead on to 603. The user flag adds no box, since no older user file was planted.
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(true, true), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Copy device settings from Vorlan version 6.06-Marsh?");
  EXPECT_EQ(Boxes()[0].caption, "Vorlan");
  // Windows message box flags: task modal (0x2000), warning icon (0x30) and Yes/No buttons (0x04).
  EXPECT_EQ(Boxes()[0].style, 0x2034u);

  ui::DefaultUi().QueueAnswer(ui::kIdYes);
  // The No above left no device file, so the same question comes again.
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(true, false), 1);
  // The copy gets the current revision numbers, 606 to 700 and 30 to 42, while other sections are
  // carried over unchanged.
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "REVISION", "Revision"), "700");
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "REVISION", "Sub-Revision"), "42");
  EXPECT_EQ(*profile::ReadString(DeviceFile(), "Calibration", "Keep"), "1");
}

TEST_F(SettingsUpgrade, UnreadableCurrentFileIsNotReplacedByAnOldOne) {
  WriteText(Init("VorlanDeviceSetting607.ini"), "[REVISION]\r\nRevision=607\r\n");
  // The current file's place is taken by something that cannot be read.
  std::filesystem::create_directories(Init("VorlanDeviceSetting700.ini") / "sub");
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(true, false), 0);
  // A current file that cannot be read is not treated as missing. The read error is logged, and
  // with no write error there was no attempt to copy 607 over it.
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 1u);
  EXPECT_EQ(ErrorsWith("Error occurred on writing to output device"), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(Init("VorlanDeviceSetting700.ini")));
  EXPECT_EQ(*profile::ReadString(Win("VorlanDeviceSetting607.ini"), "REVISION", "Revision"), "607");
}

TEST_F(SettingsUpgrade, OlderUserFileIsCopiedAndCleaned) {
  dl_UserID("Lab1");
  // The old file mixes keys that must not be carried over (Fonts, Wallpaper, CCDCapture, LMC
  // Parameters, CCD Image) with two that must (Keep, Main).
  WriteText(Init("VorlanScan605-Lab1.ini"),
            "[Configuration-Lab1]\r\nRevision=605\r\nFonts=00\r\nWallpaper=00\r\nCCDCapture=00\r\n"
            "LMC Parameters=00\r\nKeep=1\r\n[WINDOWPLACE_ENG]\r\nCCD Image=00\r\nMain=00\r\n");
  ui::DefaultUi().QueueAnswer(ui::kIdYes);
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(false, true), 2);
  EXPECT_EQ(Boxes()[0].text, "Copy User settings from Vorlan version 6.05?");
  const std::string file = UserFile("Lab1");
  // Revision is rewritten in its old place; Sub-Revision was absent from the old file and so comes
  // last.
  EXPECT_EQ(profile::KeyNames(file, "Configuration-Lab1"),
            (std::vector<std::string>{"Revision", "Keep", "Sub-Revision"}));
  EXPECT_EQ(*profile::ReadString(file, "Configuration-Lab1", "Revision"), "700");
  EXPECT_EQ(profile::KeyNames(file, "WINDOWPLACE_ENG"), std::vector<std::string>{"Main"});
  EXPECT_EQ(*profile::ReadString(Win("UserInfo.ini"), "General", "Run-Status"),
            "Program terminated normally");

  // The user now has a file: nothing more is offered.
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(false, true), 0);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(SettingsUpgrade, DeclinedUserCopyStillMarksANormalEnd) {
  dl_UserID("Lab2");
  WriteText(Init("VorlanScan602-Marsh-Lab2.ini"), "[Configuration-Lab2]\r\nRevision=602\r\n");
  // Set beforehand so that the check at the end shows the call clearing it, even when the copy is
  // declined.
  AppFinishedFlag = 1;
  ui::DefaultUi().QueueAnswer(ui::kIdNo);
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(false, true), 0);
  EXPECT_EQ(Boxes()[0].text, "Copy User settings from Vorlan version 6.02?");
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanScan700-Lab2.ini")));
  EXPECT_EQ(*profile::ReadString(Win("UserInfo.ini"), "General", "Run-Status"),
            "Program terminated normally");
  EXPECT_EQ(AppFinishedFlag, 0);
}

TEST_F(SettingsUpgrade, DataDirectoryDefaultsToTheLoginFolder) {
  dl_UserID("Lab1");
  char buffer[260] = "x";
  // With no stored path, the folder named after the login is chosen, created and written to the
  // user file, and the buffer's old content is replaced.
  dl_InitializeDataDirectoryName(buffer);
  EXPECT_STREQ(buffer, "C:\\Vorlan\\Lab1");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Lab1"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Wallpaper"));
  EXPECT_EQ(*profile::ReadString(UserFile("Lab1"), "Configuration-Lab1", "Data Path"),
            "C:\\Vorlan\\Lab1");
  EXPECT_EQ(*profile::ReadString(UserFile("Lab1"), "Configuration-Lab1", "Revision"), "700");

  dl_SetDataDirectoryName("C:\\Vorlan\\Data\\Run1");
  EXPECT_STREQ(dl_GetDataDirectoryName(), "C:\\Vorlan\\Data\\Run1");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Data" / "Run1"));
  // A null buffer is accepted: only the library's own copy of the path is set.
  dl_InitializeDataDirectoryName(nullptr);
  EXPECT_STREQ(dl_GetDataDirectoryName(), "C:\\Vorlan\\Data\\Run1")
      << "the stored path is read back";
}

}  // namespace
