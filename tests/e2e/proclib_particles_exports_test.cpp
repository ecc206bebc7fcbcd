// proclib's particle exports as the host's particle and statistics dialogs
// call them: a stored scan of square particles opened, the threshold window
// set, the bilevel image made and cleaned, the statistics read row by row,
// a particle shot and chosen by pointer answers, the statistics file
// written, and the particle image saved and opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_particles.h"

namespace {

constexpr std::uint16_t kHigh = 0xF000;

class ProclibParticlesExports : public ProclibExports {
 protected:
  ProclibParticlesExports() : ProclibExports("proclib-particles-exports") {}

  // 64 x 64 pixels of 64 x 64 nm: squares of kHigh (display level 240) at
  // (x, y, side) on 0.
  ImageHeaderType* Scene() {
    ImageHeaderType* im = OpenImage("grains", 64, [](int x, int y) {
      auto in = [&](int x0, int y0, int side) {
        return x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
      };
      return in(4, 4, 8) || in(30, 30, 4) || in(50, 8, 2) ? kHigh : std::uint16_t{0};
    });
    for (int i = 0; i < 256; ++i) im->lut[i] = static_cast<std::uint8_t>(i);
    im->scanParamsValid = 1;
    im->scanSizeX = im->scanSizeY = 64.0f;
    return im;
  }
};

TEST_F(ProclibParticlesExports, DialogsMakeCleanAndMeasureParticles) {
  Run([&] {
    ImageHeaderType* scan = Scene();
    auto rec = std::make_unique<wint_ParticleParamType>();
    rec->initialise = 1;
    CALL(dl_GetParticleParam, rec.get());
    EXPECT_EQ(rec->histogramBins, 128);
    rec->initialise = 0;
    rec->thresholdLow = 128;
    rec->thresholdHigh = 255;
    rec->connectivity = 4;
    rec->histogramKind = 4;
    rec->histogramBins = 1;
    CALL(dl_SetParticleParam, rec.get());
    EXPECT_EQ(rec->histogramBins, 3) << "written back clamped";
    EXPECT_EQ(CALL(dl_GetConnectivity), 4);
    CALL(dl_ToggleConnectivity);
    EXPECT_EQ(CALL(dl_GetConnectivity), 8);
    CALL(dl_ToggleConnectivity);

    // The statistics dialog makes the bilevel image after the source.
    wint_ParticleSttsParamType stts{};
    CALL(dl_GetParticleSttsParam, &stts, 1, 0);
    EXPECT_STREQ(stts.particleCount.c_str(), "No of particles : 3");
    EXPECT_EQ(Current(), scan);
    ImageHeaderType* particles = scan->next;
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(Logged("Generate Bilevel Image 'grains'"));
    HostString columns[5];
    EXPECT_EQ(CALL(dl_ParticleSttsGetDesc, 1, columns), 1);
    EXPECT_STREQ(columns[0].c_str(), "  1)");
    EXPECT_STREQ(columns[2].c_str(), "      64") << "the 8 x 8 square's pixels";
    EXPECT_EQ(CALL(dl_ParticleSttsGetDesc, 4, columns), 4);

    // The list's selected row selects its particle and its rectangle.
    stts.selectedRow = 1;
    CALL(dl_SetParticleSttsParam, &stts);
    EXPECT_EQ(stts.rectColour, 0xFFFF00u);

    // Isolate particles of at least 10 pixels: the 2 x 2 square goes.
    Answers().QueueAnswer("10");
    CALL(dl_IsolateBilevelImage);
    CALL(dl_GetParticleSttsParam, &stts, 0, 0);
    EXPECT_STREQ(stts.particleCount.c_str(), "No of particles : 2");
    EXPECT_EQ(particles->pixelData[8 * 64 + 50], 0);
    CALL(dl_ErodeBilevelImage);
    EXPECT_EQ(particles->pixelData[4 * 64 + 4], 0) << "the corner is eroded";
    CALL(dl_DilateBilevelImage);
    EXPECT_NE(particles->pixelData[5 * 64 + 5], 0);
    EXPECT_TRUE(Logged("Erode 'grains'"));

    // Shooting the background is refused; the 4 x 4 square at view
    // (32 x 4, 32 x 4) is removed.
    CALL(dl_ShootObjects);
    EXPECT_EQ(CALL(dl_ParticlePointer_Callback, 18, 255, 0, 1), 0);
    EXPECT_TRUE(Logged("No particles in image"));
    CALL(dl_ParticlePointer_Callback, 18, 128, 128, 1);
    EXPECT_EQ(particles->pixelData[31 * 64 + 31], 0);
    CALL(dl_pb_ParticleSttsChoose);
    CALL(dl_ParticlePointer_Callback, 26, 30, 30, 1);
    EXPECT_EQ(CALL(dl_ParticlePointer_Callback, 5, 10, 10, 1), 0) << "an unknown mode";
    CALL(dl_GetParticleSttsParam, &stts, 0, 0);
    EXPECT_STREQ(stts.particleCount.c_str(), "No of particles : 1");

    // The statistics file and the histogram of areas.
    EXPECT_EQ(CALL(dl_WriteObjectStatistics, P("stats.txt").c_str()), 1);
    const std::string text = ReadFile(home_ / "stats.txt");
    EXPECT_NE(text.find("Number"), std::string::npos);
    EXPECT_NE(text.find("\r\n1"), std::string::npos);
    EXPECT_EQ(text.find("\r\n2"), std::string::npos);
    CALL(dl_pb_DisplayParticleHist);
    CALL(dl_GetParticleParam, rec.get());
    EXPECT_STREQ(rec->histogramTitle.c_str(), "Area");

    // The particle image is an item of its own: it saves and opens again.
    const std::vector<std::uint16_t> bilevel = Pixels(particles);
    CALL(dl_SetCurrentImagePtr, particles);
    EXPECT_EQ(Pixels(SaveAndReopen("particles")), bilevel);

    // Closing the statistics drops them; a second close does nothing.
    CALL(dl_GetParticleSttsParam, &stts, 0, 1);
    wint_ParticleSttsParamType untouched{};
    untouched.sortOrder = 77;
    CALL(dl_GetParticleSttsParam, &untouched, 0, 1);
    EXPECT_EQ(untouched.sortOrder, 77u);
  });
}

TEST_F(ProclibParticlesExports, MessageOnlyExportsChangeNothing) {
  Run([&] {
    Scene();
    const int items = Items();
    CALL(dl_GetObjectStatistics);
    CALL(dl_CompileObjectStatistics);
    CALL(dl_StatisticsHistogram);
    CALL(dl_GenerateBilevelImage);
    EXPECT_TRUE(Boxed("dl_GetObjectStatistics"));
    EXPECT_TRUE(Boxed("dl_CompileObjectStatistics"));
    EXPECT_TRUE(Boxed("dl_StatisticsHistogram"));
    EXPECT_TRUE(Logged("Should not execute dl_GenerateBilevelImage()"));
    EXPECT_EQ(Items(), items);
  });
}

}  // namespace
