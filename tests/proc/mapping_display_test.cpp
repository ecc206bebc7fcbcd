// The montage, the single-image display, the paged display and the replay
// of a spectroscopy-mapping set, through the exports and the pick and
// slider callbacks as the host calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/item_services.h"
#include "display/image_layout.h"
#include "display/mapping_montage.h"
#include "display/pick_state.h"
#include "display/spectrum_plot.h"
#include "mapping_test_support.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_report.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

using MappingDisplay = MappingTest;

// Grey level of a plane value in a plain tile.
u8 Level(u32 value) { return MontageLevel(value); }

// FlatSet fills image i with 1024 * (i + 1) and gives it 0.1 * (i + 1) V, so a pixel tells which
// image a tile shows. The count of four includes the topography, which leaves room for images 0 to
// 2 of the set.
TEST_F(MappingDisplay, MontageOfFourTilesShowsTheTopographyThenTheFirstImages) {
  ImageHeaderType* im = FlatSet(256, 4);
  CITSDisplayParamType& d = Set()->Display;
  d.Count = 4;
  // Bit 0 puts the topography first and bit 1 draws the labels.
  d.Flags = 3;
  d.MontageMode = 2;
  DisplayCITSDataSet1(im, 0);
  EXPECT_EQ(ErrorLines(), 0u) << ReadFile(kLogFile);
  // The topography goes through the image's own table: the high byte of the pixel picks the entry,
  // which is halved to fit the 128 greys that start at colour 35.
  EXPECT_EQ(Pixel(10, 10), 35 + (im->lut[im->pixelData[10 * 256 + 10] >> 8] >> 1));
  EXPECT_EQ(Pixel(256 + 10, 10), Level(1024));        // image 0
  EXPECT_EQ(Pixel(10, 256 + 10), Level(2048));        // image 1
  EXPECT_EQ(Pixel(256 + 10, 256 + 10), Level(3072));  // image 2
  EXPECT_EQ(Pixel(100, 256), 32) << "grid row between the tile rows";
  const std::vector<std::string> texts = Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Topography"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.100 V"), texts.end());
}

TEST_F(MappingDisplay, MontageRefusalsAndSubsampling) {
  ImageHeaderType* im = FlatSet(128, 4);
  Set()->Display.Count = 3;
  DisplayCITSDataSet1(im, 0);
  EXPECT_EQ(Reports("Invalid number of images to display"), 1u);

  // A 128 x 128 set in 64-pixel tiles takes every second row and column.
  ImageHeaderType* ramp = MappedImage(
      128, 2, [](int, int x, int y) { return x * 256 + y; }, [](int i) { return i; });
  // The ramp is the current image now, so its set has to be fetched anew before the display is
  // configured.
  CITSDisplayParamType& d = Set()->Display;
  d.Count = 2;
  d.Flags = 0;
  d.MontageMode = 2;
  ClearDisplayWindow();
  DisplayCITSDataSet1(ramp, 64);
  // Tile pixel (5, 3) comes from source pixel (10, 6), whose value is 10 * 256 + 6 = 2566.
  EXPECT_EQ(Pixel(5, 3), Level(10 * 256 + 6));
  DisplayCITSDataSet1(ramp, 100);
  EXPECT_EQ(Reports("DisplayCITSDataSet1 d64_128=100"), 1u);
}

// Difference modes: raw differences, and one grey level where every
// difference of a tile is the same.
TEST_F(MappingDisplay, DifferenceTilesAndTheirEqualLimits) {
  ImageHeaderType* im = MappedImage(
      128, 2, [](int i, int x, int) { return i == 0 ? 1000 : 1000 + 600 * x; },
      [](int i) { return i; });
  CITSDisplayParamType& d = Set()->Display;
  d.Flags = 2;
  // Two images make one difference, hence a single tile.
  d.Count = 1;
  d.MontageMode = 2;
  d.DifferenceMode = 1;
  DisplayCITSDataSet1(im, 0);
  // Image 1 minus image 0 is 600 * x, so 60000 at x = 100, which still fits in 16 bits.
  EXPECT_EQ(Pixel(100, 7), Level(600 * 100));
  const std::vector<std::string> texts = Texts();
  // The label of a difference lies midway between its two images, here at 0 V and 1 V.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0.500 V"), texts.end());

  ImageHeaderType* flat = MappedImage(
      128, 2, [](int i, int, int) { return 1000 + 50 * i; }, [](int i) { return i; });
  ClearDisplayWindow();
  Set()->Display.Flags = 0;
  Set()->Display.Count = 1;
  Set()->Display.MontageMode = 2;
  Set()->Display.DifferenceMode = 2;
  DisplayCITSDataSet1(flat, 0);
  EXPECT_EQ(Pixel(0, 0), Pixel(127, 127));
  // The difference is 50 everywhere, so the lower and upper limits coincide and leave no range to
  // scale by; the tile gets grey 63 of 0 to 127, which is colour 98.
  EXPECT_EQ(Pixel(60, 60), 35 + 63);
}

TEST_F(MappingDisplay, SingleImageAndStepping) {
  FlatSet(64, 10);
  dl_pb_CITSPrevious();
  EXPECT_EQ(Set()->CurrentImage, 9) << "stepping back from image 0 wraps";
  EXPECT_EQ(Pixel(32, 32), Level(10 * 1024));
  dl_pb_CITSNext();
  EXPECT_EQ(Set()->CurrentImage, 0);
  // The export counts images from 1, while CurrentImage counts from 0.
  dl_pb_CITSSetCurrent(3);
  EXPECT_EQ(Set()->CurrentImage, 2);
  EXPECT_EQ(Pixel(32, 32), Level(3 * 1024));
  EXPECT_EQ(InfoLineText(0),
            std::string("Topog. image no ") + std::to_string(GetCurrentData()->itemId) + ".");
}

// Paging with the wheel and clicks, the image under the pointer, the end.
TEST_F(MappingDisplay, PagedDisplayOfAHundredImages) {
  // A page holds 8 x 8 tiles of 64 pixels, so 100 images need two pages: 0 to 63 and 64 to 99.
  FlatSet(64, 100);
  dl_CITSDisplayXxY(64);
  // The display call leaves a pick active; paging, selecting and ending then go through the pick
  // callback.
  ASSERT_EQ(Host().picks.size(), 1u);
  EXPECT_EQ(Set()->Display.MontageMode, 2) << "the set keeps its own display";
  // Finds the info text whose key has 3 as its second part, or gives an empty string when there is
  // none.
  const auto page_text = [] {
    for (const auto& [key, text] : Host().infoTexts)
      if (std::get<1>(key) == 3) return text;
    return std::string();
  };
  EXPECT_EQ(page_text(), "Frame 1/2 displayed.   ");
  // Column 3 of row 1 is tile 1 * 8 + 3 = 11, counted from 0.
  EXPECT_EQ(Pixel(64 * 3 + 5, 64 + 5), Level(1024 * 12)) << "image 11 on the first page";
  // A positive wheel turn on page 0 goes to the last page.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickCITSDisplayXxY, 5, 5, 0, 1), 0);
  EXPECT_EQ(page_text(), "Frame 2/2 displayed.   ");
  // Image 64 would hold 1024 * 65 = 66560, which wraps to 1024 in a 16-bit pixel.
  EXPECT_EQ(Pixel(5, 5), Level(static_cast<u32>(1024 * 65) & 0xFFFF));
  EXPECT_EQ(Set()->CurrentImage, 64);
  // Image 45 stood at this place on the first page, so a 0 here also shows that the old page was
  // cleared.
  EXPECT_EQ(Pixel(64 * 5 + 5, 64 * 5 + 5), 0) << "image 64 + 45 does not exist";
  // x = 70 falls in column 1, so the pointed image is 64 + 1.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickCITSDisplayXxY, 70, 5, 0, 0), 0);
  EXPECT_EQ(Set()->CurrentImage, 65);
  // A 4 as the fourth argument ends the pick, and the callback returns 1 instead of 0.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickCITSDisplayXxY, 70, 5, 4, 0), 1);
  EXPECT_EQ(Set()->CurrentImage, 65) << "the pointed image stays current";
}

TEST_F(MappingDisplay, PagedDisplayOfDifferencesStartsAtImageOne) {
  FlatSet(64, 70);
  Set()->Display.DifferenceMode = 2;
  dl_CITSDisplayXxY(64);
  // Image 0 has no earlier image to be subtracted from it, so the tiles are shifted by one.
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickCITSDisplayXxY, 5, 5, 0, 0), 0);
  EXPECT_EQ(Set()->CurrentImage, 1) << "the first tile shows image 1";
  EXPECT_EQ(dl_SelectPointInVFS_Callback(kPickCITSDisplayXxY, 5, 5, 4, 0), 1);
  // A set smaller than the tile: 32 pixels, which the paged display refuses.
  FlatSet(32, 4);
  dl_CITSDisplayXxY(64);
  EXPECT_EQ(Reports("DoCITSDisplayXxY DoCITSDisplayXxY_xy=32"), 1u);
}

// Replay by voltage and by index through slider 117; a set of one value
// everywhere is one grey level.
TEST_F(MappingDisplay, ReplayByVoltageAndByIndex) {
  MappedImage(
      64, 8, [](int i, int, int) { return 4096 * i; }, [](int i) { return -1.0 + 2.0 * i / 7; });
  dl_CITSRapidReplay();
  ASSERT_EQ(Answers().sliders, std::vector<int>{117});
  // Signs differ: index mode, 1 to 8.
  dl_Horz_Scroll_Bar1_Callback(117, 0, 1.4f);
  // 1.4 rounds to position 1, which is image 0 with the value 0 and so the darkest grey.
  EXPECT_EQ(Pixel(10, 10), 35);
  dl_Horz_Scroll_Bar1_Callback(117, 0, 1.6f);
  // 1.6 rounds to position 2, image 1. Shifting by 9 takes 16 bits down to the 7 of the grey
  // range: 4096 gives 8, so colour 43.
  EXPECT_EQ(Pixel(10, 10), 35 + (4096 >> 9));
  dl_Horz_Scroll_Bar1_Callback(117, 1, 1.6f);
  EXPECT_EQ(ErrorLines(), 0u);

  MappedImage(
      64, 8, [](int, int, int) { return 500; }, [](int i) { return 0.1 + 0.3 * i; });
  for (int i = 0; i < 8; ++i) CITSRecord(Set(), i)->DataMax = 0.0f;
  // These voltages run from 0.1 to 2.2 and share one sign, so the slider works in volts; its small
  // step is 2.1 / 8 / 1.05 = 0.25.
  const SliderBlock* s = CITSRapidReplay();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->minimumText, "0.100");
  EXPECT_FLOAT_EQ(s->smallStep, (2.2f - 0.1f) / 8 / 1.05f);
  dl_Horz_Scroll_Bar1_Callback(117, 1, 0.75f);
  EXPECT_EQ(Pixel(20, 20), 35 + 63);
}

TEST_F(MappingDisplay, DisplayParametersRoundTripThroughTheHostRecord) {
  FlatSet(64, 10);
  wint_CITSDispParamType r{};
  r.differenceMode = 1;
  r.labels = 1;
  r.count = 40;
  r.topographyFirst = 1;
  r.montageMode = 4;
  // No image lies at 0.31 V. The nearest is index 2 at 0.3 V, and reading the record back gives
  // that image's voltage, not the one asked for.
  r.voltages[0] = 0.31f;
  dl_SetCITSDispParam(&r);
  const CITSDisplayParamType& d = Set()->Display;
  EXPECT_EQ(d.Count, 10) << "limited to the image count";
  EXPECT_EQ(d.Flags & 7, 7);
  EXPECT_EQ(d.ImageList[0], 2);
  wint_CITSDispParamType back{};
  dl_GetCITSDispParam(&back);
  EXPECT_EQ(back.source, 1u);
  EXPECT_EQ(back.labels, 1u);
  EXPECT_FLOAT_EQ(back.voltages[0], 0.3f);

  HostString text;
  EXPECT_EQ(dl_CITSGetDesc(1, &text), 1);
  EXPECT_EQ(std::string(text.c_str()).rfind("1:", 0), 0u) << text.c_str();
  // Descriptions are numbered from 1, so 11 is one past the last of the ten images and gets a
  // different return code.
  EXPECT_EQ(dl_CITSGetDesc(11, &text), 4);
  double volts[16] = {};
  // The return value is the number of images, so volts[9] is the last entry that was filled.
  EXPECT_EQ(dl_GetCITSCurrentImageVoltages(volts), 10);
  EXPECT_FLOAT_EQ(static_cast<float>(volts[9]), 1.0f);
}

// The report dialog's settings take the mapping part only while the
// current item holds a mapping set; the display and plot parts always.
TEST_F(MappingDisplay, ReportSettingsTakeTheMappingPartOnlyWithASet) {
  FlatSet(64, 10);
  auto report = std::make_unique<wint_ReportDisplayParam>();
  // Reading first fills the record, so that setting it below changes just the fields edited here.
  dl_GetReportDisplayParam(report.get());
  EXPECT_EQ(report->mapping.source, 1u) << "the mapping getter ran";
  report->mapping.count = 5;
  report->display.factor = 2.5f;
  // The limits are given in reverse on purpose: they are stored in ascending order, as the -4 in
  // SpecPlot.xMin and the 4 read back as xMax show.
  report->plot.xMin = 4, report->plot.xMax = -4;
  dl_SetReportDisplayParam(report.get());
  EXPECT_EQ(Set()->Display.Count, 5);
  EXPECT_FLOAT_EQ(SpecPlot.xMin, -4);

  ImageHeaderType* plain = NewDataItem(GetLastDataItem());
  InitImageHeader(plain, 8, 8);
  SetCurrentData(plain);
  auto other = std::make_unique<wint_ReportDisplayParam>();
  // A marker value: if the mapping getter ran without a set, it would be overwritten.
  other->mapping.count = 77;
  dl_GetReportDisplayParam(other.get());
  EXPECT_EQ(other->mapping.count, 77u) << "no set: the host's mapping part stays";
  EXPECT_FLOAT_EQ(other->display.factor, 2.5f);
  EXPECT_FLOAT_EQ(other->plot.xMax, 4);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
