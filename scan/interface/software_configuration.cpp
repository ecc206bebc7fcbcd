/*
 * Saves the user's whole configuration to section 0 of the settings file and brings it back.
 * Storing first updates the shared records and then writes them key by key. Retrieving checks the
 * revision, reads the blocks into those records, and finally applies the controller state and the
 * colour table. Blocks that could upset the controller or display code are read into temporary
 * storage and checked or repaired before they replace live data. Without a buffer for the colour
 * tables, neither direction does anything more.
 */
#include "scan/interface/software_configuration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "base/strings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "platform/kolt_unit.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/stored_blocks.h"

using namespace vorlan::scan::settings;

namespace {

// This count sets the size of the "Fonts" block, so storing and reading must both use it.
constexpr int kStoredFonts = 8;
// Tables 0 to 6 are written; RetrieveSoftwareConfiguration loads just 5 and 6.
constexpr int kStoredLuts = 7;
constexpr u32 kMappingPoints = 128;

// Storing and reading both build their key here, so the names match: n = 5 gives "LUT5".
void LutKey(char* key, std::size_t size, int n) { std::snprintf(key, size, "LUT%d", n); }

// The work buffer of a colour table; null (and 0x8001) when there is none.
std::unique_ptr<ColourTableType> TakeLutBuffer() {
  std::unique_ptr<ColourTableType> buffer(new (std::nothrow) ColourTableType);
  if (!buffer) ReportError(err::kNotEnoughMemory);
  return buffer;
}

void CollectDisplayParam() {
  // The colour table number comes from live state; the other fields are set to fixed values each
  // time.
  ScanDisplayParam.colourTableNo = ColourTableNo;
  ScanDisplayParam.fullDisplayOption = 0;
  ScanDisplayParam.displayStyle = 2;
  ScanDisplayParam.textStyle[0] = 3;
  ScanDisplayParam.textStyle[1] = 3;
}

void ApplyDisplayParam() {
  // A stored number outside 0 to kColourTables - 1 is dropped and the record takes the number in
  // use, so the two agree afterwards.
  if (ScanDisplayParam.colourTableNo >= 0 && ScanDisplayParam.colourTableNo < kColourTables)
    ColourTableNo = ScanDisplayParam.colourTableNo;
  else
    ScanDisplayParam.colourTableNo = ColourTableNo;
}

void ReadFonts() {
  DisplayFontType fonts[kStoredFonts];
  if (LoadSettingStruct(0, "Fonts", fonts, sizeof fonts)) {
    for (int i = 0; i < kStoredFonts; ++i) {
      // The stored face name may lack its terminator, so the last character is forced to zero
      // before the font is used.
      fonts[i].logFont.lfFaceName[sizeof fonts[i].logFont.lfFaceName - 1] = '\0';
      DisplayFonts[i] = fonts[i];
    }
    return;
  }
  // With no stored fonts just the face names are set; the other font fields keep their values.
  for (int i = 0; i < kStoredFonts; ++i)
    strncpy0(DisplayFonts[i].logFont.lfFaceName, "MS Shell Dlg",
             sizeof DisplayFonts[i].logFont.lfFaceName);
}

// A stored controller state is taken only when its channel count and clock
// index are ones the controller code can index with.
bool Plausible(const SPMCondition& c) {
  // The channel count may equal kChannels because it is a count, while the clock index must stay
  // below kEntries.
  return c.adc.nChannels >= 0 && c.adc.nChannels <= CADCChannel::kChannels &&
         c.clockIndex < static_cast<u32>(CClockTable::kEntries);
}

void ReadControllerStates() {
  // One allocation serves both reads: element 0 takes the current state and the rest take the
  // saved sets.
  std::vector<SPMCondition> stored(1 + kSavedSPMConditions);
  if (LoadSettingStruct(0, "STM Parameters", stored.data(), sizeof(SPMCondition))) {
    // A refused state leaves qvSTM as it was before the read.
    if (Plausible(stored[0]))
      std::memcpy(static_cast<void*>(&qvSTM), stored.data(), sizeof qvSTM);
    else
      ReportError(err::kConfigurationRead);
  }
  SPMCondition* sets = stored.data() + 1;
  if (LoadSettingStruct(0, "STM Parameters1", sets, sizeof SavedSPMConditions)) {
    // One implausible set rejects the whole block, so stored and live sets are not mixed.
    bool plausible = true;
    for (int i = 0; i < kSavedSPMConditions; ++i) plausible = plausible && Plausible(sets[i]);
    if (plausible)
      std::memcpy(static_cast<void*>(SavedSPMConditions), sets, sizeof SavedSPMConditions);
    else
      ReportError(err::kConfigurationRead);
  }
}

// The LMC record is taken only when both of its clock tables are usable.
void ReadLMCParameters() {
  std::unique_ptr<wint_LMCantileverType> stored(new (std::nothrow) wint_LMCantileverType);
  // Without memory the record is skipped quietly and the LMC parameters in use stay.
  if (!stored) return;
  if (!LoadSettingStruct(0, "LMC Parameters", stored.get(), sizeof *stored)) return;
  if (stored->lmcClock.IsValid() && stored->topoClock.IsValid())
    std::memcpy(static_cast<void*>(&LMCantileverParam), stored.get(), sizeof LMCantileverParam);
  else
    ReportError(err::kConfigurationRead);
}

// Curve sources the instrument does not offer are stored as topography (1).
void LimitCurveSources() {
  // Sources are bits. With a mask of 13 (1 + 4 + 8), source 4 is kept, while source 2 shares no
  // bit with the mask and becomes 1.
  const u32 selectable = GetFeatureMask();
  for (u32* source : {&sts_param.iv.dataSource, &sts_param.sv.dataSource, &sts_param.is.dataSource})
    if ((*source & selectable) == 0) *source = 1;
}

void ReadSpectroscopy() {
  // The block is read as raw bytes and handed to LoadSPSParamBlock, not loaded straight over
  // sts_param.
  std::vector<u8> bytes(sizeof(CSPSParamBlock));
  if (LoadSettingStruct(0, "SPS Parameters", bytes.data(), static_cast<u32>(bytes.size())))
    LoadSPSParamBlock(sts_param, bytes.data(), bytes.size());
  // Set whether or not the read succeeded, so a stored number of mapping points has no effect.
  sts_param.mappingPoints = kMappingPoints;
}

}  // namespace

void StoreSoftwareConfiguration() {
  const std::unique_ptr<ColourTableType> lut = TakeLutBuffer();
  if (!lut) return;
  // These three steps come before the first save because the saves write the shared records as
  // they stand.
  CollectDisplayParam();
  CaptureSPMCondition();
  LimitCurveSources();

  // Every key is tried; a failure has been reported, and the log says
  // whether the configuration was stored.
  bool stored = SaveSettingString(0, "Revision", kRevision);
  // The &= evaluates its right side each time; an && would skip the remaining keys after the first
  // failure.
  stored &= SaveSettingString(0, "Sub-Revision", kSubRevision);
  stored &= SaveSettingStruct(0, "STM Parameters", &qvSTM, sizeof qvSTM);
  stored &= SaveSettingStruct(0, "STM Parameters1", SavedSPMConditions, sizeof SavedSPMConditions);
  stored &= SaveSettingStruct(0, "SPS Parameters", &sts_param, sizeof sts_param);
  stored &= SaveSettingStruct(0, "Oscilloscope", &OscilParam, sizeof OscilParam);
  stored &= SaveSettingStruct(0, "Prescan Settings", &PreScanSettings, sizeof PreScanSettings);
  stored &= SaveSettingStruct(0, "SPS Mapping Display", &CITSDisplayParam, sizeof CITSDisplayParam);
  stored &= SaveSettingStruct(0, "Display Param", &ScanDisplayParam, sizeof ScanDisplayParam);
  stored &= SaveSettingStruct(0, "Fonts", DisplayFonts, kStoredFonts * sizeof(DisplayFontType));
  stored &= SaveSettingStruct(0, "LMC Parameters", &LMCantileverParam, sizeof LMCantileverParam);
  for (int n = 0; n < kStoredLuts; ++n) {
    // One buffer serves all the tables and is refilled from the board before each save.
    CheckBoardStatus(GetOutputLUT(static_cast<i16>(n), lut->red, lut->green, lut->blue));
    char key[16];
    LutKey(key, sizeof key, n);
    stored &= SaveSettingStruct(0, key, lut.get(), sizeof *lut);
  }
  TracePrintf("%s", stored ? "Store software configuration on disk\n"
                           : "Error on storing software configuration on disk\n");
}

void RetrieveSoftwareConfiguration() {
  const std::unique_ptr<ColourTableType> lut = TakeLutBuffer();
  if (!lut) return;
  // The records are brought up to date before any read, so the fallback to storing, or a block
  // that fails to load, works from the settings in use.
  CollectDisplayParam();
  CaptureSPMCondition();

  char revision[16];
  char sub_revision[16];
  if (LoadSettingString(0, "Revision", revision, sizeof revision, "") < 0 ||
      LoadSettingString(0, "Sub-Revision", sub_revision, sizeof sub_revision, "") < 0) {
    StoreSoftwareConfiguration();
    return;
  }
  // A text without leading digits converts to 0 and so counts as too old as well.
  if (std::atoi(revision) < kRevisionNumber) {
    ReportError(err::kConfigurationRead);
    StoreSoftwareConfiguration();
    return;
  }

  ReadControllerStates();
  ReadSpectroscopy();
  LoadSettingStruct(0, "Oscilloscope", &OscilParam, sizeof OscilParam);
  LoadSettingStruct(0, "SPS Mapping Display", &CITSDisplayParam, sizeof CITSDisplayParam);
  LoadSettingStruct(0, "Display Param", &ScanDisplayParam, sizeof ScanDisplayParam);
  ReadFonts();

  // Only the user tables' output look-up tables come back from the file.
  for (int n : {5, 6}) {
    // The buffer first takes the table in use, so a failed load writes that same table back.
    CheckBoardStatus(GetOutputLUT(static_cast<i16>(n), lut->red, lut->green, lut->blue));
    char key[16];
    LutKey(key, sizeof key, n);
    LoadSettingStruct(0, key, lut.get(), sizeof *lut);
    CheckBoardStatus(SetOutputLUT(static_cast<i16>(n), lut->red, lut->green, lut->blue));
  }

  PreScanSettingsBlock prescan;
  // The local copy keeps the live settings intact when the load fails.
  if (LoadSettingStruct(0, "Prescan Settings", &prescan, sizeof prescan)) PreScanSettings = prescan;
  ReadLMCParameters();
  LoadSettingStruct(0, "OSC AmpV Slider Range", &KOLTParam.oscAmpVSliderRange,
                    sizeof KOLTParam.oscAmpVSliderRange);

  // The reads above filled qvSTM; from here its values go to the controller, with the scan range
  // updated before the scan size is set.
  stm_updateScanRange();
  stm_setfinexy(0.0, 0.0);
  stm_setScanSize(qvSTM.scanSize);
  ApplySPMCondition(&qvSTM);

  // Must run before SelectOutputLUT, since it settles which colour table number is valid.
  ApplyDisplayParam();
  CheckBoardStatus(SelectOutputLUT(static_cast<i16>(ColourTableNo)));
  TracePrintf("%s", "Retrieve software configuration from disk\n");
  // Captured again after the values were applied, so the record follows the state they led to.
  CaptureSPMCondition();
}
