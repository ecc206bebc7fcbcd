// The processing configuration in the user settings file: revision keys,
// the display, font and look-up-table blocks, and what comes back.
#include "proc/interface/configuration.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/items_test_support.h"
#include "base/user_settings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_reset.h"
#include "platform/profile.h"
#include "proc/interface/background_dialog.h"
#include "proc/interface/settings_blocks.h"
#include "vorlan/display_param.h"
#include "vorlan/plot_param.h"

namespace profile = vorlan::platform::profile;

namespace {

// Stores the configuration to a user's settings file and reads it back, checking which keys and
// block sizes are written and which fields are accepted again. Most tests store good settings,
// overwrite a block in the file with damaged values or change the memory, then retrieve and
// compare. The settings are globals, so the fixture sets up the user, colour tables, fonts and
// display defaults before each test, and several tests reset what they changed at the end.
constexpr const char* kFile = "C:\\Vorlan\\INIT\\VorlanProc310-Lab1.ini";
constexpr const char* kSection = "Configuration-Lab1_ENG";

class Configuration : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    // The user name appears in both the file name and the section name, so it is set before the
    // section is chosen; otherwise Key would look in the wrong place.
    ASSERT_TRUE(SetUserName("Lab1"));
    SetConfigurationSection();
    InitialiseColourTables();
    InitialiseDisplayFonts();
    DisplayParam() = DefaultDisplayParam();
  }
  static std::string Key(const char* key) {
    // The marker keeps an absent key apart from one with an empty value.
    return profile::ReadString(kFile, kSection, key).value_or("<missing>");
  }
  // Red, green and blue get the same value, which is why LutEntry can return red alone.
  static void SetLutEntry(int table, int index, u16 value) {
    ASSERT_EQ(
        SetOutputLUTEntry(static_cast<i16>(table), static_cast<i16>(index), value, value, value),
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
  // A block is written as two characters per byte plus two more: 262 bytes give 526 characters.
  EXPECT_EQ(Key("Display Param").size(), 2u * 262 + 2);
  EXPECT_EQ(Key("Fonts").size(), 2u * 544 + 2);
  for (int n = 0; n <= 6; ++n)
    EXPECT_EQ(Key(("LUT" + std::to_string(n)).c_str()).size(), 2u * 1536 + 2) << n;
  // The tables run from 0 to 6, so a key for 7 would mean the loop went too far.
  EXPECT_EQ(Key("LUT7"), "<missing>");
  const auto keys = profile::KeyNames(kFile, kSection);
  const std::vector<std::string> order = {
      "Revision",   "Sub-Revision", "SPS Mapping Display", "Display Param",   "Fonts",
      "Kernel 3x3", "Kernel 5x5",   "Elastic Modulus",     "Multi Spec Plot", "LUT0"};
  // Must hold before the next line, which would otherwise build a range past the end of the keys.
  ASSERT_GE(keys.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + order.size()), order);
  EXPECT_EQ(Key("SPS Mapping Display").size(), 2u * 250 + 2);
  EXPECT_EQ(Key("Kernel 3x3").size(), 2u * 18 + 2);
  EXPECT_EQ(Key("Kernel 5x5").size(), 2u * 50 + 2);
  EXPECT_EQ(Key("Elastic Modulus").size(), 2u * 312 + 2);
  EXPECT_EQ(Key("Multi Spec Plot").size(), 2u * 126 + 2);

  // The stored display block holds the defaults, colour table 3 at 128.
  DisplayParamRecord stored{};
  ASSERT_TRUE(profile::ReadStruct(kFile, kSection, "Display Param", &stored, sizeof stored));
  EXPECT_EQ(stored.colourTableNo, 3);
  EXPECT_EQ(stored.displayDivisor, 16);
  EXPECT_EQ(stored.writtenAsOne, 1);
  EXPECT_EQ(stored.plotYMin, -10.0f);
}

TEST_F(Configuration, ModuleBlocksComeBackAndBadFieldsKeepTheirValues) {
  // Starts from the defaults, so the four values set next are the only differences that get
  // stored.
  ProcSettings.Reset();
  UserKernels.k3x3[1][0] = -7;
  UserKernels.k5x5[0][24] = 12;
  MultiSpecPlotSettings.xMax = 42.0;
  ElasticModulusParam.springConstant = 0.25;
  StoreConfigurationToDisk();

  // Begins with the defaults and spoils single fields, so a refusal can be traced to one of them.
  // The block goes straight into the file, past the code that normally stores it.
  CITSDisplayParamType montage = DefaultCITSDisplayParamRecord();
  montage.Count = 200;          // past the 64-entry list
  montage.ImageList[3] = 5000;  // past the largest set
  montage.ImageList[4] = 7;
  montage.Flags = 1;
  ASSERT_TRUE(
      profile::WriteStruct(kFile, kSection, "SPS Mapping Display", &montage, sizeof montage));
  wint_ElasticModulusType modulus = ElasticModulusParam;
  modulus.derivativePoints = 8;  // the smoothing window is odd
  // Fills the text to its last byte, leaving no terminator; the length of 79 further down depends
  // on the read ending the string itself.
  std::memset(modulus.apply1Text, 'x', sizeof modulus.apply1Text);
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "Elastic Modulus", &modulus, sizeof modulus));

  // Without this reset the values set above would still be in memory, and the checks would pass
  // even if nothing were read.
  ProcSettings.Reset();
  RetrieveConfigurationFromDisk();
  EXPECT_EQ(UserKernels.k3x3[1][0], -7);
  // Kernel 0 was never changed, so its centre, cell 4 counted from 0, still holds the default.
  EXPECT_EQ(UserKernels.k3x3[0][4], 1) << "the identity kernel";
  EXPECT_EQ(UserKernels.k5x5[0][24], 12);
  EXPECT_EQ(MultiSpecPlotSettings.xMax, 42.0);
  EXPECT_EQ(MultiSpecPlotSettings.lockOption, 4);
  EXPECT_EQ(ElasticModulusParam.springConstant, 0.25);
  EXPECT_EQ(ElasticModulusParam.derivativePoints, 9);
  EXPECT_EQ(std::strlen(ElasticModulusParam.apply1Text), 79u);
  // The block is judged field by field: the flag and list entry 4 are taken over although the
  // count and entry 3 beside them are replaced.
  EXPECT_EQ(DefaultCITSDisplayParam.Flags, 1);
  EXPECT_EQ(DefaultCITSDisplayParam.Count, 16);
  EXPECT_EQ(DefaultCITSDisplayParam.ImageList[3], -1);
  EXPECT_EQ(DefaultCITSDisplayParam.ImageList[4], 7);
  ProcSettings.Reset();
}

TEST_F(Configuration, OnlyTheUserTablesComeBack) {
  SetLutEntry(3, 100, 11);
  SetLutEntry(5, 100, 55);
  StoreConfigurationToDisk();
  // Memory now differs from the file in both tables. Table 3 keeps the 12 set here, while table 5
  // goes back to the stored 55.
  SetLutEntry(3, 100, 12);
  SetLutEntry(5, 100, 56);
  // Any number other than the stored 3 would do; it shows that the read changes the selection.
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
  // The size must match the stored block: 544 bytes for 8 fonts, 68 each.
  DisplayFontType fonts[8];
  ASSERT_TRUE(profile::ReadStruct(kFile, kSection, "Fonts", fonts, sizeof fonts));
  for (auto& font : fonts) {
    std::strcpy(font.logFont.lfFaceName, "Comic");
    font.logFont.lfHeight = 123;
  }
  fonts[2].logFont.lfHeight = 2000000000;  // not a font anybody can draw
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "Fonts", fonts, sizeof fonts));
  // Noted before the read, because a refused height leaves the font as it was. Font 0 with its
  // height of 123 shows that the rest of the same block is still taken over.
  const i32 height2 = DisplayFonts[2].logFont.lfHeight;

  RetrieveConfigurationFromDisk();
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(DisplayFonts[i].logFont.lfFaceName, "MS Shell Dlg") << i;
  EXPECT_EQ(DisplayFonts[0].logFont.lfHeight, 123);
  EXPECT_EQ(DisplayFonts[2].logFont.lfHeight, height2);
}

TEST_F(Configuration, BadFieldsOfStoredBlocksKeepTheirDefaults) {
  StoreConfigurationToDisk();
  // Memory still holds the defaults, so a refused field shows its default afterwards. The azimuth
  // of 30 is valid and proves that the block was read at all.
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
  // The background parameters sit inside the display block as raw bytes, so they are copied in
  // rather than assigned.
  std::memcpy(bad.subtractBackground, &subtract, sizeof subtract);
  ASSERT_TRUE(profile::WriteStruct(kFile, kSection, "Display Param", &bad, sizeof bad));
  // 768 values of two bytes make 1536 bytes, the size of a real table block, so only the values
  // can be the reason for refusing it.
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
  // SubtBack is shared with other tests and now holds the degrees read here, so the defaults go
  // back in.
  SubtBack.SetStoredParam(DefaultSubtBckgrndParam());

  // A block of the wrong size is not read at all.
  ASSERT_TRUE(profile::WriteString(kFile, kSection, "Display Param", "0102"));
  // No stored block held 12, so finding it after the read shows that memory was left untouched.
  DisplayParam().lightAzimuth = 12.0;
  RetrieveConfigurationFromDisk();
  EXPECT_EQ(DisplayParam().lightAzimuth, 12.0);
}

// What the display and plot dialogs set is stored with the configuration
// and comes back at the next start.
TEST_F(Configuration, DisplayAndPlotSettingsComeBackAtTheNextStart) {
  // Gives the two records below a known start. Each is fetched before it is changed, so the fields
  // not named here go back with the values they had.
  ResetDisplay();
  wint_DisplayParamType display{};
  dl_GetDisplayParam(&display);
  display.displaySize = 256;
  display.textOverlay = 2;
  display.displayMode = 3;
  display.shadingDivisor = 8;
  display.scaleLabelStyle = 2;
  display.fullDisplay = 1;
  dl_SetDisplayParam(&display);
  wint_PlotParamType plot{};
  dl_GetPlotParam(&plot);
  plot.plotHeight = 300;
  plot.logY = 1;
  plot.xMin = -1, plot.xMax = 2;
  dl_SetPlotParam(&plot);
  StoreConfigurationToDisk();

  // Wipes the settings from memory, so what is found below must come from the file.
  ResetDisplay();
  RetrieveConfigurationFromDisk();
  wint_DisplayParamType d{};
  dl_GetDisplayParam(&d);
  EXPECT_EQ(d.displaySize, 256u);
  EXPECT_EQ(d.textOverlay, 2u);
  EXPECT_EQ(d.displayMode, 3u);
  EXPECT_EQ(d.shadingDivisor, 8);
  EXPECT_EQ(d.scaleLabelStyle, 2u);
  EXPECT_EQ(d.fullDisplay, 1u);
  wint_PlotParamType p{};
  dl_GetPlotParam(&p);
  EXPECT_EQ(p.plotHeight, 300u);
  EXPECT_EQ(p.logY, 1u);
  EXPECT_FLOAT_EQ(p.xMin, -1);
  EXPECT_FLOAT_EQ(p.xMax, 2);
  // The display and plot settings outlive the test, so they are put back for the next one.
  ResetDisplay();
}

}  // namespace
