// The main job as a user walks it: a default topography scan on the simulated
// instrument saved by scanlib, opened, levelled and rotated by proclib, and
// what each step leaves on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

TEST_F(Demo, MeasurementLogListsTheScanAndCrashRecoveryHasItsSize) {
  ASSERT_TRUE(R().ok) << R().failure;
  const Bytes log = ReadAll(Home() / "vorlan_datalist.dat");
  ASSERT_GE(log.size(), 4u);
  const std::uint32_t length = At<std::uint32_t>(log, 0);
  ASSERT_EQ(log.size(), 4u + length) << "one record";
  const std::string path(log.begin() + 4, log.end());
  EXPECT_EQ(path.rfind("C:\\Vorlan\\", 0), 0u) << path;
  EXPECT_EQ(fs::file_size(Home() / "TempSetting.cfg"), 25702u);
}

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

}  // namespace
