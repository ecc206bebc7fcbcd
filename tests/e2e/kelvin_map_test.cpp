// The Kelvin-probe chain as a person at the host walks it: scanlib takes an
// F-V mapping of a simulated sample whose surface potential differs from
// region to region (a bias sweep at every pixel, reading the oscillation
// amplitude of a cantilever that the electrostatic force damps by the square
// of the bias's distance from the potential), saves it; proclib opens the
// file and extracts the surface-potential image, whose values at picked
// pixels are the map's within the noise.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/cits_data_set.h"
#include "base/image_header.h"
#include "e2e/simulated_chain_fixture.h"
#include "host/host.h"
#include "platform/sim_cantilever.h"
#include "platform/sim_sample.h"
#include "platform/ui.h"
#include "vorlan/proclib.h"
#include "vorlan/proclib_files.h"
#include "vorlan/proclib_mapping.h"

namespace {

namespace fs = std::filesystem;
namespace ol = vorlan::platform;
namespace vh = vorlan::host;

constexpr int kPlanes = 16;

// The sample (V at a position in nm): two regions of different surface
// potential meeting at x = 0, each rising by 2 mV per nm towards +Y.
double SurfacePotential(double x_nm, double y_nm) {
  return (x_nm < 0.0 ? 0.25 : -0.15) + 0.002 * y_nm;
}

// The mapping: a bias sweep of 16 values from -1 V to +1 V at every pixel of
// a 128 x 128 image, reading the cantilever's amplitude.
constexpr const char* kSetUpScript = R"(
answer box ok when "Exit program"
start scanlib options "/INTCLK /INTCS /INTLIA /INTTEMP /INTSKPM " user Kelvin
set scanlib SPMCal xCoeff[12]=0.05 yCoeff[12]=0.05 xCoeff[13]=0 yCoeff[13]=0 speedCorrection=0 zSensitivity=10
scan-window open
set scanlib SPS SPSAcqMode=10 mappingBiasCount=16 iv.startVoltage=-1 iv.endVoltage=1 iv.dataSource=128
set scanlib SPMScan acqMode=28 scanSize=100
)";

constexpr const char* kScanScript = R"(
press scanlib SingleScan
tick until-idle
scan-window close
finish scanlib
start proclib options "/DBG"
window proclib open 1
open last-scan
)";

class KelvinMap : public SimulatedChain {
 protected:
  KelvinMap() : SimulatedChain("kelvin-map") {}

  // A pixel's physical value.
  static double Value(const ImageHeaderType* im, int x, int y) {
    const std::uint16_t raw = im->pixelData[y * im->nx + x];
    return im->dataAtRaw0 + raw * (im->dataAtRaw65535 - im->dataAtRaw0) / 65535.0;
  }
};

TEST_F(KelvinMap, SurfacePotentialExtractedFromTheSavedMappingIsTheSamples) {
  RunInChild([&] {
    ol::ResetSimSample();
    ol::SetSurfacePotentialMap(SurfacePotential);
    host_ = std::make_unique<vh::Host>();
    fs::create_directories(home_);
    ASSERT_TRUE(RunScript("set-up.vhs", kSetUpScript));
    // The cantilever oscillates at its resonance, 4 V of amplitude that the
    // electrostatic force lowers by 2 % per square volt; uniform noise of
    // 2 mV peak on each reading.
    ol::SimCantileverParams lever;
    lever.es_amplitude = 0.02;
    lever.es_shift_hz = 0.0;
    lever.noise_volts = 0.002;
    lever.seed = 40;
    ol::SimCantileverReset(lever);
    ol::SimCantileverDrive drive;
    drive.freq_khz = lever.f0_khz;
    drive.amp_v = 2.0;
    drive.osc = true;
    drive.mode = 2;
    ol::SimCantileverSetDrive(drive);
    ASSERT_TRUE(RunScript("scan.vhs", kScanScript));

    ImageHeaderType* image = Current();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->mappingSetData, nullptr);
    ASSERT_EQ(image->mappingSetData->ImageCount, kPlanes);
    const int n = image->nx;
    ASSERT_EQ(n, 128);
    const double size = image->scanSizeX;
    ASSERT_GT(size, 0.0);

    host_->Ui().QueueAnswer(ol::kIdOk);  // the list of pixels whose fit failed
    EXPORT(dl_CITSExtractSKPM)();
    const ImageHeaderType* coef = Current();
    ASSERT_NE(coef, image);
    const ImageHeaderType* skpm = coef->prev;
    ASSERT_NE(skpm, nullptr);
    EXPECT_EQ(std::string(skpm->title), "SKPM Image from F-V Mapping");
    ASSERT_EQ(skpm->nx, n);

    // The vertex of a least-squares parabola through 16 readings of 1.2 mV
    // noise (2 mV peak, uniform) and a curvature of 0.08 V per square volt
    // lies within 3 to 6 mV (one standard deviation, by where the vertex
    // falls in the sweep) of the truth: picked pixels in both regions within
    // 4 of the largest, and the whole map away from the regions' edge within
    // the largest in the mean square.
    const auto expected = [&](int x, int y) {
      return SurfacePotential((x / (n - 1.0) - 0.5) * size, (0.5 - y / (n - 1.0)) * size);
    };
    for (int y : {3, 40, 64, 90, 124})
      for (int x : {5, 30, 58, 70, 100, 122})
        EXPECT_NEAR(Value(skpm, x, y), expected(x, y), 0.025) << "pixel (" << x << ", " << y << ")";
    double squares = 0.0;
    int count = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (x > 60 && x < 67) continue;
        const double e = Value(skpm, x, y) - expected(x, y);
        squares += e * e;
        ++count;
      }
    }
    EXPECT_LT(std::sqrt(squares / count), 0.006);

    host_->Ui().QueueAnswer(ol::kIdOk);
    EXPORT(dl_EraseAllData)();
    host_.reset();
  });
}

}  // namespace
