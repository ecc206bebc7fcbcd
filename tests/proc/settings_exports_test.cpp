// The folder and window-placement exports over the user settings file.
#include <filesystem>
#include <string>

#include "base/items_test_support.h"
#include "base/user_settings.h"
#include "platform/profile.h"
#include "vorlan/proclib.h"

namespace profile = vorlan::platform::profile;

namespace {

class SettingsExports : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // The user ID becomes part of both the settings file's name and its section name, so it has to
    // be set before any export reads or writes a key.
    dl_UserID("Lab1");
  }
  // Reads the file without going through the exports, so the tests see what was really stored; a
  // missing key gives no value.
  static std::optional<std::string> Key(const char* key) {
    return profile::ReadString("C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini", "Configuration-Lab1_ENG",
                               key);
  }
};

TEST_F(SettingsExports, WindowPlacementKeepsTheCallersSize) {
  WindowPlacementType saved{44, 0, 1, {0, 0}, {0, 0}, 10, 20, 110, 220};
  dl_SaveWindowPosition("Main", &saved);
  // Saving also writes to the caller's record: the show command 1 comes back as 5.
  EXPECT_EQ(saved.showCmd, 5u);
  EXPECT_TRUE(
      profile::ReadString("C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini", "WINDOWPLACE_ENG", "Main"));

  // This window is 400 wide and 300 high. With the last argument false only the saved corner (10,
  // 20) is taken over, which puts the right edge at 410 and the bottom at 320.
  WindowPlacementType mine{44, 0, 1, {0, 0}, {0, 0}, 300, 300, 700, 600};
  EXPECT_EQ(dl_LoadWindowPosition("Main", &mine, false), 1u);
  EXPECT_EQ(mine.normalLeft, 10);
  EXPECT_EQ(mine.normalTop, 20);
  EXPECT_EQ(mine.normalRight, 410);
  EXPECT_EQ(mine.normalBottom, 320);
  EXPECT_EQ(mine.showCmd, 5u);

  // With true the saved size is used as well, so the right and bottom edges are the stored ones.
  EXPECT_EQ(dl_LoadWindowPosition("Main", &mine, true), 1u);
  EXPECT_EQ(mine.normalRight, 110);
  EXPECT_EQ(mine.normalBottom, 220);

  WindowPlacementType untouched = mine;
  // A name that was never saved returns 0 and leaves every byte of the record as it was.
  EXPECT_EQ(dl_LoadWindowPosition("Other", &untouched, false), 0u);
  EXPECT_EQ(std::memcmp(&untouched, &mine, sizeof mine), 0);
}

TEST_F(SettingsExports, DataFoldersAndTheirKeys) {
  char path[260];
  dl_InitializeDataDirectoryName(path);
  // With nothing stored yet, the folder is named after the user; the call also creates it and
  // writes the keys checked below.
  EXPECT_STREQ(path, "C:\\Vorlan\\Lab1");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Lab1"));
  EXPECT_EQ(*Key("Revision"), "310");
  EXPECT_EQ(*Key("Sub-Revision"), "18");
  EXPECT_EQ(*Key("Data Path"), "C:\\Vorlan\\Lab1");
  EXPECT_EQ(*Key("Save Data Path"), "C:\\Vorlan\\Lab1");

  // The literal ends in two backslashes, and both are trimmed. The value 2 sets the general, load
  // and save folders together.
  dl_SetDataDirectoryName("D:\\data\\\\", nullptr, 2, true);
  for (const char* key : {"Data Path", "Load Data Path", "Save Data Path"})
    EXPECT_EQ(*Key(key), "D:\\data") << key;
  EXPECT_STREQ(dl_GetDataDirectoryName(0, false), "D:\\data");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "drives" / "d" / "data"));

  // A removed text, and which 1 changes the save folder only.
  dl_SetDataDirectoryName("D:\\data\\TMPrun", "TMP", 1, true);
  // Taking "TMP" out of "D:\data\TMPrun" leaves "D:\data\run".
  EXPECT_STREQ(dl_GetDataDirectoryName(1, false), "D:\\data\\run");
  EXPECT_STREQ(dl_GetDataDirectoryName(0, false), "D:\\data");
  EXPECT_EQ(*Key("Load Data Path"), "D:\\data");

  // Reread: an empty key keeps the folder, a differing one replaces it.
  dl_SaveSettingString("Save Data Path", "");
  // The second argument asks for the key to be read again; without it the remembered folder is
  // returned.
  EXPECT_STREQ(dl_GetDataDirectoryName(1, true), "D:\\data\\run");
  dl_SaveSettingString("Save Data Path", "E:\\other");
  EXPECT_STREQ(dl_GetDataDirectoryName(1, true), "E:\\other");

  // The stored path wins on the next initialisation.
  dl_InitializeDataDirectoryName(nullptr);
  // The initialisation finds "D:\data" under its key and does not fall back to the folder named
  // after the user.
  EXPECT_STREQ(dl_GetDataDirectoryName(2, false), "D:\\data");
}

TEST_F(SettingsExports, FixedNames) {
  char text[260];
  dl_GetCantiDataDirectoryName(text);
  // Unlike the data folders, this name keeps its closing backslash.
  EXPECT_STREQ(text, "c:\\Vorlan\\Cantilevers\\");
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "Cantilevers"));
  dl_GetDataLogFileName(text, sizeof text);
  EXPECT_STREQ(text, "C:\\Vorlan\\vorlan_datalist.dat");
  // A buffer too small for the name gets nothing rather than a cut name.
  dl_GetDataLogFileName(text, 8);
  EXPECT_STREQ(text, "");
  dl_GetUserFileName(text);
  EXPECT_STREQ(text, "C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini");
}

}  // namespace
