// Spectra and images extracted from spectroscopy-mapping sets: a picked
// point or region, one pixel, spectra written to files, the SKPM and VFM
// images, and the cross-sections of force-curve sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "base/cancel_dialog.h"
#include "base/physical_values.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "mapping_test_support.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/sim_sample.h"
#include "proc/spectra/cross_section.h"
#include "proc/spectra/mapping_extraction.h"
#include "proc/spectra/mapping_skpm.h"
#include "vorlan/pick_callbacks.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_mapping.h"
#include "vorlan/proclib_scroll_bars.h"

namespace {

namespace ol = vorlan::platform;

class MappingExtraction : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    ResetMappingExtraction();
    InstallMappingExtractionPicks();
    InstallCrossSectionPick();
  }
  void TearDown() override {
    ResetMappingExtraction();
    ol::DefaultFileDialogs().Clear();
    MappingTest::TearDown();
  }
  static const f32* Y(const ImageHeaderType* s) { return s->specData; }
  static const f32* X(const ImageHeaderType* s) { return s->specData + s->nx; }
};

// A 32 x 32 I-V mapping of the simulator's tunnelling junction (16 voltages
// from -1 to 1 V, the gap of each pixel lifted by a terrace), stored with
// one scale per plane and noise of a few counts: every pixel's extracted
// spectrum is the model's curve at that pixel within the noise.
TEST_F(MappingExtraction, PixelSpectraFollowTheTunnellingModel) {
  constexpr int kN = 32, kImages = 16;
  const auto gap = [](int x, int) { return 1.0 + (x >= 16 ? 0.05 : 0.0); };
  const auto volts = [](int i) { return -1.0 + 2.0 * i / (kImages - 1); };
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 3.0);  // counts
  ImageHeaderType* im = MappedImage(
      kN, kImages, [](int, int, int) { return 0; }, volts);
  CITSHeaderType* set = im->mappingSetData;
  for (int i = 0; i < kImages; ++i) {
    CITSImageRecordType* r = CITSRecord(set, i);
    f64 lo = 1e30, hi = -1e30;
    for (int x = 0; x < kN; ++x) {
      const f64 c = ol::TunnelCurrentNa(volts(i), gap(x, 0));
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    r->DataMin = static_cast<f32>(lo - 0.01);
    r->DataMax = static_cast<f32>(hi + 0.01);
    u16* plane = GetCITSImagePtr(set, i, 0);
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) {
        const f64 c = ol::TunnelCurrentNa(volts(i), gap(x, y));
        const f64 s = (c - r->DataMin) / (r->DataMax - r->DataMin) * 65535 + noise(rng);
        plane[y * kN + x] = static_cast<u16>(std::clamp(s, 0.0, 65535.0));
      }
  }
  for (const auto& [x, y] : {std::pair{3, 4}, std::pair{20, 30}}) {
    ImageHeaderType* s = ExtractCITSSpectrum(x, y, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nx, kImages);
    EXPECT_EQ(GetCurrentData(), im) << "the spectrum is not made current";
    for (int i = 0; i < kImages; ++i) {
      const CITSImageRecordType* r = CITSRecord(set, i);
      const f64 step = (r->DataMax - r->DataMin) / 65535.0;
      EXPECT_FLOAT_EQ(X(s)[i], static_cast<f32>(volts(i)));
      EXPECT_NEAR(Y(s)[i], ol::TunnelCurrentNa(volts(i), gap(x, y)), 15 * step)
          << "pixel (" << x << ", " << y << ") at " << volts(i) << " V";
    }
    EraseCurrentData(s);
    SetCurrentData(im);
  }
  EXPECT_EQ(ExtractCITSSpectrum(kN, 0, 0), nullptr);
  EXPECT_EQ(Reports("ExtractCITSSpectrum 32 0"), 1u);
}

// The interactive extraction: two rectangles of 4 and 12 pixels over a
// 10-image set give the mean over all 16 pixels; a kept spectrum can be
// shown again and forgotten.
TEST_F(MappingExtraction, PickedRegionsAverageTheirPixels) {
  ImageHeaderType* im = MappedImage(
      16, 10, [](int i, int x, int y) { return 100 * i + x + 16 * y; },
      [](int i) { return 0.1 * i; });
  dl_pb_CITSExtractSelect(2);
  ASSERT_EQ(PointSelection.pickType, kPickCITSExtractSelect);
  const auto region = [&](i16 x1, i16 y1, i16 x2, i16 y2) {
    PointSelection.pointsX[0] = x1;
    PointSelection.pointsY[0] = y1;
    PointSelection.pointsX[1] = x2;
    PointSelection.pointsY[1] = y2;
    return FindPickOperation(kPickCITSExtractSelect)(1);
  };
  EXPECT_EQ(region(0, 0, 1, 1), 0);  // 4 pixels
  EXPECT_EQ(region(4, 4, 6, 7), 0);  // 12 pixels
  ui_.QueueAnswer(ol::kIdYes);
  EXPECT_EQ(FindPickOperation(kPickCITSExtractSelect)(kPickAbort), 1);
  EXPECT_EQ(GetCurrentData(), im);
  ImageHeaderType* kept = KeptCITSSpectrum();
  ASSERT_NE(kept, nullptr);
  f64 mean = 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) mean += x + 16 * y;
  for (int y = 4; y <= 7; ++y)
    for (int x = 4; x <= 6; ++x) mean += x + 16 * y;
  mean /= 16;
  // Values of a stored v are v * 1 / 65535 (DataMin 0, DataMax 1); the rows
  // are averaged in whole counts first.
  EXPECT_NEAR(Y(kept)[3], (300 + mean) / 65535.0, 1.0 / 65535);
  // The spectrum lists its two regions (counted from 1), and the lists are
  // cleared for the next extraction.
  const u8 listed_x[10] = {1, 2, 5, 7}, listed_y[10] = {1, 2, 5, 8};
  EXPECT_EQ(0, std::memcmp(kept->selX, listed_x, 10));
  EXPECT_EQ(0, std::memcmp(kept->selY, listed_y, 10));
  ImageHeaderType* pixel = ExtractCITSSpectrum(3, 3, 0);
  ASSERT_NE(pixel, nullptr);
  EXPECT_EQ(pixel->selX[0], 0);
  EraseCurrentData(pixel);
  SetCurrentData(im);
  dl_Display_CITSExtractSpectrum();
  EXPECT_EQ(GetCurrentData(), kept);
  dl_Clear_CITSExtractSpectrum();
  EXPECT_EQ(KeptCITSSpectrum(), nullptr);
}

// Over a bilevel image with the particle mask, a rectangle that touches a
// particle takes that whole particle and nothing else, whatever else the
// rectangle covers; a rectangle that touches none adds nothing; the image
// is bilevel again afterwards.
TEST_F(MappingExtraction, ParticleMaskTakesTheTouchedParticlesOnly) {
  ImageHeaderType* im = MappedImage(
      16, 4, [](int i, int x, int y) { return 100 * i + x + 16 * y; },
      [](int i) { return 0.1 * i; });
  std::vector<std::pair<int, int>> particle;  // an L of five pixels
  for (const auto& [x, y] : {std::pair{2, 2}, {3, 2}, {4, 2}, {2, 3}, {2, 4}})
    particle.push_back({x, y});
  std::fill(im->pixelData, im->pixelData + 256, u16{0});
  for (const auto& [x, y] : particle) im->pixelData[y * 16 + x] = 65535;
  for (int x = 10; x <= 12; ++x) im->pixelData[10 * 16 + x] = 65535;  // a second particle
  const std::vector<u16> bilevel(im->pixelData, im->pixelData + 256);
  wint_CITSExtractSpecParamType param{};
  dl_GetCITSExtractSpecParam(&param);
  EXPECT_EQ(param.bilevel, 1u);
  param.mask = 2;
  dl_SetCITSExtractSpecParam(&param);

  dl_pb_CITSExtractSelect(2);
  const auto region = [&](i16 x1, i16 y1, i16 x2, i16 y2) {
    PointSelection.pointsX[0] = x1;
    PointSelection.pointsY[0] = y1;
    PointSelection.pointsX[1] = x2;
    PointSelection.pointsY[1] = y2;
    return FindPickOperation(kPickCITSExtractSelect)(1);
  };
  EXPECT_EQ(region(3, 0, 5, 2), 0);  // touches the L at (3, 2) and (4, 2)
  EXPECT_EQ(region(6, 6, 8, 8), 0);  // touches nothing
  EXPECT_EQ(std::vector<u16>(im->pixelData, im->pixelData + 256), bilevel);
  ui_.QueueAnswer(ol::kIdYes);
  FindPickOperation(kPickCITSExtractSelect)(kPickAbort);
  ImageHeaderType* kept = KeptCITSSpectrum();
  ASSERT_NE(kept, nullptr);
  // Rows are averaged in whole counts, then weighted by their pixel counts.
  f64 sum = 0;
  for (int y = 2; y <= 4; ++y) {
    int raw = 0, n = 0;
    for (const auto& [px, py] : particle)
      if (py == y) raw += 300 + px + 16 * py, ++n;
    sum += (raw / n) * n;
  }
  EXPECT_NEAR(Y(kept)[3], sum / particle.size() / 65535.0, 1e-6);
}

// Spectra of a picked line to files: a line from (10, 10) to (13, 20)
// writes 11 spectra, each through the saver; Cancel in the file dialog
// writes nothing; coordinates outside the image are refused.
TEST_F(MappingExtraction, LineOfSpectraToFiles) {
  MappedImage(
      32, 4, [](int i, int x, int y) { return 1000 * i + x + y; }, [](int i) { return i; });
  const std::filesystem::path folder = home_ / "spectra";
  std::filesystem::create_directories(folder);
  ui_.QueueAnswer(ol::kIdOk);
  ol::DefaultFileDialogs().QueuePath((folder / "line.spc").string());
  CITSExtAllSPS2File(10, 10, 13, 20, false);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "line_X010Y010.SPC");
  EXPECT_EQ(names.back(), "line_X013Y020.SPC");
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find("_X010") != n.npos; }),
            4);
  EXPECT_EQ(ListLength(), 1) << "the spectra do not stay";

  ui_.QueueAnswer(ol::kIdOk);  // no path queued: the dialog is cancelled
  CITSExtAllSPS2File(0, 0, 1, 1, true);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 11);
  CITSExtAllSPS2File(0, 0, 32, 1, true);
  EXPECT_EQ(Reports("CITSExtAllSPS2File 0 0 32 1"), 1u);
  // The chosen folder became the data folder.
  EXPECT_EQ(std::filesystem::path(ol::MapPath(dl_GetDataDirectoryName(3, false))),
            std::filesystem::path(folder.string()));

  // A path that cannot be written to writes nothing and leaves the data
  // folder where it was.
  ui_.QueueAnswer(ol::kIdOk);
  ol::DefaultFileDialogs().QueuePath((home_ / "missing" / "line.spc").string());
  CITSExtAllSPS2File(0, 0, 1, 0, false);
  EXPECT_FALSE(std::filesystem::exists(home_ / "missing"));
  EXPECT_EQ(std::filesystem::path(ol::MapPath(dl_GetDataDirectoryName(3, false))),
            std::filesystem::path(folder.string()));
}

// SKPM from a synthetic F-V mapping (the simulator has no contact
// potential): each pixel's curve is k (V - Vc)^2 + f0 with a contact
// potential Vc that varies over the image; the SKPM image recovers -Vc.
TEST_F(MappingExtraction, SkpmRecoversTheContactPotentialMap) {
  constexpr int kN = 16, kImages = 21;
  const auto vc = [](int x, int y) { return -0.4 + 0.05 * x - 0.02 * y; };
  const auto volts = [](int i) { return -2.0 + 4.0 * i / (kImages - 1); };
  ImageHeaderType* im = MappedImage(
      kN, kImages,
      [&](int i, int x, int y) {
        const f64 f = 0.5 * (volts(i) - vc(x, y)) * (volts(i) - vc(x, y)) + 0.1;
        return static_cast<int>(f / 10.0 * 65535);
      },
      volts);
  for (int i = 0; i < kImages; ++i) CITSRecord(im->mappingSetData, i)->DataMax = 10.0f;
  im->mappingMode = 60;
  std::strcpy(im->path, "C:\\Vorlan\\DATA\\fv0001.tif");
  ui_.QueueAnswer(ol::kIdOk);  // the list of failed pixels
  dl_CITSExtractSKPM();
  ImageHeaderType* coef = GetCurrentData();
  ASSERT_NE(coef, im);
  ImageHeaderType* skpm = coef->prev;
  ASSERT_NE(skpm, nullptr);
  EXPECT_EQ(std::string(skpm->title), "SKPM Image from F-V Mapping");
  EXPECT_EQ(std::string(skpm->path), "C:\\Vorlan\\DATA\\fv0001(SKPM).tif");
  EXPECT_EQ(std::string(skpm->prev->path), "C:\\Vorlan\\DATA\\fv0001(TOPO).tif");
  EXPECT_EQ(skpm->prev->mappingSetData, nullptr);
  for (int y = 0; y < kN; y += 5)
    for (int x = 0; x < kN; x += 5)
      EXPECT_NEAR(GetImageDataValue(1, skpm->pixelData[y * kN + x], skpm), -vc(x, y), 0.01)
          << x << ", " << y;
  EXPECT_NEAR(GetImageDataValue(1, coef->pixelData[40], coef), 0.5, 0.01);
}

TEST_F(MappingExtraction, GoldenSectionSearchEdgeCases) {
  const f64 down[6] = {0, 0, -1, 0, 0, 0};  // a parabola opening downwards
  SetSearchPolynomial(down);
  i32 status = 1;
  const f64 x = GoldenSectionSearch(-1.0, 2.0, false, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(x, 2.0, 1e-6) << "the end of lower value";
  const f64 falling[6] = {0, -1, 0, 0, 0, 0};  // its minimum at the upper end, 0
  SetSearchPolynomial(falling);
  // A minimum at 0 converges: the interval is small against 1 there, not
  // against its own end.
  EXPECT_NEAR(GoldenSectionSearch(-1.0, 0.0, false, &status), 0.0, 1e-6);
  EXPECT_EQ(status, 0);
}

// Cancelling the VFM extraction leaves no new items and says why.
TEST_F(MappingExtraction, CancelledVfmLeavesNothing) {
  MappedImage(
      16, 7, [](int i, int, int) { return 100 * i; }, [](int i) { return i; });
  ui_.InputOnPump(DllProcessingCancelDlg::kTemplate, 1, ol::kIdCancel);
  dl_CITSExtractVFM();
  EXPECT_EQ(ListLength(), 1);
  const auto journal = ui_.Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().text, "Process was canceled or calculation failed");
}

// Force-curve mapping: a flat image gives ImageCount rows and no lift; a
// 3-pixel line is too short; moving the X slider leaves the list as it was.
TEST_F(MappingExtraction, CrossSectionsOfAForceCurveSet) {
  ImageHeaderType* im = MappedImage(
      64, 20, [](int i, int x, int) { return 3000 * i + 100 * x; }, [](int i) { return 0.5 * i; });
  for (int k = 0; k < 64 * 64; ++k) im->pixelData[k] = 30000;
  im->mappingMode = 51;
  dl_CrossSectionDisplay_X();
  ASSERT_EQ(Answers().sliders, std::vector<int>{121});
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(121, 0, 32.0f), 0);
  EXPECT_EQ(ListLength(), 1);
  EXPECT_EQ(GetCurrentData(), im);
  EXPECT_EQ(dl_Horz_Scroll_Bar1_Callback(121, 1, 32.0f), 0);
  ASSERT_EQ(ListLength(), 2);
  ImageHeaderType* picture = GetCurrentData();
  EXPECT_EQ(picture->nx, 128);
  EXPECT_EQ(picture->ny, 128);
  EXPECT_EQ(std::string(picture->comment[0]), "Cross Section Display (0,32) - (63,32)");

  // Right to left gives the same picture as left to right.
  SetCurrentData(im);
  CrossSectionDisplay(im, 1, 60, 5, 3, 40);
  ImageHeaderType* back = GetCurrentData();
  SetCurrentData(im);
  CrossSectionDisplay(im, 1, 3, 40, 60, 5);
  ImageHeaderType* forth = GetCurrentData();
  EXPECT_EQ(std::vector<u16>(back->pixelData, back->pixelData + 128 * 128),
            std::vector<u16>(forth->pixelData, forth->pixelData + 128 * 128));
  SetCurrentData(im);
  CrossSectionDisplay(im, 1, 0, 0, 2, 0);
  EXPECT_EQ(Errors().back(), "The user selected profile is too short.");
  im->mappingMode = 12;
  dl_CrossSectionDisplay_Y();
  EXPECT_EQ(Errors().back(), "Spectrum data must be of type F-C");
}

}  // namespace
