// The user section's parameter blocks as a whole: a new user file written
// with every block at its size, revisions, fonts, colour tables and a file
// written by one run read by the next.
#include <cstring>
#include <memory>
#include <vector>

#include "controller_settings_support.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "platform/profile.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/settings_exports.h"
#include "scan/interface/software_configuration.h"

namespace profile = vorlan::platform::profile;

namespace {

// The tests store the global parameter blocks, change the memory or the file, and retrieve them
// again to see which side wins. StoreSoftwareConfiguration writes the blocks to the Admin section,
// and RetrieveSoftwareConfiguration reads them back or, when the file is missing or too old,
// writes it from the values in memory. Blocks with a wrong size or values out of range are not
// taken. Because the blocks are globals, a test first gives them values that differ from the file,
// so that a match can only come from reading.
const std::string kFile = "C:\\Vorlan\\INIT\\VorlanScan700-Admin.ini";
constexpr const char* kSection = "Configuration-Admin";

// The login must follow the base setup, since it selects the file and section that kFile and
// kSection name.
class SoftwareConfiguration : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    dl_UserID("Admin");
  }
  // Turns the stored text back into a block size: two hex digits a byte, less the one check byte.
  // A 784-byte block is stored as 1570 characters. A missing key gives 0.
  static std::size_t BlockBytes(const char* key) {
    const auto text = profile::ReadString(kFile, kSection, key);
    return text ? text->size() / 2 - 1 : 0;
  }
  std::size_t ErrorsWith(const std::string& text) const {
    return LinesWith(ReadFile("VorlanScan700.log"), "ERROR : " + text).size();
  }
};

TEST_F(SoftwareConfiguration, MissingFileIsWrittenWithEveryBlockInOrder) {
  RetrieveSoftwareConfiguration();
  // Some sizes follow from others: "STM Parameters1" is seven sets of 784 bytes, "Fonts" is eight
  // records of 68, and a LUT is three colours of 256 two-byte entries.
  const std::vector<std::pair<std::string, std::size_t>> blocks = {{"STM Parameters", 784},
                                                                   {"STM Parameters1", 5488},
                                                                   {"SPS Parameters", 17769},
                                                                   {"Oscilloscope", 94},
                                                                   {"Prescan Settings", 72},
                                                                   {"SPS Mapping Display", 250},
                                                                   {"Display Param", 216},
                                                                   {"Fonts", 544},
                                                                   {"LMC Parameters", 7099},
                                                                   {"LUT0", 1536},
                                                                   {"LUT1", 1536},
                                                                   {"LUT2", 1536},
                                                                   {"LUT3", 1536},
                                                                   {"LUT4", 1536},
                                                                   {"LUT5", 1536},
                                                                   {"LUT6", 1536}};
  std::vector<std::string> expected_keys = {"Revision", "Sub-Revision"};
  for (const auto& [key, size] : blocks) {
    EXPECT_EQ(BlockBytes(key.c_str()), size) << key;
    expected_keys.push_back(key);
  }
  // The keys are compared in file order, so a block written earlier or later than listed fails
  // here too.
  EXPECT_EQ(profile::KeyNames(kFile, kSection), expected_keys);
  EXPECT_EQ(*profile::ReadString(kFile, kSection, "Revision"), "700");
  EXPECT_EQ(*profile::ReadString(kFile, kSection, "Sub-Revision"), "42");
}

TEST_F(SoftwareConfiguration, WrittenByOneRunReadByTheNext) {
  SavedSPMConditions[3].bias = 1.25;
  OscilParam.timeBaseIndex = 17;
  PreScanSettings.clockIndex[8] = 5;
  CITSDisplayParam.Count = 9;
  sts_param.iv.nPoints = 333;
  sts_param.mappingPoints = 7;
  std::strcpy(DisplayFonts[7].logFont.lfFaceName, "Courier");
  LMCantileverParam.imageSize = 256;
  StoreSoftwareConfiguration();
  const f32 range = 3.5f;
  // This key is saved on its own, outside the stored blocks, and is read back into KOLTParam.
  SaveSettingStruct(0, "OSC AmpV Slider Range", &range, sizeof range);

  // Overwrites what was stored, so the values checked below must come from the file.
  SavedSPMConditions[3].bias = 0;
  OscilParam = {};
  PreScanSettings = {};
  CITSDisplayParam = {};
  sts_param.iv.nPoints = 1;
  LMCantileverParam.imageSize = 64;
  std::strcpy(DisplayFonts[7].logFont.lfFaceName, "Other");
  RetrieveSoftwareConfiguration();
  EXPECT_EQ(SavedSPMConditions[3].bias, 1.25);
  EXPECT_EQ(OscilParam.timeBaseIndex, 17);
  EXPECT_EQ(PreScanSettings.clockIndex[8], 5u);
  EXPECT_EQ(CITSDisplayParam.Count, 9);
  EXPECT_EQ(sts_param.iv.nPoints, 333u);
  EXPECT_EQ(sts_param.mappingPoints, 128u) << "the mapping point count is always reset";
  EXPECT_STREQ(DisplayFonts[7].logFont.lfFaceName, "Courier");
  EXPECT_EQ(KOLTParam.oscAmpVSliderRange, 3.5f);
  EXPECT_EQ(LMCantileverParam.imageSize, 256);
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 0u);
}

TEST_F(SoftwareConfiguration, UnselectableCurveSourcesAreStoredAsTopography) {
  // The iv, sv and is sources are checked when stored: 0x80000000 and 0 cannot be selected and
  // become 1, while 4 is kept.
  sts_param.iv.dataSource = 0x80000000u;
  sts_param.sv.dataSource = 0;
  sts_param.is.dataSource = 4;            // selectable on every instrument
  sts_param.fc.dataSource = 0x80000000u;  // not one of the three
  StoreSoftwareConfiguration();
  auto stored = std::make_unique<CSPSParamBlock>();
  // Reads the stored block directly, so the check sees what was written and not what a later
  // retrieve makes of it.
  ASSERT_TRUE(LoadSettingStruct(0, "SPS Parameters", stored.get(), sizeof *stored));
  EXPECT_EQ(stored->iv.dataSource, 1u);
  EXPECT_EQ(stored->sv.dataSource, 1u);
  EXPECT_EQ(stored->is.dataSource, 4u);
  EXPECT_EQ(stored->fc.dataSource, 0x80000000u);
}

TEST_F(SoftwareConfiguration, RevisionsAboveAreReadBelowAreReplaced) {
  const struct {
    const char* revision;
    bool read;
  } cases[] = {{"800", true}, {"700", true}, {"650", false}};
  for (const auto& c : cases) {
    OscilParam.timeBaseIndex = 3;
    StoreSoftwareConfiguration();
    profile::WriteString(kFile, kSection, "Revision", c.revision);
    // The file holds 3 and the memory 4, so the value after the retrieve tells whether the file
    // was read. For 650 it stays 4 and the file is written anew as 700.
    OscilParam.timeBaseIndex = 4;
    RetrieveSoftwareConfiguration();
    EXPECT_EQ(OscilParam.timeBaseIndex, c.read ? 3 : 4) << c.revision;
    EXPECT_EQ(*profile::ReadString(kFile, kSection, "Revision"), c.read ? c.revision : "700");
  }
  // Only the 650 case logs an error.
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 1u);
}

TEST_F(SoftwareConfiguration, FontsOfAnotherSizeGiveTheDefaultFace) {
  StoreSoftwareConfiguration();
  // Four bytes short of the 544 the fonts need, so the whole block is rejected.
  const std::vector<u8> short_fonts(540, 0x41);
  SaveSettingStruct(0, "Fonts", short_fonts.data(), static_cast<u32>(short_fonts.size()));
  // A face other than the default, so that a retrieve which left the fonts untouched would fail.
  for (int i = 0; i < 8; ++i) std::strcpy(DisplayFonts[i].logFont.lfFaceName, "Arial");
  RetrieveSoftwareConfiguration();
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(DisplayFonts[i].logFont.lfFaceName, "MS Shell Dlg") << i;

  // A stored face name without its terminator is cut inside its field.
  DisplayFontType fonts[8];
  std::memcpy(fonts, DisplayFonts, sizeof fonts);
  std::memset(fonts[2].logFont.lfFaceName, 'x', sizeof fonts[2].logFont.lfFaceName);
  SaveSettingStruct(0, "Fonts", fonts, sizeof fonts);
  RetrieveSoftwareConfiguration();
  // The face name field has 32 bytes, and the last one is kept for the terminator.
  EXPECT_EQ(std::strlen(DisplayFonts[2].logFont.lfFaceName), 31u);
}

TEST_F(SoftwareConfiguration, OnlyTheUserColourTablesAreReadBack) {
  StoreSoftwareConfiguration();
  ColourTableType table;
  // Both stored tables get the same change: 5 must bring it back, while 0 must keep its values in
  // memory.
  for (int n : {0, 5}) {
    ASSERT_TRUE(LoadSettingStruct(0, ("LUT" + std::to_string(n)).c_str(), &table, sizeof table));
    table.red[100] = 77;
    SaveSettingStruct(0, ("LUT" + std::to_string(n)).c_str(), &table, sizeof table);
  }
  // Taken before the retrieve, as the reference for table 0.
  u16 before0[256], g[256], b[256];
  GetOutputLUT(0, before0, g, b);
  RetrieveSoftwareConfiguration();
  u16 red[256];
  GetOutputLUT(5, red, g, b);
  EXPECT_EQ(red[100], 77);
  GetOutputLUT(0, red, g, b);
  EXPECT_EQ(red[100], before0[100]);
}

TEST_F(SoftwareConfiguration, StoredRecordsTheCodeCannotIndexAreNotTaken) {
  StoreSoftwareConfiguration();
  SPMCondition stored = qvSTM;
  // The channel count is beyond CADCChannel::kChannels, and the bias of 7.5 marks whether any of
  // the record was taken.
  stored.adc.nChannels = 1000;
  stored.bias = 7.5;
  SaveSettingStruct(0, "STM Parameters", &stored, sizeof stored);
  SPMCondition sets[kSavedSPMConditions];
  std::memcpy(static_cast<void*>(sets), SavedSPMConditions, sizeof sets);
  // The bad index is in the last set and the marker in the first: one bad set must reject all
  // seven.
  sets[6].clockIndex = 64;
  sets[0].bias = 7.5;
  SaveSettingStruct(0, "STM Parameters1", sets, sizeof sets);
  auto lmc = std::make_unique<wint_LMCantileverType>(LMCantileverParam);
  lmc->topoClock.nCurrent = 64;
  // An image size of 1 is the marker for this block; the clock index of 64 is what makes it
  // unusable.
  lmc->imageSize = 1;
  SaveSettingStruct(0, "LMC Parameters", lmc.get(), sizeof *lmc);

  RetrieveSoftwareConfiguration();
  // One error for each of the three rejected blocks.
  EXPECT_EQ(ErrorsWith("Error on reading configuration file"), 3u);
  EXPECT_NE(LMCantileverParam.imageSize, 1);
  EXPECT_LE(ADCChannels.nChannels, CADCChannel::kChannels);
  EXPECT_NE(qvSTM.bias, 7.5);
  EXPECT_NE(SavedSPMConditions[0].bias, 7.5);
}

}  // namespace
