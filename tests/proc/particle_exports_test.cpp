// Particle analysis through proclib's exports, as the host's particle and
// statistics dialogs drive it: the bilevel particle image of a threshold
// window, the statistics and their texts, the list rows, cleaning, the
// pointer answers, the statistics file and the histogram.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_ops_test_support.h"
#include "proc/imaging/particle_statistics.h"
#include "proc/imaging/particles.h"
#include "proc/interface/analysis_state.h"
#include "proc/interface/library_records.h"
#include "support/read_file.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_particles.h"

namespace {

constexpr u16 kHigh = 0xF000;

class ParticleExports : public ImageOpsTest {
 protected:
  void SetUp() override {
    ImageOpsTest::SetUp();
    ResetParticleAnalysis();
    ParticleParam = wint_ParticleParamType{};
    ParticleSttsParam = wint_ParticleSttsParamType{};
    ParticleSttsParam.sortOrder = kSortNone;
  }
  void TearDown() override {
    ResetParticleAnalysis();
    ParticleParam = wint_ParticleParamType{};
    ParticleSttsParam = wint_ParticleSttsParamType{};
    ImageOpsTest::TearDown();
  }

  // A 100 x 100 nm topography of 100 x 100 pixels (identity display table)
  // with rectangles of kHigh on 0.
  struct Box {
    int x, y, w, h;
  };
  ImageHeaderType* Scene(const std::vector<Box>& boxes, int n = 100) {
    std::vector<u16> p(std::size_t(n) * n, 0);
    for (const Box& b : boxes)
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x) p[std::size_t(y) * n + x] = kHigh;
    ImageHeaderType* im = Source(n, n, p);
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
    im->scanParamsValid = 1;
    im->scanSizeX = im->scanSizeY = static_cast<f32>(n);
    im->source = 1;
    im->dataAtRaw0 = 0;
    im->dataAtRaw65535 = 100;
    return im;
  }

  // Opens the particle dialog on the current image with the window
  // 128..255, then the statistics dialog.
  wint_ParticleSttsParamType OpenStatistics() {
    wint_ParticleParamType rec{};
    rec.initialise = 1;
    dl_GetParticleParam(&rec);
    rec.initialise = 0;
    rec.thresholdLow = 128;
    rec.thresholdHigh = 255;
    rec.connectivity = 4;
    rec.histogramKind = kHistogramArea;
    dl_SetParticleParam(&rec);
    wint_ParticleSttsParamType stts{};
    dl_GetParticleSttsParam(&stts, 1, 0);
    return stts;
  }

  static ImageHeaderType* Particles() { return GetDataListHead()->next; }
};

TEST_F(ParticleExports, HistogramBinsAreKeptWithinThreeTo128) {
  for (const auto& [asked, kept] : {std::pair{1, 3}, std::pair{500, 128}, std::pair{40, 40}}) {
    wint_ParticleParamType rec{};
    rec.connectivity = 8;
    rec.histogramBins = static_cast<std::int16_t>(asked);
    dl_SetParticleParam(&rec);
    EXPECT_EQ(rec.histogramBins, kept);
    EXPECT_EQ(ParticleParam.histogramBins, kept);
  }
  EXPECT_EQ(dl_GetConnectivity(), 8);
}

TEST_F(ParticleExports, StatisticsOfFourParticlesAndTheirTexts) {
  // Four particles of 500 nm² on a 100 x 100 nm image.
  ImageHeaderType* src =
      Scene({{2, 2, 20, 25}, {40, 2, 25, 20}, {2, 50, 10, 50}, {70, 70, 25, 20}});
  const std::string history(reinterpret_cast<const char*>(src->history));
  const wint_ParticleSttsParamType stts = OpenStatistics();
  EXPECT_STREQ(stts.particleCount.c_str(), "No of particles : 4");
  EXPECT_STREQ(stts.sRatio.c_str(), "S Ratio : 0.200");
  EXPECT_STREQ(stts.totalArea.c_str(), "Total area : 2000.0nm");
  EXPECT_STREQ(stts.meanArea.c_str(), "Mean area : 500.0nm");
  // The bilevel image carries the step; the source is unchanged and current.
  ImageHeaderType* particles = Particles();
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(LastCode(particles), kCodeBilevel);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(src->history)), history);
  EXPECT_EQ(GetCurrentData(), src);
  EXPECT_EQ(Logged("Generate Bilevel Image 'scan 7'"), 1u);

  HostString columns[5];
  EXPECT_EQ(dl_ParticleSttsGetDesc(1, columns), 1);
  EXPECT_STREQ(columns[0].c_str(), "  1)");
  EXPECT_STREQ(columns[1].c_str(), "    500.00");
  EXPECT_STREQ(columns[2].c_str(), "     500");
  EXPECT_EQ(dl_ParticleSttsGetDesc(2, columns), 2);
  EXPECT_EQ(dl_ParticleSttsGetDesc(5, columns), 4);
  EXPECT_STREQ(columns[0].c_str(), "  2)");

  // Selecting the third row by the host's list selects its particle.
  wint_ParticleSttsParamType back = stts;
  back.selectedRow = 2;
  back.sortOrder = kSortPerimeter;
  dl_SetParticleSttsParam(&back);
  EXPECT_EQ(back.rectColour, 0xFFFF00u);
  EXPECT_GE(GetSelectedParticle(), 0);
  EXPECT_EQ(ParticleSttsParam.sortOrder, kSortPerimeter);
}

TEST_F(ParticleExports, NoStatisticsNoCopy) {
  Scene({{2, 2, 5, 5}});
  wint_ParticleSttsParamType rec{};
  rec.sortOrder = 77;
  dl_GetParticleSttsParam(&rec, 0, 1);
  EXPECT_EQ(rec.sortOrder, 77u);
  EXPECT_EQ(ListLength(), 1);
}

TEST_F(ParticleExports, ShootingRemovesAParticleAndTheBackgroundIsRefused) {
  Scene({{0, 0, 50, 50}, {60, 60, 10, 10}});
  OpenStatistics();
  ImageHeaderType* particles = Particles();
  const std::vector<u16> before = Pixels(particles);
  // The background at view (255, 0).
  EXPECT_EQ(dl_ParticlePointer_Callback(18, 255, 0, 1), 0);
  EXPECT_EQ(Logged("No particles in image"), 1u);
  EXPECT_EQ(Pixels(particles), before);
  // Without the first button nothing happens.
  EXPECT_EQ(dl_ParticlePointer_Callback(18, 10, 10, 2), 1);
  EXPECT_EQ(dl_ParticlePointer_Callback(18, 10, 10, 1), 0);
  EXPECT_EQ(particles->pixelData[0], 0);
  EXPECT_EQ(ParticleCount(), 1);
  EXPECT_EQ(dl_ParticlePointer_Callback(5, 10, 10, 1), 0);
  EXPECT_EQ(Reports("dl_ParticlePointer_Callback_handle=5"), 1u);
}

TEST_F(ParticleExports, ErodeDilateAndIsolateWorkInPlace) {
  Scene({{10, 10, 3, 3}, {30, 30, 2, 2}, {50, 50, 1, 20}});
  OpenStatistics();
  ImageHeaderType* particles = Particles();
  HostAnswers().numbers.push_back(4);
  dl_IsolateBilevelImage();
  EXPECT_EQ(ParticleCount(), 2);  // the 2 x 2 square is gone
  EXPECT_EQ(LastCode(particles), kCodeIsolate);
  EXPECT_EQ(Logged("Isolate 1 particles from 'scan 7'"), 1u);
  dl_ErodeBilevelImage();
  // The line is one pixel wide: only the centre of the 3 x 3 square stays.
  EXPECT_EQ(ParticleCount(), 1);
  EXPECT_EQ(LastCode(particles), kCodeErode);
  EXPECT_EQ(Logged("Erode 'scan 7'"), 1u);
  dl_DilateBilevelImage();
  EXPECT_EQ(LastCode(particles), kCodeDilate);
  // A plus shape with 4-connectivity.
  EXPECT_EQ(particles->pixelData[10 * 100 + 11], kParticleLevel);
  EXPECT_EQ(particles->pixelData[10 * 100 + 10], 0);
  // An answer below 1 is refused.
  HostAnswers().numbers.push_back(0);
  dl_IsolateBilevelImage();
  EXPECT_EQ(Logged("Invalid data entry"), 1u);
}

TEST_F(ParticleExports, StatisticsFileWithCommas) {
  Scene({{1, 1, 2, 2}, {10, 10, 3, 3}});
  OpenStatistics();
  SetParticleTextFormat(kSeparatorComma, false);
  const std::filesystem::path path = home_ / "stats.txt";
  EXPECT_EQ(dl_WriteObjectStatistics(path.string().c_str()), 1);
  const std::string text = ::ReadFile(path);
  const std::string unit = dl_AreaUnits();
  EXPECT_EQ(text, "Number,X1,Y1,X2,Y2,Area/nm" + unit + ",Area/pix,Perimeter/nm,Area/Perimeter" +
                      unit + "\r\n1,1,1,2,2,4.000000E+00,4,3.000000E+00,4.444444E-01\r\n" +
                      "2,10,10,12,12,9.000000E+00,9,7.000000E+00,1.836735E-01\r\n");
  EXPECT_EQ(Logged("Write statistics for 2 particles to disk."), 1u);
  // A path longer than the library keeps is refused, never cut.
  EXPECT_EQ(dl_WriteObjectStatistics(std::string(300, 'a').c_str()), 0);
}

TEST_F(ParticleExports, HistogramFillsItsLastBin) {
  Scene({{1, 1, 1, 1}, {10, 10, 2, 2}, {20, 20, 3, 3}});
  OpenStatistics();
  wint_ParticleParamType rec{};
  rec.histogramBins = 10;
  rec.histogramKind = kHistogramArea;
  rec.thresholdLow = 128;
  rec.thresholdHigh = 255;
  dl_SetParticleParam(&rec);
  dl_pb_DisplayParticleHist();
  EXPECT_STREQ(ParticleParam.histogramTitle.c_str(), "Area");
  // Areas 1, 4 and 9 over ten bins of 0.8 from 1.
  EXPECT_EQ(ParticleParam.histogram[0], 1u);
  EXPECT_EQ(ParticleParam.histogram[3], 1u);
  EXPECT_EQ(ParticleParam.histogram[9], 1u);
  EXPECT_STREQ(ParticleParam.binLabels[1].c_str(), "1.80");
}

TEST_F(ParticleExports, TooManyParticlesAreRefused) {
  std::vector<u16> p(256 * 256);
  for (int i = 0; i < 256 * 256; ++i) p[i] = ((i % 256) + (i / 256)) % 2 == 0 ? kHigh : 0;
  ImageHeaderType* im = Source(256, 256, p);
  for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<u8>(i);
  const wint_ParticleSttsParamType stts = OpenStatistics();
  EXPECT_EQ(Logged("Too many particles"), 1u);
  EXPECT_EQ(ParticleCount(), 0);
  EXPECT_TRUE(stts.particleCount.Empty());
}

TEST_F(ParticleExports, MessageOnlyExports) {
  dl_GenerateBilevelImage();
  EXPECT_EQ(Reports("Should not execute dl_GenerateBilevelImage()"), 1u);
  dl_GetParticleParam(nullptr);
  dl_SetParticleSttsParam(nullptr);
  EXPECT_EQ(ListLength(), 0);
}

}  // namespace
