// proclib's per-user settings files: names and sections, keys and blocks,
// "UserInfo.ini", the upgrade from older versions and the delete of a user.
#include "base/user_settings.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "base/items_test_support.h"
#include "platform/profile.h"
#include "proc/interface/configuration.h"
#include "vorlan/proclib.h"

namespace profile = vorlan::platform::profile;

namespace {

// Drives the settings exports against INI files in the test's home folder and checks the result in
// the files, the log and the journal of message boxes. The current user decides which file and
// section a call reaches: SetUp makes it Admin, and dl_UserID switches it within a test. The same
// folder is addressed in two ways, by Init for direct file access and by Win for the exports and
// the profile functions. Answers to questions have to be queued before the call that asks.
class UserSettingsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    ASSERT_TRUE(SetUserName("Admin"));
    // Follows SetUserName because the section name contains the user's name.
    SetConfigurationSection();
  }

  std::filesystem::path Init(const std::string& name) const { return home_ / "INIT" / name; }
  static std::string Win(const std::string& name) { return "C:\\Vorlan\\INIT\\" + name; }

  // Binary mode keeps the \r\n of the texts as written, so a file can later be compared byte for
  // byte.
  void WriteText(const std::filesystem::path& path, const std::string& text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::size_t ErrorsWith(const std::string& text) const {
    return LinesWith(ReadFile("VorlanProc310.log"), "ERROR : " + text).size();
  }
};

TEST_F(UserSettingsTest, PlainUserNamesOnly) {
  // Dots, spaces, hyphens and underscores are fine inside a name.
  for (const char* name : {"Lab1", "Dr. Kim", "lab-2_b", "a.b"})
    EXPECT_TRUE(IsPlainUserName(name)) << name;
  // Refused are the empty name, path parts and separators, characters with a meaning in an INI
  // file, control characters, spaces at either end and bytes beyond ASCII.
  for (const char* name : {"", "..", "a/../b", "a\\b", "a/b", "C:x", "[x]", "a=b", "x\n", " x",
                           "x ", "a\tb", "\xE9t\xE9"})
    EXPECT_FALSE(IsPlainUserName(name)) << name;

  EXPECT_FALSE(SetUserName("..\\..\\evil"));
  EXPECT_STREQ(GetUserName(), "Admin");
  dl_UserID("../evil");
  EXPECT_STREQ(GetUserName(), "Admin");
  // The count covers both refused calls above: together they leave one line in the log.
  EXPECT_EQ(ErrorsWith("Invalid data entry"), 1u);
}

TEST_F(UserSettingsTest, FileAndSectionNamesOfTheUser) {
  char name[260];
  // The selector picks the version in the name: 0 is the current 310, 1 is 300 and 6 is 215. 7 is
  // past the last and gives an empty name.
  GetUserIniFileName(0, name);
  EXPECT_STREQ(name, "C:\\Vorlan\\INIT\\VorlanProc310-Admin.ini");
  GetUserIniFileName(1, name);
  EXPECT_STREQ(name, "C:\\Vorlan\\INIT\\VorlanProc300-Admin.ini");
  GetUserIniFileName(6, name);
  EXPECT_STREQ(name, "C:\\Vorlan\\INIT\\VorlanProc215-Admin.ini");
  GetUserIniFileName(7, name);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(GetConfigurationSection(), "Configuration-Admin_ENG");

  // 120 characters: the name keeps 99, the section 79.
  const std::string long_name(120, 'u');
  dl_UserID(long_name.c_str());
  EXPECT_EQ(std::string(GetUserName()), long_name.substr(0, 99));
  // "Configuration-" takes 14 of the 79 characters, so 65 of the name remain and the "_ENG" ending
  // is cut off.
  EXPECT_EQ(std::string(GetConfigurationSection()), ("Configuration-" + long_name).substr(0, 79));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "INIT"));
}

TEST_F(UserSettingsTest, KeysAndBlocksOfTheConfigurationSection) {
  dl_UserID("Lab1");
  dl_SaveSettingString("Colour", "blue");
  char text[16];
  // Keys are found whatever their case, and the result is the length of the text.
  EXPECT_EQ(dl_LoadSettingString("colour", text, sizeof text, "none"), 4);
  EXPECT_STREQ(text, "blue");
  // A missing key still copies the default into the buffer; only the -1 tells it from a stored
  // value.
  EXPECT_EQ(dl_LoadSettingString("Missing", text, sizeof text, "none"), -1);
  EXPECT_STREQ(text, "none");

  const unsigned char block[5] = {1, 2, 3, 0xFE, 0x80};
  dl_SaveSettingStruct("Block", block, sizeof block);
  // The sum is 1 + 2 + 3 + 254 + 128 = 388 = 0x184, of which the low byte 84 is stored.
  EXPECT_EQ(*profile::ReadString(Win("VorlanProc310-Lab1.ini"), "Configuration-Lab1_ENG", "Block"),
            "010203FE8084");  // bytes, then the additive checksum
  unsigned char back[5] = {};
  EXPECT_EQ(dl_LoadSettingStruct("Block", back, sizeof back), 1u);
  EXPECT_EQ(std::memcmp(back, block, 5), 0);
  unsigned char wrong[4] = {9, 9, 9, 9};
  // Five bytes are stored and four are asked for: the result is 0 and nothing is copied.
  EXPECT_EQ(dl_LoadSettingStruct("Block", wrong, sizeof wrong), 0u);
  EXPECT_EQ(wrong[0], 9) << "a block of another size leaves the buffer alone";

  // Keys and values that would break the file are not written.
  dl_SaveSettingString("a=b", "x");
  dl_SaveSettingString("[Other]", "x");
  // Written as it is, this value would end its line and open a section for another user.
  dl_SaveSettingString("Evil", "x\r\n[Configuration-Admin_ENG]\r\nRevision=1");
  const std::string file = ReadFile("INIT/VorlanProc310-Lab1.ini");
  EXPECT_EQ(file.find("a=b"), std::string::npos);
  EXPECT_EQ(file.find("Other"), std::string::npos);
  EXPECT_EQ(file.find("Evil"), std::string::npos);
  // A single section shows that no line break got through.
  EXPECT_EQ(profile::SectionNames(Win("VorlanProc310-Lab1.ini")).size(), 1u);
}

TEST_F(UserSettingsTest, UserInfoSectionsBySelector) {
  char text[32];
  dl_UserID("Lab1");
  // Selector 0 writes to the current user's section, 1 to "General". 5 has no section, so its
  // value is dropped without a report.
  dl_SaveSystemString(0, "Theme", "dark");
  dl_SaveSystemString(1, "LastLoginName_Processing", "Lab1");
  dl_SaveSystemString(5, "Nowhere", "x");
  EXPECT_EQ(dl_LoadSystemString(0, "theme", text, sizeof text, "-"), 4u);
  EXPECT_STREQ(text, "dark");
  EXPECT_EQ(dl_LoadSystemString(1, "LastLoginName_Processing", text, sizeof text, "-"), 4u);
  // Here the default counts as a result: its length 4 comes back, not -1 as from
  // dl_LoadSettingString.
  EXPECT_EQ(dl_LoadSystemString(5, "Nowhere", text, sizeof text, "none"), 4u);
  EXPECT_STREQ(text, "none");
  char file[260];
  dl_GetInitFileName(file);
  EXPECT_STREQ(file, "C:\\Vorlan\\INIT\\UserInfo.ini");
  EXPECT_EQ(profile::SectionNames(file), (std::vector<std::string>{"Lab1", "General"}));

  // A key without value deletes the key; no key and no value the section.
  SaveUserInfoString(0, "Theme", nullptr);
  EXPECT_FALSE(profile::ReadString(file, "Lab1", "Theme"));
  SaveUserInfoString(1, nullptr, nullptr);
  // "Lab1" lost its only key above, yet the empty section stays until it is deleted itself.
  EXPECT_EQ(profile::SectionNames(file), (std::vector<std::string>{"Lab1"}));
}

TEST_F(UserSettingsTest, DeletingAUserRemovesOnlyThatUsersSettings) {
  WriteText(Init("VorlanProc310-Lab1.ini"), "[Configuration-Lab1_ENG]\r\nRevision=310\r\n");
  // The settings of the scan program for the same user go as well, although proclib does not write
  // them here.
  WriteText(Init("VorlanScan310-Lab1.ini"), "[x]\r\n");
  WriteText(Init("VorlanProc310-Admin.ini"), "[Configuration-Admin_ENG]\r\nRevision=310\r\n");
  SaveUserInfoString(0, "Theme", "light");  // Admin's section
  dl_UserID("Lab1");
  SaveUserInfoString(0, "Theme", "dark");
  SaveUserInfoString(1, "LastLoginName_Processing", "Lab1");
  // Back to Admin, so that the deleted user is not the current one.
  dl_UserID("Admin");

  dl_DeleteUserID("Lab1");
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanProc310-Lab1.ini")));
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanScan310-Lab1.ini")));
  EXPECT_TRUE(std::filesystem::exists(Init("VorlanProc310-Admin.ini")));
  const std::string info = Win("UserInfo.ini");
  EXPECT_EQ(*profile::ReadString(info, "Admin", "Theme"), "light");
  EXPECT_FALSE(profile::ReadString(info, "Lab1", "Theme"));
  // This entry named the deleted user and now has to name Admin.
  EXPECT_EQ(*profile::ReadString(info, "General", "LastLoginName_Processing"), "Admin");
  // The test never wrote this entry; the delete sets it too.
  EXPECT_EQ(*profile::ReadString(info, "General", "LastLoginName_Scanning"), "Admin");

  // A name that would reach outside the settings folder deletes nothing.
  WriteText(home_ / "keep.ini", "x");
  // The file keep.ini lies one level above INIT, where a name with "..\\" could lead.
  dl_DeleteUserID("..\\..\\keep");
  EXPECT_TRUE(std::filesystem::exists(home_ / "keep.ini"));
  EXPECT_EQ(ErrorsWith("Invalid data entry"), 1u);
}

TEST_F(UserSettingsTest, UpgradeOffersTheNewestOlderVersion) {
  dl_UserID("Lab1");
  WriteText(Init("VorlanProc300-Lab1.ini"),
            "[Configuration-Lab1_ENG]\r\nRevision=300\r\nFonts=00\r\nWallpaper=01\r\nKeep=1\r\n");
  WriteText(Init("VorlanProc219-Lab1.ini"), "[Configuration-Lab1_ENG]\r\nRevision=219\r\n");

  // With files of versions 300 and 219 present, only 300 is offered, and a No does not lead on to
  // 219.
  ui_.QueueAnswer(vorlan::platform::kIdNo);
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(), 0);
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text, "Copy User settings from Vorlan version 3.00?");
  EXPECT_EQ(ui_.Journal()[0].caption, "Vorlan");
  EXPECT_EQ(ui_.Journal()[0].style, 0x2034u);
  // A No leaves no file behind, which is why the next call asks again.
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanProc310-Lab1.ini")));

  ui_.QueueAnswer(vorlan::platform::kIdYes);
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(), 1);
  const std::string file = Win("VorlanProc310-Lab1.ini");
  // The copy does not keep the old revision: it is stamped 310 and 18, since a file with another
  // revision would not be read.
  EXPECT_EQ(*profile::ReadString(file, "Configuration-Lab1_ENG", "Revision"), "310");
  EXPECT_EQ(*profile::ReadString(file, "Configuration-Lab1_ENG", "Sub-Revision"), "18");
  EXPECT_EQ(*profile::ReadString(file, "Configuration-Lab1_ENG", "Fonts"), "00");
  // The wallpaper block is left out of the copy, while the fonts and keys unknown to the upgrade
  // pass through.
  EXPECT_FALSE(profile::ReadString(file, "Configuration-Lab1_ENG", "Wallpaper"));
  EXPECT_EQ(*profile::ReadString(file, "Configuration-Lab1_ENG", "Keep"), "1");

  // The user now has a file: nothing more is offered.
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(), 0);
  // Two boxes from three calls: the last one returned 0 without asking.
  EXPECT_EQ(ui_.Journal().size(), 2u);
}

// Unlike the upgrade from 300, which keeps "Fonts", the one from 215 has to leave it out.
TEST_F(UserSettingsTest, UpgradeFromVersion215DropsTheFonts) {
  dl_UserID("Lab2");
  WriteText(Init("VorlanProc215-Lab2.ini"),
            "[Configuration-Lab2_ENG]\r\nRevision=215\r\nFonts=00\r\n");
  ui_.QueueAnswer(vorlan::platform::kIdYes);
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(), 1);
  EXPECT_EQ(ui_.Journal()[0].text, "Copy User settings from Vorlan version 2.15?");
  EXPECT_FALSE(
      profile::ReadString(Win("VorlanProc310-Lab2.ini"), "Configuration-Lab2_ENG", "Fonts"));
}

TEST_F(UserSettingsTest, UnreadableCurrentFileIsNotReplacedByAnOldOne) {
  dl_UserID("Lab3");
  WriteText(Init("VorlanProc300-Lab3.ini"), "[Configuration-Lab3_ENG]\r\nRevision=300\r\n");
  // The current file's place is taken by something that cannot be read.
  std::filesystem::create_directories(Init("VorlanProc310-Lab3.ini") / "sub");
  // No answer is queued, because the call has to stop at the error before any question. A file
  // that exists but cannot be read must not count as missing, or the old settings would take its
  // place.
  EXPECT_EQ(dl_UpgradeINIfilesFromOldSoftwareVersion(), 0);
  ASSERT_EQ(ui_.Journal().size(), 1u) << "no copy offered";
  EXPECT_EQ(ui_.Journal()[0].text, "Error on reading configuration file");
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(Init("VorlanProc310-Lab3.ini")));
  EXPECT_EQ(
      *profile::ReadString(Win("VorlanProc300-Lab3.ini"), "Configuration-Lab3_ENG", "Revision"),
      "300");
}

TEST_F(UserSettingsTest, ConfigurationOfAnotherRevisionIsNotRead) {
  dl_UserID("Lab1");
  const std::string text = "[Configuration-Lab1_ENG]\r\nRevision=300\r\nSub-Revision=10\r\n";
  WriteText(Init("VorlanProc310-Lab1.ini"), text);
  RetrieveConfigurationFromDisk();
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 1u);
  // The refused file stays byte for byte as it was: reading neither upgrades nor resets it.
  EXPECT_EQ(ReadFile("INIT/VorlanProc310-Lab1.ini"), text);
}

}  // namespace
