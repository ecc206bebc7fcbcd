/*
 * Plots spectra and checks the outcome in the recorded draw items, in the chart context from
 * GraphCurrent() and in the calls noted by the host. Spectra are built by Spectrum() and stay
 * owned by the fixture; they go through ShowSpectrum or PlotSpecXY, while two tests call
 * DrawSpecAxes alone. The global SpecPlot settings steer the plot, so tests set fields they rely
 * on beforehand, and some check that the host's values are back afterwards. The last test replays
 * the recorded items onto a pixel surface and counts colours there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/flavour.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/physical_values.h"
#include "chart_test_support.h"
#include "display/display_settings.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"

namespace {

class SpectrumPlot : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    ResetConversionCalibration();
    InitialiseDisplayFonts();
  }
  // The unique_ptrs free the headers, but specData is a raw buffer and has to go to FreeSpecMem
  // while items_ still holds its header. The display is reset before the samples go, and the base
  // fixture is torn down last.
  void TearDown() override {
    ResetDisplay();
    for (auto& item : items_) FreeSpecMem(item->specData);
    ChartFixture::TearDown();
  }

  // A bias curve of linear current with the given X and Y values.
  ImageHeaderType* Spectrum(const std::vector<f32>& x, const std::vector<f32>& y,
                            u32 kind = kKindCurve) {
    auto item = std::make_unique<ImageHeaderType>();
    item->kind = kind;
    item->mode = 12;
    item->source = 2;
    item->scanParamsValid = 1;
    // The point count is taken from x alone, so y must have the same length, and nx is 16 bits
    // wide, which limits a spectrum to 32767 points.
    item->nx = i16(x.size());
    item->ny = 1;
    item->specData = AllocateSpecMem(long(x.size()));
    // Y values come first and X values follow from index nx: x {1, 2} with y {5, 9} is stored as
    // 5, 9, 1, 2.
    std::copy(y.begin(), y.end(), item->specData);
    std::copy(x.begin(), x.end(), item->specData + x.size());
    items_.push_back(std::move(item));
    // The pointer stays valid when items_ grows, because only the unique_ptrs move and not the
    // headers they own.
    return items_.back().get();
  }

  // rfind with position 0 can match only at the start of the string, so this counts the host calls
  // that begin with "update".
  int Updates() const {
    return int(std::count_if(Host().calls.begin(), Host().calls.end(),
                             [](const std::string& c) { return c.rfind("update", 0) == 0; }));
  }
  // Compares whole strings, so looking for "1" is not satisfied by "0.1".
  bool HasText(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  std::vector<std::unique_ptr<ImageHeaderType>> items_;
};

TEST_F(SpectrumPlot, ShowsACurveWithAxesAndTitles) {
  SpecPlot.grid1 = SpecPlot.grid2 = 0;
  ImageHeaderType* item = Spectrum({-1, 0, 1, 2}, {-2, 0.5f, 1, 3});
  // Set beforehand so that the zero expected below proves that showing a spectrum clears it.
  DisplayState.imageShown = 1;
  SetDisplayOptions(5);
  ShowSpectrum(item);
  EXPECT_EQ(GetDisplayOptions(), 5);
  // The option number and the stored style differ: 5 reads back as 5 but leaves 4 here.
  EXPECT_EQ(DisplaySettings().scaleBarStyle, 4);
  EXPECT_TRUE(HasText("Bias Voltage [V]"));
  EXPECT_TRUE(HasText("Linear Current[nA]"));
  EXPECT_TRUE(HasText("2.0"));
  EXPECT_TRUE(HasText("-1.00"));
  // Three curve segments in colour 26, after the axes in colour 23.
  int curve = 0, axes = 0;
  for (const DrawItem* line : ItemsOf(kItemLine)) {
    curve += line->colour == ColourTableRgb(26);
    axes += line->colour == ColourTableRgb(23);
  }
  EXPECT_EQ(curve, 3);
  EXPECT_GT(axes, 2);
  EXPECT_EQ(Updates(), 2);  // the axes and the curve each refresh their area
  EXPECT_EQ(DisplayState.imageShown, 0);
  // Begin and end of frame drawing must balance, since a count left above zero would hold back the
  // refresh of later plots.
  EXPECT_EQ(FrameDrawingCount.Value(), 0);
  EXPECT_TRUE(Errors().empty());

  // The graph spans the 512 x 512 plot area; autoscaled ranges cover the data.
  const ChartContext& c = GraphCurrent();
  EXPECT_EQ(GraphCurrentNumber(), 1);
  EXPECT_EQ(c.graphArea.right, 511);
  // data holds x minimum, y minimum, x maximum and y maximum, in that order.
  EXPECT_LE(c.data[0], -1.0f);
  EXPECT_GE(c.data[3], 3.0f);
}

TEST_F(SpectrumPlot, RefusesWhatIsNoSpectrum) {
  ImageHeaderType* item = Spectrum({1, 2}, {1, 2}, kKindImage);
  ShowSpectrum(item);
  EXPECT_TRUE(Items().empty());
  ASSERT_EQ(Errors().size(), 1u);
}

TEST_F(SpectrumPlot, LogarithmicAxisScalesByDecades) {
  f32 x[3] = {1, 2, 3}, y[3] = {0.002f, 0.05f, 0.5f};
  SpecPlot.autoScale = 0;
  PlotSpecXY(Spectrum({1, 2, 3}, {0.002f, 0.05f, 0.5f}), x, y, 3, 0, 1, 0, 0, 26, "X", "Y", 0);
  // PlotSpecXY scales the caller's array in place. The smallest value, 0.002, lies in the decade
  // that starts at 0.001, so the unit is 1 / 0.001 = 1000 and 0.002 becomes 2, 0.5 becomes 500.
  EXPECT_FLOAT_EQ(y[0], 2.0f);
  EXPECT_FLOAT_EQ(y[2], 500.0f);
  EXPECT_FLOAT_EQ(gr_GetLogUnitY(), 1000.0f);
  EXPECT_FLOAT_EQ(gr_GetLogUnitX(), 1.0f);
  // The axis runs over whole decades 1 .. 1000 and reads in true values.
  const ChartContext& c = GraphCurrent();
  EXPECT_FLOAT_EQ(c.data[1], 1.0f);
  EXPECT_NEAR(c.data[3], 1000.0f, 0.01f);
  for (const char* label : {"0.001", "0.01", "0.1", "1"}) EXPECT_TRUE(HasText(label)) << label;
  // Screen positions read as true values where the library keeps the
  // logarithmic transform.
  if constexpr (vorlan::flavour::kReadsLogAxesInTrueValues) {
    EXPECT_NEAR(ScreenToWorldY(c.plotArea.bottom), 0.001f, 1e-6f);
    EXPECT_NEAR(ScreenToWorldY(c.plotArea.top), 1.0f, 1e-3f);
  }
  // Both axes stood at the range minimum; the host's settings are back.
  EXPECT_FLOAT_EQ(c.xOrigin, c.data[0]);
  EXPECT_EQ(SpecPlot.logY, 0);
  EXPECT_EQ(SpecPlot.autoScale, 0);
  EXPECT_EQ(SpecPlot.axisPosition, 0);
}

TEST_F(SpectrumPlot, NonPositiveDataPlotLinearlyAndLeaveTheSettings) {
  SpecPlot.logY = 1;
  SpecPlot.autoScale = 1;
  // The values -2 and 0 have no logarithm, so the plot falls back to a linear axis although logY
  // is set.
  ImageHeaderType* item = Spectrum({-1, 0, 1}, {-2, 0, 4});
  ShowSpectrum(item);
  const ChartContext& c = GraphCurrent();
  EXPECT_EQ(c.logY, 0);
  EXPECT_FLOAT_EQ(c.data[1], -10.0f);  // Y not autoscaled: the fixed range
  EXPECT_FLOAT_EQ(c.data[3], 10.0f);
  EXPECT_FLOAT_EQ(c.yOrigin, 0.0f);  // axis position 0: the X axis at zero
  EXPECT_EQ(SpecPlot.logY, 1);
  EXPECT_EQ(SpecPlot.autoScale, 1);
  EXPECT_EQ(SpecPlot.axisPosition, 0);

  // A positive spectrum takes the logarithmic axis, autoscaled; the host's
  // record reads the same before and after.
  wint_PlotParamType before{}, after{};
  GetSpecPlotSettings(&before);
  ImageHeaderType* positive = Spectrum({1, 2, 3}, {20, 300, 4000});
  ShowSpectrum(positive);
  GetSpecPlotSettings(&after);
  // Comparing the whole record catches any setting in it that the plot changed and did not put
  // back.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  if constexpr (vorlan::flavour::kSpectrumPlotKeepsHostAxes) {
    // The host's fixed Y range still holds zero: no logarithmic axis.
    EXPECT_EQ(GraphCurrent().logY, 0);
    EXPECT_FLOAT_EQ(GraphCurrent().data[1], -10.0f);
    EXPECT_FLOAT_EQ(gr_GetLogUnitY(), 1.0f);
  } else {
    // The smallest value, 20, lies in the decade from 10, so the unit is 1 / 10 = 0.1 and the
    // scaled axis starts at 10 * 0.1 = 1.
    EXPECT_EQ(GraphCurrent().logY, 1);
    EXPECT_FLOAT_EQ(GraphCurrent().data[1], 1.0f);
    EXPECT_FLOAT_EQ(gr_GetLogUnitY(), 0.1f);
  }
  EXPECT_EQ(SpecPlot.autoScale, 1);
}

TEST_F(SpectrumPlot, AxesTakeLimitsInEitherOrder) {
  SpecPlot.autoScale = 0;
  DrawSpecAxes(5, 1, 3, -3, "X", "Y", 0);
  const ChartContext& c = GraphCurrent();
  EXPECT_FLOAT_EQ(c.data[0], 1.0f);
  EXPECT_FLOAT_EQ(c.data[2], 5.0f);
  EXPECT_FLOAT_EQ(c.data[1], -3.0f);
  EXPECT_FLOAT_EQ(c.data[3], 3.0f);
  // The Y axis stands at the left end: room for its numbers on the left.
  EXPECT_EQ(c.plotArea.left, gr_NearestInt(511 * 0.13));
}

TEST_F(SpectrumPlot, HistogramsAreBarsOfConvertedValues) {
  ImageHeaderType* item = Spectrum({0, 1, 2, 3}, {5, 9, 2, 7}, kKindHistogram);
  ShowSpectrum(item);
  const auto bars = ItemsOf(kItemFilledRect);
  int coloured = 0;
  // Only rectangles in the curve's colour count as bars, one for each of the four values.
  for (const DrawItem* bar : bars) coloured += bar->colour == ColourTableRgb(26);
  EXPECT_EQ(coloured, 4);
  EXPECT_TRUE(HasText("Grey Level"));
}

TEST_F(SpectrumPlot, PhaseAxisHasFixedMarginsAndLabels) {
  SpecPlot.autoScale = 0;
  DrawSpecAxes(0, 10, -180, 0, "Frequency [Hz]", "Phase", 1);
  const ChartContext& c = GraphCurrent();
  // The margins are fixed shares of 511: 102.2 rounds to 102 and 61.32 to 61. The labels below are
  // placed by shares of 512 without rounding.
  EXPECT_EQ(c.plotArea.left, gr_NearestInt(511 * 0.2));
  EXPECT_EQ(c.plotArea.top, gr_NearestInt(511 * 0.12));
  const DrawItem* top = nullptr;
  const DrawItem* bottom = nullptr;
  for (const DrawItem* text : ItemsOf(kItemText)) {
    if (text->text == "-180[deg]") top = text;
    // The number is padded to four characters, so the spaces belong to the match; a label that is
    // not found leaves its pointer null for the assertion below.
    if (text->text == "   0[deg]") bottom = text;
  }
  ASSERT_TRUE(top && bottom);
  EXPECT_NEAR(top->x0, 0.8 * 512 + 4, 1e-3);
  EXPECT_NEAR(top->y0, 0.12 * 512, 1e-3);
  EXPECT_NEAR(bottom->y0, 0.88 * 512, 1e-3);
  EXPECT_EQ(top->colour, ColourTableRgb(26));
}

TEST_F(SpectrumPlot, NestedPlotsLeaveTheRefreshToTheOutermostCaller) {
  ImageHeaderType* item = Spectrum({0, 1}, {0, 1});
  BeginFrameDrawing();
  ShowSpectrum(item);
  // The outer BeginFrameDrawing keeps the count above zero when ShowSpectrum ends its own drawing,
  // so no refresh goes out yet.
  EXPECT_EQ(Updates(), 0);
  EndFrameDrawing();
}

TEST_F(SpectrumPlot, SettingsCrossTheHostRecord) {
  wint_PlotParamType record{};
  GetSpecPlotSettings(&record);
  EXPECT_EQ(record.plotWidth, 512u);
  EXPECT_EQ(record.autoScale, 3);
  EXPECT_FLOAT_EQ(record.yMin, -10.0f);
  i32 height;
  // The record keeps its fonts as raw bytes, hence the memcpy. Its font 2 is DisplayFonts[3], one
  // index further on, with the height divided by 6.
  std::memcpy(&height, record.fonts[2], 4);
  EXPECT_EQ(height, DisplayFonts[3].logFont.lfHeight / 6);
  record.xMin = 10, record.xMax = 0, record.xStep = 0.01f;
  record.logY = 1;
  record.fontValues[1] = 0x123456;
  SetSpecPlotSettings(record);
  EXPECT_FLOAT_EQ(SpecPlot.xMin, 0);
  EXPECT_FLOAT_EQ(SpecPlot.xMax, 10);
  EXPECT_FLOAT_EQ(SpecPlot.xStep, 0.1f);
  EXPECT_EQ(SpecPlot.logY, 1);
  // The way back multiplies by 6, so the remainder of the integer division is lost: a height of
  // -100 would go out as -16 and return as -96.
  EXPECT_EQ(DisplayFonts[3].logFont.lfHeight, height * 6);
  EXPECT_EQ(DisplayFonts[2].textColour, 0x123456u);
}

}  // namespace

namespace {

TEST_F(SpectrumPlot, ReplaysIntoAPicture) {
  std::vector<f32> x, y;
  for (int i = 0; i < 200; ++i) {
    x.push_back(-2.0f + i * 0.02f);
    y.push_back(std::sin(x.back() * 2) * 3 + 0.5f * x.back());
  }
  ShowSpectrum(Spectrum(x, y));
  vorlan::platform::SurfaceWindow picture(512, 512);
  CurrentVFS()->displayList->RedrawVFS(vorlan::platform::Rect{0, 0, 511, 511},
                                       vorlan::platform::Rect{0, 0, 511, 511}, &picture.Surface());
  int curve = 0, axes = 0;
  const auto curveColour = ColourTableRgb(26), axesColour = ColourTableRgb(23);
  for (int py = 0; py < 512; ++py)
    for (int px = 0; px < 512; ++px) {
      const u32 rgb = picture.Surface().GetPixel(px, py);
      curve += rgb == curveColour;
      axes += rgb == axesColour;
    }
  EXPECT_GT(curve, 300);
  EXPECT_GT(axes, 300);
  const std::string path = (home_ / "spectrum.png").string();
  std::filesystem::create_directories(home_);
  ASSERT_TRUE(picture.Surface().SavePng(path));
  // 786,432 bytes is the raw size at three bytes a pixel, so this holds only while the file stores
  // its pixels with little or no compression.
  EXPECT_GT(std::filesystem::file_size(path), 512u * 512u * 3u);
}

}  // namespace
