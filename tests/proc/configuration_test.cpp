// The processing configuration in the user settings file: revision keys,
// the display, font and look-up-table blocks, and what comes back.
#include "proc/interface/configuration.h"

#include <string>

#include "base/items_test_support.h"
#include "base/user_settings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "platform/profile.h"
#include "proc/imaging/background_subtraction.h"

namespace profile = vorlan::platform::profile;

namespace {

constexpr const char* kFile = "C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini";
constexpr const char* kSection = "Configuration-Lab1_ENG";

class Configuration : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    ASSERT_TRUE(SetUserName("Lab1"));
    SetConfigurationSection();
    InitialiseColourTables();
    InitialiseDisplayFonts();
    DisplayParam() = DefaultDisplayParam();
  }
  static std::string Key(const char* key) {
    return profile::ReadString(kFile, kSection, key).value_or("<missing>");
  }
  static void SetLutEntry(int table, int index, u16 value) {
    ASSERT_EQ(SetOutputLUTEntry(static_cast<i16>(table), static_cast<i16>(index), value, value,
                                value),
              0);
  }
  static u16 LutEntry(int table, int index) {
    u16 r = 0, g = 0, b = 0;
    GetOutputLUTEntry(static_cast<i16>(table), static_cast<i16>(index), &r, &g, &b);
    return r;
  }
};

TEST_F(Configuration, FirstStartOfAUserWritesEveryBlock) {
  RetrieveConfigurationFromDisk();  // no file yet: the current settings are stored
  EXPECT_EQ(Key("Revision"), "310");
  EXPECT_EQ(Key("Sub-Revision"), "18");
  EXPECT_EQ(Key("Display Param").size(), 2u * 262 + 2);
  EXPECT_EQ(Key("Fonts").size(), 2u * 544 + 2);
  for (int n = 0; n <= 6; ++n)
    EXPECT_EQ(Key(("LUT" + std::to_string(n)).c_str()).size(), 2u * 1536 + 2) << n;
  EXPECT_EQ(Key("LUT7"), "<missing>");
  const auto keys = profile::KeyNames(kFile, kSection);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys[0], "Revision");
  EXPECT_EQ(keys[2], "Display Param");
  EXPECT_EQ(keys[3], "Fonts");

  // The stored display block holds the defaults, colour table 3 at 128.
  DisplayParamRecord stored{};
  ASSERT_TRUE(profile::ReadStruct(kFile, kSection, "Display Param", &stored, sizeof stored));
  EXPECT_EQ(stored.colourTableNo, 3);
  EXPECT_EQ(stored.displayDivisor, 16);
  EXPECT_EQ(stored.writtenAsOne, 1);
  EXPECT_EQ(stored.plotYMin, -10.0f);
}

TEST_F(Configuration, OnlyTheUserTablesComeBack) {
  SetLutEntry(3, 100, 11);
  SetLutEntry(5, 100, 55);
  StoreConfigurationToDisk();
  SetLutEntry(3, 100, 12);
  SetLutEntry(5, 100, 56);
  ColourTableNo = 1;
  RetrieveConfigurationFromDisk();
  EXPECT_EQ(LutEntry(3, 100), 12);
  EXPECT_EQ(LutEntry(5, 100), 55);
  EXPECT_EQ(ColourTableNo, 3) << "the colour table number of the stored display block";
  EXPECT_EQ(GetSelectedOutputLUT(), 3);
  EXPECT_EQ(GetDisplayFlag(), 0) << "cleared after every read";
}

TEST_F(Configuration, FontFacesAreAlwaysTheDialogFont) {
  StoreConfigurationToDisk();
  DisplayFontType fonts[8];
  ASSERT_TRUE(profile::ReadStruct(kFile, kSection, "Fonts", fonts, sizeof fonts));
  for (auto& font : fonts) {
    std::strcpy(font.logFont.lfFaceName, "Comic");
    font.logFont.lfHeight = 123;
  }
  fonts[2].logFont.lfHeight = 2000000000;  // not a font anybody can draw
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "Fonts", fonts, sizeof fonts));
  const i32 height2 = DisplayFonts[2].logFont.lfHeight;

  RetrieveConfigurationFromDisk();
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(DisplayFonts[i].logFont.lfFaceName, "MS Shell Dlg") << i;
  EXPECT_EQ(DisplayFonts[0].logFont.lfHeight, 123);
  EXPECT_EQ(DisplayFonts[2].logFont.lfHeight, height2);
}

TEST_F(Configuration, BadFieldsOfStoredBlocksKeepTheirDefaults) {
  StoreConfigurationToDisk();
  DisplayParamRecord bad = DefaultDisplayParam();
  bad.colourTableNo = 9;
  bad.displayDivisor = 0;
  bad.displaySize = 70000;
  bad.displayMode = -1;
  bad.lightAzimuth = 30.0;
  wint_SubtBckgrndParamType subtract = DefaultSubtBckgrndParam();
  subtract.Method = 2;
  subtract.DegreeX = 40;
  subtract.Degree = 5;
  std::memcpy(bad.subtractBackground, &subtract, sizeof subtract);
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "Display Param", &bad, sizeof bad));
  u16 lut[768];
  for (u16& v : lut) v = 300;  // above 255
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "LUT6", lut, sizeof lut));
  const u16 entry = LutEntry(6, 40);

  RetrieveConfigurationFromDisk();
  EXPECT_EQ(DisplayParam().colourTableNo, 3);
  EXPECT_EQ(DisplayParam().displayDivisor, 16);
  EXPECT_EQ(DisplayParam().displaySize, 512);
  EXPECT_EQ(DisplayParam().displayMode, 0);
  EXPECT_EQ(DisplayParam().lightAzimuth, 30.0);
  EXPECT_EQ(LutEntry(6, 40), entry);
  EXPECT_EQ(SubtBack.Param().Method, 8) << "no such method";
  EXPECT_EQ(SubtBack.Param().DegreeX, 19);
  EXPECT_EQ(SubtBack.Param().Degree, 5);
  SubtBack.SetStoredParam(DefaultSubtBckgrndParam());

  // A block of the wrong size is not read at all.
  ASSERT_TRUE(profile::WriteString(kFile, kSection, "Display Param", "0102"));
  DisplayParam().lightAzimuth = 12.0;
  RetrieveConfigurationFromDisk();
  EXPECT_EQ(DisplayParam().lightAzimuth, 12.0);
}

}  // namespace
