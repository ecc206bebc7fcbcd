// The main job as a user walks it: a default topography scan on the simulated
// instrument saved by scanlib, opened, levelled and rotated by proclib, and
// what each step leaves on disk.
#include <gtest/gtest.h>
#if defined(VORLAN_HAVE_PNG)
#include <png.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "host/demo.h"
#include "support/product_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
T At(const Bytes& b, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= b.size()) std::memcpy(&value, b.data() + offset, sizeof value);
  return value;
}

// Lines of a log (CR LF separated), without the empty tail.
std::vector<std::string> Lines(const fs::path& file) {
  const Bytes b = ReadAll(file);
  std::vector<std::string> lines;
  std::string text(b.begin(), b.end());
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The image header stored in a TIFF-based image file follows the 10-byte head.
constexpr std::size_t kHeaderAt = 10;

class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new fs::path(TestFolder("demo"));
    result_ = new vorlan::host::DemoResult(vorlan::host::RunDemo(out_->string(), nullptr, false));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*out_);
    delete result_;
    delete out_;
  }
  static const vorlan::host::DemoResult& R() { return *result_; }
  static fs::path Home() { return *out_ / "Vorlan"; }

  static fs::path* out_;
  static vorlan::host::DemoResult* result_;
};
fs::path* Demo::out_ = nullptr;
vorlan::host::DemoResult* Demo::result_ = nullptr;

TEST_F(Demo, ScanIsSavedAsATiffWithItsAcquisitionHeader) {
  ASSERT_TRUE(R().ok) << R().failure;
  const Bytes tif = ReadAll(R().scan_file);
  ASSERT_GT(tif.size(), kHeaderAt + 6090u);
  EXPECT_EQ(std::string(tif.begin(), tif.begin() + 4), std::string("II*\0", 4));
  const std::uint32_t directory = At<std::uint32_t>(tif, 4);
  ASSERT_LT(directory + 2u, tif.size());
  EXPECT_GT(At<std::uint16_t>(tif, directory), 0) << "directory entries";

  ImageHeaderType header{};
  std::memcpy(&header, tif.data() + kHeaderAt, 6090);
  EXPECT_EQ(header.RevNo, 700);
  EXPECT_EQ(header.nx, R().nx);
  EXPECT_EQ(header.ny, R().ny);
  EXPECT_EQ(header.kind, kKindImage);
  EXPECT_GT(header.scanSizeX, 0.0f);
  EXPECT_LT(header.dataAtRaw0, header.dataAtRaw65535);
  EXPECT_NE(std::string(header.path).find(fs::path(R().scan_file).filename().string()),
            std::string::npos)
      << "the file names itself: " << header.path;
  EXPECT_LT(R().height_min, R().height_max) << "a surface, not a flat image";
}

TEST_F(Demo, MeasurementLogListsEveryMeasurementAndCrashRecoveryHasItsSize) {
  ASSERT_TRUE(R().ok) << R().failure;
  const Bytes log = ReadAll(Home() / "vorlan_datalist.dat");
  // Length-prefixed paths: the three I-V curves, the mapping, the image, the
  // two force maps (the autotune's sweep is not a measurement of the log).
  std::vector<std::string> paths;
  for (std::size_t at = 0; at + 4 <= log.size();) {
    const std::uint32_t length = At<std::uint32_t>(log, at);
    ASSERT_LE(at + 4 + length, log.size());
    paths.emplace_back(log.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       log.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
  }
  ASSERT_EQ(paths.size(), 7u);
  for (const std::string& path : paths) EXPECT_EQ(path.rfind("C:\\Vorlan\\", 0), 0u) << path;
  EXPECT_EQ(fs::file_size(Home() / "TempSetting.cfg"), 25702u);
}

// The I-V curves and the mapping are saved beside the image, with a PNG of
// the curve window and of the group plot of the curves. On the demo's A/D
// clock the sweep lines up with the samples: each curve proclib opened
// runs monotonically over its ramp and its current rises with the bias.
TEST_F(Demo, IVCurvesAndMappingAreSavedPlottedAndLineUpWithTheirSweep) {
  ASSERT_TRUE(R().ok) << R().failure;
  // The I-V curves, the mapping, the image, the autotune's sweep and the two
  // force maps.
  ASSERT_EQ(R().scan_files.size(), 8u);
  for (const std::string& file : R().scan_files) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(R().scan_files.at(4), R().scan_file) << "the topography";
  for (const char* png : {"iv-curve.png", "proc-group-plot.png"})
    EXPECT_TRUE(fs::exists(*out_ / png)) << png;

  struct Ramp {
    std::size_t points;
    double end;
  };
  const Ramp ramps[] = {{128, 1.0}, {64, 0.8}, {32, 0.6}};
  // The three curves, the autotune's sweep, the spectrum extracted from the
  // mapping and the force maps' reference curve.
  ASSERT_EQ(R().curves.size(), 6u);
  for (std::size_t k = 0; k < 3; ++k) {
    const vorlan::host::OpenedCurve& c = R().curves[k];
    const Ramp& r = ramps[k];
    ASSERT_EQ(c.x.size(), r.points) << k;
    const double step = 2.0 * r.end / static_cast<double>(r.points);
    EXPECT_NEAR(*std::min_element(c.x.begin(), c.x.end()), -r.end, 2.0 * step) << k;
    EXPECT_NEAR(*std::max_element(c.x.begin(), c.x.end()), r.end, 2.0 * step) << k;
    // Point by point in the order of the bias: X never turns, Y never turns.
    std::vector<std::size_t> order(c.x.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&c](auto a, auto b) { return c.x[a] < c.x[b]; });
    for (std::size_t i = 0; i + 1 < c.x.size(); ++i)
      EXPECT_GT(std::fabs(c.x[i + 1] - c.x[i]), 0.5 * step) << k << " at " << i;
    int rises = 0, falls = 0;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const double d = c.y[order[i + 1]] - c.y[order[i]];
      rises += d > 0.0, falls += d < 0.0;
    }
    EXPECT_TRUE(rises > 0 && falls == 0) << k << ": " << rises << " up, " << falls << " down";
  }
}

#if defined(VORLAN_HAVE_PNG)
// A plot of the three curves in a 768 x 512 window whose strip right of the
// plot holds the legend, a line in each curve's colour.
void ExpectPlotWithLegend(const fs::path& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = png.string();
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 768u);
  ASSERT_EQ(image.height, 512u);
  auto colour = [&](int x, int y) {
    const std::uint8_t* p = rgb.data() + (std::size_t(y) * 768 + x) * 3;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
  };
  const std::uint32_t background = colour(767, 511);
  // The legend's inks right of the plot, and those of them the plot draws
  // its curves in.
  std::set<std::uint32_t> legend;
  for (int y = 0; y < 512; ++y)
    for (int x = 522; x < 768; ++x)
      if (colour(x, y) != background) legend.insert(colour(x, y));
  int curves = 0;
  for (std::uint32_t ink : legend) {
    int drawn = 0;
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) drawn += colour(x, y) == ink;
    curves += drawn > 20;
  }
  EXPECT_GE(curves, 3) << "a legend line in each curve's colour";
}

// The multi-spectra display and the group plot of the three curves, each
// with its legend beside the plot.
TEST_F(Demo, CurvePlotsShowTheCurvesWithTheirLegend) {
  ASSERT_TRUE(R().ok) << R().failure;
  for (const char* png : {"proc-multi-spec.png", "proc-group-plot.png"}) {
    SCOPED_TRACE(png);
    ExpectPlotWithLegend(*out_ / png);
  }
}
#endif

TEST_F(Demo, BothLogsOpenWithTheirHeaderAndEndNormally) {
  ASSERT_TRUE(R().ok) << R().failure;
  const auto scan = Lines(Home() / "VorlanScan700.log");
  const auto proc = Lines(Home() / "VorlanProc310.log");
  ASSERT_FALSE(scan.empty());
  ASSERT_FALSE(proc.empty());
  // Each run opens with a blank line, then its header.
  ASSERT_GE(scan.size(), 3u);
  ASSERT_GE(proc.size(), 3u);
  EXPECT_EQ(scan[1].rfind("SPM command log on ", 0), 0u) << scan[1];
  EXPECT_EQ(scan[2], "Vorlan version - 7.00 (42)");
  EXPECT_EQ(proc[1].rfind("SPM command log on ", 0), 0u) << proc[1];
  EXPECT_EQ(proc[2].rfind("Vorlan Processing version - ", 0), 0u) << proc[2];
  EXPECT_EQ(scan.back(), "Program terminated normally.");
  EXPECT_EQ(proc.back(), "Program terminated normally.");
}

TEST_F(Demo, ProcessedImageCarriesLevellingAndRotationInItsHistory) {
  ASSERT_TRUE(R().ok) << R().failure;
  const Bytes tif = ReadAll(R().processed_file);
  ASSERT_GT(tif.size(), kHeaderAt + 6090u);
  ImageHeaderType header{};
  std::memcpy(&header, tif.data() + kHeaderAt, 6090);
  std::vector<int> codes(header.history, header.history + sizeof header.history);
  const auto has = [&](int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  EXPECT_TRUE(has(119)) << "polynomial surface subtracted";
  EXPECT_TRUE(has(38)) << "rotated by 90 degrees";
  EXPECT_LT(std::find(codes.begin(), codes.end(), 119), std::find(codes.begin(), codes.end(), 38))
      << "levelled before rotated";
  for (const char* png :
       {"proc-opened.png", "proc-levelled.png", "proc-rotated.png", "proc-full-view.png"})
    EXPECT_TRUE(fs::exists(*out_ / png)) << png;
}

// Every step of the summary holds its figure within its tolerance of the
// simulated truth; the table is in summary.txt as printed, and each step
// left its PNG and its result files.
TEST_F(Demo, SummaryShowsEveryFigureWithinItsToleranceOfTheSimulatedTruth) {
  ASSERT_TRUE(R().ok) << R().failure;
  ASSERT_FALSE(R().summary.empty());
  for (const vorlan::host::SummaryRow& row : R().summary)
    EXPECT_TRUE(row.Passed()) << row.step << ": " << row.figure << " found " << row.found
                              << ", truth " << row.truth << " +- " << row.tolerance << " "
                              << row.missing;
  EXPECT_TRUE(R().summary_passed);
  // The autotune found the simulated cantilever's resonance in its saved
  // sweep; the force map's reference curve, the cantilever's sensitivity;
  // the modulus map, the sample's modulus.
  for (const char* step : {"autotune of the cantilever", "force map of the hard reference",
                           "elastic-modulus map of the force map"}) {
    const auto row = std::find_if(R().summary.begin(), R().summary.end(),
                                  [step](const auto& r) { return r.step == step; });
    ASSERT_NE(row, R().summary.end()) << step;
    EXPECT_TRUE(row->measured && row->Passed()) << step << ": " << row->found << row->missing;
  }
  const Bytes text = ReadAll(*out_ / "summary.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()), vorlan::host::FormatSummary(R().summary));
  for (const char* file :
       {"iv-curve.png",        "scan-live.png",      "proc-opened.png",      "proc-levelled.png",
        "proc-filtered.png",   "proc-rotated.png",   "proc-full-view.png",   "proc-group-plot.png",
        "proc-multi-spec.png", "proc-extracted.png", "proc-fft-mask.png",    "proc-lattice.png",
        "proc-autotune.png",   "proc-force-map.png", "proc-force-curve.png", "proc-modulus.png",
        "levelled.tif",        "filtered.tif",       "processed.tif",        "lattice.tif",
        "extracted.spc",       "modulus.tif",        "reference.spc",        "particles.txt",
        "roughness.txt"})
    EXPECT_TRUE(fs::exists(*out_ / file)) << file;
}

}  // namespace
