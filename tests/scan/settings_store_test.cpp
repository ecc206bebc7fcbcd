// scanlib's settings files: names, the login, user and device blocks and
// texts, "UserInfo.ini", host text that would break a file, and the delete
// of a login.
#include <cstring>
#include <vector>

#include "settings_support.h"

namespace profile = vorlan::platform::profile;

namespace {

using Settings = SettingsTest;

// Each test drives the settings calls and then checks the result twice where it can: through the
// matching loader and by reading the ini text or the folder directly. The login chosen with
// dl_UserID is the shared state: it decides which user file and which section later calls use, and
// the fixture starts every test as "Admin". Refused host text changes nothing on disk and is
// counted through the "Invalid data entry" lines in the log. Paths under C:\Vorlan given to the
// library appear under home_ on the test machine.
TEST_F(Settings, FileNamesOfEveryVersion) {
  char name[260];
  // The index counts down through the versions: 0 is the current one, then each older version
  // takes two numbers, odd for the plain name and even for the "-Marsh" name. So 1 and 2 give 607,
  // and 11 and 12 give 602.
  const std::vector<std::pair<int, std::string>> user = {{0, "VorlanScan700-Admin.ini"},
                                                         {1, "VorlanScan607-Admin.ini"},
                                                         {2, "VorlanScan607-Marsh-Admin.ini"},
                                                         {11, "VorlanScan602-Admin.ini"},
                                                         {12, "VorlanScan602-Marsh-Admin.ini"}};
  for (const auto& [n, file] : user) {
    GetUserSettingFileName(n, name);
    EXPECT_EQ(name, Win(file)) << n;
  }
  GetDeviceSettingFileName(0, name);
  EXPECT_EQ(name, Win("VorlanDeviceSetting700.ini"));
  GetDeviceSettingFileName(4, name);
  EXPECT_EQ(name, Win("VorlanDeviceSetting606-Marsh.ini"));
  // Both values lie just outside 0 to 12. The buffer still holds the previous file name, so the
  // empty string shows that a bad index clears it.
  for (int n : {-1, 13}) {
    GetUserSettingFileName(n, name);
    EXPECT_STREQ(name, "") << n;
    GetDeviceSettingFileName(n, name);
    EXPECT_STREQ(name, "") << n;
  }
  EXPECT_STREQ(GetConfigurationSection(), "Configuration-Admin");
}

TEST_F(Settings, LoginSelectsFileAndSectionAndOnlyAdminAdministrates) {
  EXPECT_TRUE(dl_IsAdminitrateMode());
  dl_UserID("admin");
  EXPECT_FALSE(dl_IsAdminitrateMode()) << "the administrator is exactly \"Admin\"";
  dl_UserID("Lab 1");
  dl_SaveSettingStruct("Block", "\x01\x02", 2);
  // A block is stored as hex digits, two for each byte, with one check byte at the end: 01 02
  // becomes 010203.
  EXPECT_EQ(*profile::ReadString(UserFile("Lab 1"), "Configuration-Lab 1", "Block"), "010203");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "INIT"));

  // Names that would leave the settings folder or break a section are refused.
  for (const char* bad : {"..\\..\\x", "a/b", "[x]", "a=b", "x\r\ny"}) dl_UserID(bad);
  // A refused login leaves the earlier one in force, so the name and the section still agree. The
  // loop tries five names, hence five log lines.
  EXPECT_STREQ(GetUserName(), "Lab 1");
  EXPECT_STREQ(GetConfigurationSection(), "Configuration-Lab 1");
  EXPECT_EQ(ErrorsWith("Invalid data entry"), 5u);

  // A long login keeps 99 characters, the section 79.
  const std::string long_name(120, 'u');
  dl_UserID(long_name.c_str());
  // "Configuration-" takes 14 characters, so 65 of the login's letters fit before the section name
  // is cut at 79.
  EXPECT_EQ(std::string(GetConfigurationSection()), ("Configuration-" + long_name).substr(0, 79));
}

TEST_F(Settings, UserBlocksAndTextsOfBothSections) {
  const u8 block[5] = {1, 2, 3, 0xFE, 0x80};
  SaveSettingStruct(0, "STM Parameters", block, sizeof block);
  u8 back[5] = {};
  // Key names are matched without regard to case.
  EXPECT_NE(LoadSettingStruct(0, "stm parameters", back, sizeof back), 0u);
  EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
  u8 other[4] = {9, 9, 9, 9};
  EXPECT_EQ(dl_LoadSettingStruct("STM Parameters", other, sizeof other), 0u);
  EXPECT_EQ(other[0], 9) << "a block of another size leaves the buffer alone";
  // The first argument picks the section: a block saved under 0 is not found under 1.
  EXPECT_EQ(LoadSettingStruct(1, "STM Parameters", back, sizeof back), 0u);

  // The window calls take no size, so the buffer must have the 44 bytes of a Windows
  // WINDOWPLACEMENT.
  u8 placement[44];
  for (int i = 0; i < 44; ++i) placement[i] = static_cast<u8>(i);
  dl_SaveWindowPosition("Main", placement);
  u8 placed[44] = {};
  EXPECT_EQ(dl_LoadWindowPosition("Main", placed), 1u);
  EXPECT_EQ(std::memcmp(placed, placement, 44), 0);
  EXPECT_TRUE(profile::ReadString(UserFile(), "WINDOWPLACE_ENG", "Main"));

  char text[8];
  // A missing key returns -1 and still fills the buffer with the default, so the caller can tell a
  // default from a stored text.
  EXPECT_EQ(LoadSettingString(0, "Data Path", text, sizeof text, "none"), -1);
  EXPECT_STREQ(text, "none");
  SaveSettingString(0, "Data Path", "D:\\data\\long");
  // Eight bytes hold seven characters and the terminator. The stored path is cut to fit, and the
  // result is the copied length, not the stored one.
  EXPECT_EQ(LoadSettingString(0, "Data Path", text, sizeof text, "none"), 7);
  EXPECT_STREQ(text, "D:\\data");
  // A null text removes the key, so the next load falls back to its default.
  SaveSettingString(0, "Data Path", nullptr);
  EXPECT_EQ(LoadSettingString(0, "Data Path", text, sizeof text, ""), -1);
}

TEST_F(Settings, DeviceFileBlocksAndTexts) {
  const f64 stage[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  dl_SaveDeviceConfigStruct("Calibration", "Coarse Stage Advanced", stage, sizeof stage);
  f64 back[9] = {};
  EXPECT_EQ(dl_LoadDeviceConfigStruct("Calibration", "Coarse Stage Advanced", back, sizeof back),
            1u);
  EXPECT_EQ(back[8], 9.0);
  // The stored block has 72 bytes (nine doubles). Asking for 64 fails, as the size must match
  // exactly.
  EXPECT_EQ(LoadDeviceConfigStruct("Calibration", "Coarse Stage Advanced", back, 64), 0u);

  dl_SaveDeviceConfigString("OptionFlags", "SPMType", "1");
  char text[16];
  EXPECT_EQ(dl_LoadDeviceConfigString("optionflags", "spmtype", text, sizeof text, "0"), 1u);
  EXPECT_STREQ(text, "1");
  // The export returns an unsigned value, so the -1 for a missing key needs the cast.
  EXPECT_EQ(
      static_cast<i32>(dl_LoadDeviceConfigString("OptionFlags", "Missing", text, sizeof text, "0")),
      -1);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(profile::SectionNames(DeviceFile()),
            (std::vector<std::string>{"Calibration", "OptionFlags"}));
}

TEST_F(Settings, HostTextThatWouldBreakAFileIsRefused) {
  // Written as it stands, this value would end its own line and open a second [Calibration]
  // section.
  dl_SaveDeviceConfigString("OptionFlags", "SPMType", "1\r\n[Calibration]\r\nx=1");
  dl_SaveDeviceConfigString("OptionFlags", "A=B", "1");
  dl_SaveDeviceConfigString("Option]Flags", "A", "1");
  dl_SaveDeviceConfigString("OptionFlags", "Kind", "a=b");
  dl_SaveDeviceConfigStruct("[x", "K", "ab", 2);
  dl_SaveSystemString(0, "Theme", "[General]");
  dl_SaveSystemString(1, "Last\nLogin", "x");
  // The device file was never created, so the check comes before any write.
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanDeviceSetting700.ini")));
  EXPECT_FALSE(profile::ReadString(Win("UserInfo.ini"), "Admin", "Theme"));
  EXPECT_EQ(ErrorsWith("Invalid data entry"), 7u);
}

TEST_F(Settings, UserInfoByKind) {
  char text[32];
  dl_UserID("Lab1");
  dl_SaveSystemString(0, "Theme", "dark");
  dl_SaveSystemString(1, "Run-Status", "Running");
  // Kind 0 is kept under the login's own section, kind 1 under [General]. The result is the text
  // length, 4 for "dark".
  EXPECT_EQ(dl_LoadSystemString(0, "theme", text, sizeof text, "-"), 4u);
  EXPECT_STREQ(text, "dark");
  EXPECT_EQ(LoadSystemString(1, "Run-Status", text, sizeof text, "-"), 7u);
  char file[260];
  dl_GetInitFileName(file);
  EXPECT_STREQ(file, "C:\\Vorlan\\INIT\\UserInfo.ini");
  EXPECT_EQ(*profile::ReadString(file, "Lab1", "Theme"), "dark");
}

TEST_F(Settings, DeletingAnotherLoginLeavesTheCurrentOne) {
  WriteText(Init("VorlanScan700-Lab1.ini"), "[Configuration-Lab1]\r\nRevision=700\r\n");
  WriteText(Init("VorlanProc310-Lab1.ini"), "[Configuration-Lab1_ENG]\r\nRevision=310\r\n");
  WriteText(Init("VorlanScan700-Admin.ini"), "[Configuration-Admin]\r\nRevision=700\r\n");
  SaveSystemString(0, "Theme", "light");
  dl_UserID("Lab1");
  SaveSystemString(0, "Theme", "dark");
  SaveSystemString(1, "LastLoginName_Scanning", "Lab1");
  SaveSystemString(1, "LastLoginName_Processing", "Lab1");
  // Back to "Admin", so the login to be deleted is no longer the current one, while [General]
  // still names it as the last login.
  dl_UserID("Admin");

  dl_DeleteUserID("Lab1");
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanScan700-Lab1.ini")));
  EXPECT_FALSE(std::filesystem::exists(Init("VorlanProc310-Lab1.ini")));
  EXPECT_TRUE(std::filesystem::exists(Init("VorlanScan700-Admin.ini")));
  const std::string info = Win("UserInfo.ini");
  EXPECT_EQ(*profile::ReadString(info, "Admin", "Theme"), "light");
  EXPECT_FALSE(profile::ReadString(info, "Lab1", "Theme"));
  // Entries that named the deleted login now name the current one.
  EXPECT_EQ(*profile::ReadString(info, "General", "LastLoginName_Scanning"), "Admin");
  EXPECT_EQ(*profile::ReadString(info, "General", "LastLoginName_Processing"), "Admin");

  WriteText(home_ / "keep.ini", "x");
  // The planted file lies outside INIT; a login with path parts is refused before any file is
  // deleted.
  dl_DeleteUserID("..\\..\\keep");
  EXPECT_TRUE(std::filesystem::exists(home_ / "keep.ini"));
  EXPECT_EQ(ErrorsWith("Invalid data entry"), 1u);
}

}  // namespace
