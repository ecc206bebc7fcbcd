/*
 * Carries the user's settings between the live display state and named blocks of the settings
 * file. Display, plot and subtraction settings travel through one shared record, g_display_param:
 * CollectDisplayParam fills it from the live state, and ApplyDisplayParam checks its ranges and
 * hands it back. Storing collects first and then writes each block. Retrieving checks the
 * revision, reads the blocks and applies the record last. Fonts, kernels and look-up tables bypass
 * the record.
 */
#include "proc/interface/configuration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "display/board.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "proc/interface/background_dialog.h"
#include "proc/interface/settings_blocks.h"

namespace {

// The eight font records of the "Fonts" block; the ninth display font is
// the graphics library's current style and is not stored.
constexpr int kStoredFonts = 8;
// StoreConfigurationToDisk writes this many records straight from DisplayFonts, so a shorter array
// would be read past its end.
static_assert(kDisplayFontCount >= kStoredFonts);
// A stored font taller than 720 points is not taken (it keeps its record).
constexpr i32 kMaxFontTenths = 7200;

// The output look-up tables 0 to 6, each three planes of 256 u16.
constexpr int kStoredLuts = 7;
struct LutPlanes {
  u16 red[256];
  u16 green[256];
  u16 blue[256];
};
// The planes are stored as raw bytes, 3 * 256 * 2 = 1536; a change of layout would no longer match
// the blocks already on disk.
static_assert(sizeof(LutPlanes) == 1536);

DisplayParamRecord g_display_param = DefaultDisplayParam();

// Table 5 has the key "LUT5". The array reference keeps sizeof at 8, where a plain pointer would
// give the size of the pointer.
void LutKey(char (&key)[8], int n) { std::snprintf(key, sizeof key, "LUT%d", n); }

// The stored plot settings through the plot record's own rules (ranges in
// order, steps at least a hundredth of their range); the fonts stay.
void ApplyStoredPlotSettings(const DisplayParamRecord& r) {
  wint_PlotParamType plot;
  // Starts from the live settings, so that whatever is not assigned below keeps its value.
  GetSpecPlotSettings(&plot);
  plot.plotWidth = static_cast<u32>(r.plotWidth);
  plot.plotHeight = static_cast<u32>(r.plotHeight);
  plot.logX = static_cast<u32>(r.plotLogX);
  plot.logY = static_cast<u32>(r.plotLogY);
  plot.autoScale = static_cast<i16>(r.plot16);
  plot.grid1 = static_cast<i16>(r.plot18);
  plot.grid2 = static_cast<i16>(r.plot20);
  plot.axisPosition = static_cast<i16>(r.plot22);
  plot.xMin = r.plotXMin, plot.xMax = r.plotXMax, plot.xStep = r.plotXStep;
  plot.yMin = r.plotYMin, plot.yMax = r.plotYMax, plot.yStep = r.plotYStep;
  SetSpecPlotSettings(plot);
}

}  // namespace

DisplayParamRecord DefaultDisplayParam() {
  // The braces zero the whole record; fields not named below, such as plotLogX, plotLogY and
  // plot22, therefore default to 0.
  DisplayParamRecord r{};
  r.reserved0 = 1.0;
  r.reserved8 = 1.0;
  r.reserved16 = 2;
  r.reserved20 = 2;
  r.reserved24 = 5;
  r.reserved28 = 64;
  r.reserved32 = 20.0;
  r.reserved40 = 45.0;
  r.lightVerticalAngle = 45.0;
  r.lightAzimuth = 45.0;
  r.reserved88 = 1;
  r.reserved92 = 2;
  r.displayDivisor = 16;
  r.ambientIntensity = 64;
  r.diffuseIntensity = 128;
  r.diffuseIntensityReal = 128.0;
  r.displaySize = 512;
  r.annotationSwitch = 0;
  r.annotationVariant = 1;
  r.colourTableNo = 3;
  r.writtenAsOne = 1;
  r.displayMode = 0;
  r.scaleBarStyle = 4;
  r.displayFlag = 1;
  r.fullDisplayOption = 0;
  r.plotWidth = 512;
  r.plotHeight = 512;
  r.plot18 = 1;
  r.plot20 = 1;
  r.plot16 = 3;
  r.plotXMin = -3.0f;
  r.plotXMax = 3.0f;
  r.plotYMin = -10.0f;
  r.plotYMax = 10.0f;
  r.plotXStep = 0.1f;
  r.plotYStep = 0.1f;
  const wint_SubtBckgrndParamType subtract = DefaultSubtBckgrndParam();
  // The record holds the subtraction parameters as a plain block; the static_assert in
  // CollectDisplayParam ensures that the sizes agree.
  std::memcpy(r.subtractBackground, &subtract, sizeof subtract);
  return r;
}

// Hands out the record itself. A change made through it reaches the display only with
// ApplyDisplayParam, and the next CollectDisplayParam overwrites the fields that have a live
// source.
DisplayParamRecord& DisplayParam() { return g_display_param; }

// Refreshes only the fields that have a live source. The light angles, the intensities and the
// reserved fields keep what the record already holds.
void CollectDisplayParam() {
  DisplayParamRecord& r = g_display_param;
  r.colourTableNo = ColourTableNo;
  r.writtenAsOne = 1;
  r.displayFlag = GetDisplayFlag();
  // The settings of the host's display and plot dialogs as they stand.
  r.displaySize = GetDisplayMode();
  const i16 options = GetDisplayOptions();
  // The options pack the switch above a four-bit variant: 19 splits into switch 1 and variant 3,
  // and ApplyDisplayParam joins them again as (1 << 4) | 3.
  r.annotationSwitch = options >> 4;
  r.annotationVariant = options & 15;
  r.displayMode = static_cast<i32>(DisplayState.renderModeSetting);
  r.displayDivisor = DisplaySettings().displayDivisor;
  r.scaleBarStyle = DisplaySettings().scaleBarStyle;
  r.fullDisplayOption = DisplaySettings().fullDisplayOption;
  r.plotWidth = SpecPlot.plotWidth;
  r.plotHeight = SpecPlot.plotHeight;
  r.plotLogX = SpecPlot.logX;
  r.plotLogY = SpecPlot.logY;
  r.plot16 = SpecPlot.autoScale;
  r.plot18 = SpecPlot.grid1;
  r.plot20 = SpecPlot.grid2;
  r.plot22 = SpecPlot.axisPosition;
  r.plotXMin = SpecPlot.xMin;
  r.plotXMax = SpecPlot.xMax;
  r.plotYMin = SpecPlot.yMin;
  r.plotYMax = SpecPlot.yMax;
  r.plotXStep = SpecPlot.xStep;
  r.plotYStep = SpecPlot.yStep;
  static_assert(sizeof g_display_param.subtractBackground == sizeof(wint_SubtBckgrndParamType));
  std::memcpy(g_display_param.subtractBackground, &SubtBack.Param(),
              sizeof g_display_param.subtractBackground);
}

void ApplyDisplayParam() {
  DisplayParamRecord& r = g_display_param;
  const DisplayParamRecord defaults = DefaultDisplayParam();
  // The record may come straight from the file, so bad values are replaced by their defaults in
  // the record itself before anything is passed on.
  if (r.colourTableNo < 0 || r.colourTableNo >= kColourTables)
    r.colourTableNo = defaults.colourTableNo;
  if (r.displayDivisor <= 0) r.displayDivisor = defaults.displayDivisor;
  if (r.displaySize < 0 || r.displaySize > 512) r.displaySize = defaults.displaySize;
  if (r.displayMode < 0 || r.displayMode > 4) r.displayMode = defaults.displayMode;
  // The pair falls back together because it is packed into one number; a variant of 16 would spill
  // into the switch bit.
  if (r.annotationSwitch < 0 || r.annotationSwitch > 1 || r.annotationVariant < 0 ||
      r.annotationVariant > 15) {
    r.annotationSwitch = defaults.annotationSwitch;
    r.annotationVariant = defaults.annotationVariant;
  }
  ColourTableNo = r.colourTableNo;
  SetDisplayFlag(r.displayFlag);
  (void)SetDisplayMode(static_cast<i16>(r.displaySize));
  SetDisplayOptions(static_cast<i16>((r.annotationSwitch << 4) | r.annotationVariant));
  (void)SetRenderMode(static_cast<u32>(r.displayMode));
  (void)SetDisplayDivisor(r.displayDivisor);
  SetScaleBarStyle(r.scaleBarStyle);
  SetFullDisplayOption(r.fullDisplayOption);
  // The plot values are not checked above, since the plot record applies its own rules to them.
  ApplyStoredPlotSettings(r);
  // The subtraction takes its stored parameters through its own limits.
  wint_SubtBckgrndParamType subtract;
  std::memcpy(&subtract, r.subtractBackground, sizeof subtract);
  SubtBack.SetStoredParam(subtract);
}

void SetDefaultFontFace(DisplayFontType* font) {
  // Only the face name is replaced; height and the other font fields stay.
  if (font) strncpy0(font->logFont.lfFaceName, "MS Shell Dlg", sizeof font->logFont.lfFaceName);
}

void StoreConfigurationToDisk() {
  if (GetConfigurationSection()[0] == '\0') return;  // no user named: nowhere to store
  CollectDisplayParam();
  // Every key is tried; a failure has been reported, and the log says
  // whether the configuration was stored.
  bool stored = WriteSettingString(false, "Revision", "310");
  // The &= does not short-circuit, so the remaining writes still run after a failure and one
  // failure is enough to make the result false.
  stored &= WriteSettingString(false, "Sub-Revision", "18");
  stored &= WriteSettingStruct(false, "SPS Mapping Display", &DefaultCITSDisplayParam,
                               sizeof DefaultCITSDisplayParam);
  stored &= WriteSettingStruct(false, "Display Param", &g_display_param, sizeof g_display_param);
  stored &=
      WriteSettingStruct(false, "Fonts", DisplayFonts, kStoredFonts * sizeof(DisplayFontType));
  stored &= WriteSettingStruct(false, "Kernel 3x3", UserKernels.k3x3, sizeof UserKernels.k3x3);
  stored &= WriteSettingStruct(false, "Kernel 5x5", UserKernels.k5x5, sizeof UserKernels.k5x5);
  stored &= WriteSettingStruct(false, "Elastic Modulus", &ElasticModulusParam,
                               sizeof ElasticModulusParam);
  stored &= WriteSettingStruct(false, "Multi Spec Plot", &MultiSpecPlotSettings,
                               sizeof MultiSpecPlotSettings);
  LutPlanes lut;
  // All seven tables are written, although RetrieveConfigurationFromDisk takes back only 5 and 6.
  for (int n = 0; n < kStoredLuts; ++n) {
    CheckBoardStatus(GetOutputLUT(static_cast<i16>(n), lut.red, lut.green, lut.blue));
    char key[8];
    LutKey(key, n);
    stored &= WriteSettingStruct(false, key, &lut, sizeof lut);
  }
  TracePrintf("%s", stored ? "Store software configuration on disk\n"
                           : "Error on storing software configuration on disk\n");
}

void RetrieveConfigurationFromDisk() {
  // The record starts from the live settings rather than from what it last held.
  CollectDisplayParam();
  char revision[10];
  char sub_revision[10];
  // If either revision string is missing, the present settings are written out as the first
  // configuration and nothing is read. The sub-revision only has to exist; its value is not
  // compared.
  if (ReadSettingString(false, "Revision", revision, sizeof revision, "") < 0 ||
      ReadSettingString(false, "Sub-Revision", sub_revision, sizeof sub_revision, "") < 0) {
    StoreConfigurationToDisk();
    return;
  }
  // Another revision is reported and the live settings stay as they are.
  if (std::atoi(revision) != 310) {
    ReportError(err::kConfigurationRead);
    return;
  }

  CITSDisplayParamType montage;
  if (ReadSettingStruct(false, "SPS Mapping Display", &montage, sizeof montage))
    TakeStoredCITSDisplayParam(montage);
  // Read directly into the shared record; ApplyDisplayParam checks the ranges later.
  ReadSettingStruct(false, "Display Param", &g_display_param, sizeof g_display_param);
  DisplayFontType fonts[kStoredFonts];
  if (ReadSettingStruct(false, "Fonts", fonts, sizeof fonts)) {
    for (int i = 0; i < kStoredFonts; ++i) {
      // A font height may be negative, so its size is compared: -7200 is still taken, while 7201
      // leaves that font's record alone. Reading into a local array makes this choice possible for
      // each font.
      if (std::abs(fonts[i].logFont.lfHeight) <= kMaxFontTenths) DisplayFonts[i] = fonts[i];
    }
  }
  // Runs after the stored fonts are in, so a stored face name never survives.
  for (int i = 0; i < kStoredFonts; ++i) SetDefaultFontFace(&DisplayFonts[i]);
  // Any kernel byte is a valid weight.
  ReadSettingStruct(false, "Kernel 3x3", UserKernels.k3x3, sizeof UserKernels.k3x3);
  ReadSettingStruct(false, "Kernel 5x5", UserKernels.k5x5, sizeof UserKernels.k5x5);
  wint_ElasticModulusType modulus;
  if (ReadSettingStruct(false, "Elastic Modulus", &modulus, sizeof modulus))
    TakeStoredElasticModulusParam(modulus);
  ReadSettingStruct(false, "Multi Spec Plot", &MultiSpecPlotSettings, sizeof MultiSpecPlotSettings);

  // Only the user tables' output look-up tables come back from the file.
  for (int n : {5, 6}) {
    LutPlanes lut;
    // The table starts with what the board holds now, and goes back to the board only if the block
    // was read.
    CheckBoardStatus(GetOutputLUT(static_cast<i16>(n), lut.red, lut.green, lut.blue));
    char key[8];
    LutKey(key, n);
    // The board refuses (and reports) a table with a value above 255.
    if (ReadSettingStruct(false, key, &lut, sizeof lut))
      SetOutputLUT(static_cast<i16>(n), lut.red, lut.green, lut.blue);
  }

  ApplyDisplayParam();
  // Has to follow ApplyDisplayParam, which has just set the flag from the stored record; after a
  // retrieval the flag is therefore 0.
  SetDisplayFlag(0);
  // ColourTableNo was set by ApplyDisplayParam, and tables 5 and 6 are already loaded, so the
  // selection shows their stored colours.
  CheckBoardStatus(SelectOutputLUT(static_cast<i16>(ColourTableNo)));
  TracePrintf("%s", "Retrieve software configuration from disk\n");
}
