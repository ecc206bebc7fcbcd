// Image layout, zoom and the row renderer against small golden frames the
// tests compute, the renderer's parameter checks and the information panel.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "base/data_items.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "display/display_settings.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "display/info_panel_style.h"
#include "display/row_renderer.h"
#include "display_test_support.h"
#include "image_display_support.h"

namespace {

TEST_F(ImageDisplay, SmallImagesAreTiledAndTheFifthStartsAgainAtTheTop) {
  ASSERT_TRUE(SetDisplayMode(0));
  const std::pair<int, int> origins[] = {{0, 0}, {256, 0}, {0, 256}, {256, 256}, {0, 0}};
  for (auto [x, y] : origins) {
    ImageHeaderType* im = Item(256, 256, [](int, int) { return u16(0); });
    ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
    EXPECT_EQ(DisplayState.areaLeft, x);
    EXPECT_EQ(DisplayState.areaTop, y);
    EXPECT_EQ(DisplayState.areaRight, x + 255);
    EXPECT_EQ(DisplayState.zoomX, 1);
  }
  EXPECT_EQ(FrameDrawingCount.Value(), 0);
  u16 ox, oy;
  GetDisplayOffset(&ox, &oy);
  EXPECT_EQ(ox, 256);
  SetDisplayOptions(17);
  EXPECT_EQ(GetDisplayOptions(), 17);
  SetDisplayOptions(0);
  EXPECT_EQ(GetDisplayOptions(), 0);
}

TEST_F(ImageDisplay, LargeImageIsReducedByBlockMeans) {
  // Each 2 x 2 block averages to a known level.
  auto value = [](int x, int y) {
    return u16((((x / 2) + 3 * (y / 2)) % 256) * 256 + (x % 2) * 200);
  };
  ImageHeaderType* im = Item(1024, 1024, value);
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  EXPECT_EQ(DisplayState.zoomX, 2);
  EXPECT_EQ(DisplayState.zoomY, 2);
  EXPECT_EQ(GetAveragingShift(), 2);
  for (int y = 1; y < 511; y += 37)
    for (int x = 0; x < 512; x += 13) {
      int sum = 0;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) sum += value(2 * x + i, 2 * y + j);
      ASSERT_EQ(Pixel(x, y), Grey((sum >> 8) >> 2)) << x << "," << y;
    }
  for (int x = 0; x < 512; x += 51) {
    EXPECT_EQ(Pixel(x, 0), 0);  // edge rows carry no image data
    EXPECT_EQ(Pixel(x, 511), 0);
  }
}

// A display size that gives a reduction the renderer does not support
// (1024 pixels in 341: 3 a point) is reported once and draws level 0; the
// averaging shift of such a zoom (the bit index of 9) is never applied.
TEST_F(ImageDisplay, UnsupportedReductionIsReportedAndDrawsNothing) {
  ASSERT_TRUE(SetDisplayMode(341));
  ImageHeaderType* im =
      Item(1024, 1024, [](int x, int y) { return u16((x * 64 + y * 7) & 0xFFFF); });
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  ASSERT_EQ(DisplayState.zoomX, 3);
  EXPECT_LT(GetAveragingShift(), 0);
  for (int y = 1; y < 340; y += 29)
    for (int x = 0; x < 341; x += 17) ASSERT_EQ(Pixel(x, y), Grey(0)) << x << "," << y;
  ASSERT_TRUE(SetDisplayMode(int(vorlan::flavour::kFixedDisplaySize)));
}

// A plot area millions of pixels wide (a hostile plot record) is a
// reduction no renderer level supports, not an overflow.
TEST_F(ImageDisplay, HugeReductionIsUnsupported) {
  PrepareImageDisplay(3032590, 3032590, 1, nullptr);
  EXPECT_LT(GetAveragingShift(), 0);
}

TEST_F(ImageDisplay, ParametersThatWouldBreakTheRendererAreRefused) {
  EXPECT_FALSE(SetDisplayDivisor(0));
  EXPECT_EQ(DisplaySettings().displayDivisor, 16);
  EXPECT_FALSE(SetDisplayMode(600));
  EXPECT_FALSE(SetDisplayMode(-1));
  EXPECT_EQ(GetDisplayMode(), int(vorlan::flavour::kFixedDisplaySize));
  EXPECT_FALSE(SetRenderMode(5));
  EXPECT_EQ(WithoutPrefix(Errors()),
            (std::vector<std::string>{"SetDisplayDivisor 0", "SetDisplayMode 600",
                                      "SetDisplayMode -1", "SetRenderMode 5"}));
  // A display between once and twice the image size is drawn 1:1.
  ImageHeaderType* im = Item(256, 256, [](int, int) { return u16(0x4000); });
  ASSERT_TRUE(SetDisplayMode(300));
  ASSERT_EQ(DisplayImageInWindow(im, 1, 0), 0);
  EXPECT_EQ(DisplayState.zoomX, 1);
  EXPECT_EQ(DisplayState.zoomY, 1);
  EXPECT_EQ(Pixel(100, 100), Grey(0x40));
  EXPECT_EQ(Pixel(280, 100), 0);  // beyond the image's columns nothing is drawn
  // An image taller than the display at 1:1 draws no row below the frame.
  ASSERT_TRUE(SetDisplayMode(0));
  ClearDisplayWindow();
  ImageHeaderType* tall = Item(8, 700, [](int, int) { return u16(0x8000); });
  ASSERT_EQ(DisplayImageInWindow(tall, 1, 0), 0);
  EXPECT_EQ(DisplayState.displayedHeight, 512);
  EXPECT_EQ(Pixel(4, 510), Grey(0x80));
}

TEST_F(ImageDisplay, GeometryHelpers) {
  const i16 xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  EXPECT_FLOAT_EQ(AngleBetweenLines(xs, ys), -90.0f);
  const i16 same[3] = {0, 0, 1};
  EXPECT_EQ(AngleBetweenLines(same, same), 0.0f);
  f64 x, y, z;
  LightDirection(0, 90, &x, &y, &z);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(z, 0, 1e-12);
}

class InfoPanel : public ImageDisplay {};

TEST_F(InfoPanel, ImageLinesAndTheStore) {
  ImageHeaderType* im = Item(500, 500, [](int, int) { return u16(0); });
  std::strcpy(im->title, "Sample A");
  im->scanSizeX = im->scanSizeY = 500;
  im->spmType = 1;
  im->afmMode = 2;
  im->setPoint = -5000;
  im->biasVoltage = 1.5f;
  im->biasTarget = 1;
  im->scanDirection = 1;
  im->clockPeriod = 0;
  std::strcpy(im->comment[0], "first");
  std::strcpy(im->comment[1], "second");
  DisplayImageInformation(im);
  std::vector<std::string> lines;
  for (int i = 0; i < InfoLineCount(); ++i) lines.push_back(InfoLines()[i].text);
  ASSERT_GE(lines.size(), 7u);
  using namespace vorlan::flavour;
  const InfoPanelStyle& style = kInfoPanelStyle;
  EXPECT_EQ(lines[0], style.titleNumbersItem ? "(No." + std::to_string(im->itemId) + ") Sample A"
                                             : std::string("Sample A"));
  EXPECT_EQ(lines[1], kSpacedMeasurementLine ? "Image(512): AFM AC : Topography(FW)"
                                             : "Image(512):AFM AC:Topography(FW)");
  // By magnitude: a prefix for the set-point too, no decimals from 100 on.
  EXPECT_EQ(lines[2],
            kUnitPrefixByMagnitude ? "Image size : 500 x 500 nm" : "Image size : 500.0 x 500.0 nm");
  EXPECT_EQ(lines[3], kUnitPrefixByMagnitude ? "Image height : 100 nm" : "Image height : 100.0 nm");
  EXPECT_EQ(lines[4], kUnitPrefixByMagnitude ? "Reference : -5.00 V" : "Reference : -5000.0 V");
  EXPECT_EQ(lines[5],
            style.namesBiasTarget ? "Bias Voltage : 1.500 V (Tip)" : "Bias Voltage : 1.500 V");
  EXPECT_EQ(lines[6], "No of pixels (500,500)");
  // Comments: heading and first line on one row, the second on the next.
  const InfoLineType* l = InfoLines();
  int general = -1;
  for (int i = 0; i < InfoLineCount(); ++i)
    if (std::string(l[i].text) == "General :      ") general = i;
  ASSERT_GE(general, 0);
  EXPECT_EQ(l[general + 1].row, l[general].row);
  EXPECT_EQ(l[general + 1].column, 15);
  EXPECT_EQ(l[general + 2].row, l[general].row + 1);

  ClearInfoLines();
  PrintInfoLine(-3, 2, "%s", "top");
  EXPECT_EQ(InfoLines()[0].row, 0);
  for (int i = 1; i < 65; ++i) PrintInfoLine(i, 2, "line %d", i);
  EXPECT_EQ(InfoLineCount(), 64);
  InfoPanelSwitch = 0;
  DisplayImageInformation(im);
  if constexpr (kInfoPanelSwitchable)
    EXPECT_EQ(InfoLineCount(), 64);  // switched off: nothing at all
  else
    EXPECT_EQ(InfoLines()[0].text, lines[0]);  // shown all the same
  InfoPanelSwitch = 1;
}

TEST_F(InfoPanel, SettingsBlocks) {
  ImageHeaderType* im = Item(64, 64, [](int, int) { return u16(0); });
  im->clockPeriod = 0;
  im->source = 4;
  im->lockInValid = 1;
  im->lockInModel = 7265;
  im->lockInSensitivity = 0.0002;
  im->lockInTimeConstant = 0.0025;
  im->oscValid = 1;
  im->cantileverSwitch = 1;
  im->afmMode = 4;
  im->pllSwitch = 1;
  im->pllRangeCode = 10;
  im->tempValid = 1;
  im->tempUnit = 1;
  im->tempSpecimen = 25.0f;
  im->tempOffset = 2.0f;
  DisplayImageInformation(im);
  std::vector<std::string> lines;
  for (int i = 0; i < InfoLineCount(); ++i) lines.push_back(InfoLines()[i].text);
  auto has = [&](const std::string& t) {
    return std::find(lines.begin(), lines.end(), t) != lines.end();
  };
  EXPECT_TRUE(has("Sensitivity 200uV"));
  EXPECT_TRUE(has("Time Constant Min"));
  EXPECT_TRUE(has("Negative FMD"));
  EXPECT_TRUE(has("Peak Frequency : Unknown"));
  // The plus-minus sign in each library's code page.
  EXPECT_TRUE(has(std::string("Dynamic Range : ") +
                  (vorlan::flavour::kScanLib ? "\xB1" : "\x81\x7D") + "238 [Hz]"));
  EXPECT_TRUE(has("Specimen Temperature 298.1 [K]"));
  EXPECT_TRUE(has("Offset Temperature 2.0 [K]"));
}

}  // namespace
