// The host's display, plot and colour records through the exports both
// libraries offer, with each library's answer where they differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/exports_ready.h"
#include "base/flavour.h"
#include "display/colour_param.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "display_test_support.h"
#include "image_display_support.h"
#include "vorlan/colour_records.h"
#include "vorlan/display_param.h"
#include "vorlan/plot_param.h"

namespace {

using vorlan::flavour::kDisplayRecordDrivesImageDisplay;

class DisplayParam : public DisplayTest {
 protected:
  // The host calls the plot record's exports once the library has started.
  void SetUp() override {
    DisplayTest::SetUp();
    SetExportsReady(true);
  }
  void TearDown() override {
    SetExportsReady(false);
    DisplayTest::TearDown();
  }

  // A record as the host's dialog sends it: overlay on, a 12-point first
  // font, the scale bar without its vertical bar.
  static wint_DisplayParamType Dialog() {
    wint_DisplayParamType r{};
    r.displaySize = 256;
    r.textOverlay = 1;
    r.displayMode = 2;
    r.hostValue = 7;
    r.shadingDivisor = 32;
    r.factor = 3.5f;
    r.scaleLabelStyle = 1;
    std::strcpy(r.overlayTexts[0], "first");
    for (int i = 0; i < 3; ++i) {
      LogFontRecord font{};
      font.lfHeight = 12 + i;
      font.lfWeight = 700;
      std::strcpy(font.lfFaceName, "Arial");
      std::memcpy(r.fonts[i], &font, sizeof font);
      r.fontValues[i] = 0x102030u + i;
    }
    r.fullDisplay = 1;
    return r;
  }
  static i32 Height(const wint_DisplayParamType& r, int i) {
    LogFontRecord font;
    std::memcpy(&font, r.fonts[i], sizeof font);
    return font.lfHeight;
  }
};

// What the dialog sets comes back from the get: fonts in points (kept in
// sixths), their colours, the overlay and the scale-bar style in both
// libraries, and each library's own answers for the rest.
TEST_F(DisplayParam, SetThenGetGivesTheDialogItsValues) {
  const wint_DisplayParamType sent = Dialog();
  dl_SetDisplayParam(&sent);
  EXPECT_EQ(DisplayFonts[4].logFont.lfHeight, 72);
  EXPECT_EQ(DisplayFonts[6].textColour, 0x102032u);
  EXPECT_EQ(GetDisplayOptions(), 16);
  EXPECT_EQ(DisplaySettings().scaleBarStyle, 1);

  wint_DisplayParamType back;
  std::memset(&back, 0xAB, sizeof back);
  dl_GetDisplayParam(&back);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Height(back, i), 12 + i);
    EXPECT_EQ(back.fontValues[i], 0x102030u + i);
  }
  EXPECT_EQ(back.textOverlay, 1u);
  EXPECT_EQ(back.scaleLabelStyle, 1u);
  EXPECT_EQ(back.answered389, 1);
  EXPECT_EQ(back.displaySize, 256u);
  if constexpr (kDisplayRecordDrivesImageDisplay) {
    EXPECT_EQ(GetDisplayMode(), 256);
    EXPECT_EQ(DisplayState.renderModeSetting, 2u);
    EXPECT_EQ(DisplaySettings().displayDivisor, 32);
    EXPECT_EQ(DisplaySettings().fullDisplayOption, 1);
    EXPECT_EQ(back.displayMode, 2u);
    EXPECT_EQ(back.hostValue, 7u);
    EXPECT_EQ(back.shadingDivisor, 32);
    EXPECT_FLOAT_EQ(back.factor, 3.5f);
    EXPECT_STREQ(back.overlayTexts[0], "first");
    EXPECT_EQ(back.fullDisplay, 1u);
    EXPECT_EQ(back.displayFlag, 0u);
    EXPECT_EQ(back.answered20, 2u);
    EXPECT_EQ(back.answered34, 2u);
    EXPECT_EQ(back.answered193, 2u);
  } else {
    // scanlib keeps the size as a value; its scan display sizes itself.
    EXPECT_EQ(GetDisplayMode(), int(vorlan::flavour::kFixedDisplaySize));
    EXPECT_EQ(back.displayMode, 0u);
    EXPECT_EQ(back.hostValue, 1u);
    EXPECT_FLOAT_EQ(back.factor, 5.0f);
    EXPECT_EQ(back.fullDisplay, 0u);
    EXPECT_EQ(back.answered20, 0xABABABABu) << "fields scanlib does not answer stay the host's";
  }
  EXPECT_TRUE(Errors().empty());
}

// Values that would select, size or divide out of range are reported and
// leave the settings as they were; the factor is held to 1 .. 10.
TEST_F(DisplayParam, OutOfRangeValuesAreReportedAndNotTaken) {
  wint_DisplayParamType r = Dialog();
  dl_SetDisplayParam(&r);
  r.textOverlay = 5;
  r.displayMode = 7;
  r.displaySize = 600;
  r.shadingDivisor = 0;
  r.factor = 0.5f;
  std::memset(r.overlayTexts[1], 'x', sizeof r.overlayTexts[1]);  // no end
  dl_SetDisplayParam(&r);
  EXPECT_EQ(GetDisplayOptions(), 16) << "the overlay stays as it was";
  wint_DisplayParamType back{};
  dl_GetDisplayParam(&back);
  if constexpr (kDisplayRecordDrivesImageDisplay) {
    EXPECT_EQ(WithoutPrefix(Errors()),
              (std::vector<std::string>{"dl_SetDisplayParam DispSize=600", "SetDisplayDivisor 0",
                                        "wint_TextOverlay", "dl_SetDisplayParam DispMode=7"}));
    EXPECT_EQ(back.displaySize, 256u);
    EXPECT_EQ(back.displayMode, 0u);
    EXPECT_EQ(back.shadingDivisor, 32);
    EXPECT_FLOAT_EQ(back.factor, 1.0f);
    EXPECT_EQ(std::string(back.overlayTexts[1]), std::string(30, 'x'));
    for (const f32 factor : {12.0f, std::numeric_limits<f32>::quiet_NaN()}) {
      r.factor = factor;
      dl_SetDisplayParam(&r);
      dl_GetDisplayParam(&back);
      EXPECT_FLOAT_EQ(back.factor, std::isnan(factor) ? 1.0f : 10.0f);
    }
  } else {
    EXPECT_EQ(WithoutPrefix(Errors()), (std::vector<std::string>{"wint_TextOverlay"}));
    EXPECT_EQ(back.displaySize, 600u) << "kept as the host's value";
  }
}

// The plot record in either library: ranges given backwards are put in
// order and a tick step raised to a hundredth of its range.
TEST_F(DisplayParam, PlotRecordOrdersRangesAndRaisesSteps) {
  wint_PlotParamType r{};
  dl_GetPlotParam(&r);
  r.xMin = 10, r.xMax = 0, r.xStep = 0.01f;
  r.yMin = 5, r.yMax = 1, r.yStep = 0;
  dl_SetPlotParam(&r);
  wint_PlotParamType back{};
  dl_GetPlotParam(&back);
  EXPECT_FLOAT_EQ(back.xMin, 0);
  EXPECT_FLOAT_EQ(back.xMax, 10);
  EXPECT_FLOAT_EQ(back.xStep, 0.1f);
  EXPECT_FLOAT_EQ(back.yMin, 1);
  EXPECT_FLOAT_EQ(back.yStep, 0.04f);

  // A range that is not a number never reaches the axis drawing.
  r.xMax = std::numeric_limits<f32>::quiet_NaN();
  r.logX = 1;
  dl_SetPlotParam(&r);
  dl_GetPlotParam(&back);
  EXPECT_FLOAT_EQ(back.xMax, 10);
  EXPECT_EQ(back.logX, 1u) << "the rest of the record is taken";
  EXPECT_EQ(WithoutPrefix(Errors()), (std::vector<std::string>{"SetSpecPlotSettings range"}));
}

// The colour record selects its table and makes entry 34 the chosen
// overlay entry's colour.
TEST_F(DisplayParam, ColourRecordSelectsTableAndOverlayColour) {
  const i16 overlayEntry = 21;
  const wint_ColourParamType r{5, 3, 0, 2, 2};
  ApplyColourParam(r, overlayEntry);
  EXPECT_EQ(ColourTableNo, 5);
  EXPECT_EQ(GetSelectedOutputLUT(), 5);
  u16 r1, g1, b1, r2, g2, b2;
  ASSERT_EQ(GetOutputLUTEntry(5, overlayEntry, &r1, &g1, &b1), 0);
  ASSERT_EQ(GetOutputLUTEntry(5, kOverlayColourEntry, &r2, &g2, &b2), 0);
  EXPECT_EQ(std::tie(r1, g1, b1), std::tie(r2, g2, b2));
  EXPECT_EQ(ColourParam().overlayColour, 3);
}

}  // namespace
