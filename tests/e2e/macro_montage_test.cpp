// `vorlan-host macro FILE`: the example montage runs on the simulated
// instrument to its end, each image saved with its place in the grid, and
// neighbouring images show the same sample where the montage says they
// overlap.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/image_header.h"
#include "support/host_program.h"
#include "support/product_folder.h"
#include "support/read_file.h"

namespace {

namespace fs = std::filesystem;

// The fixed layout of a data file: the header record at 10, pixels at 7124.
constexpr std::size_t kHeaderAt = 10;
constexpr std::size_t kPixelsAt = 7124;

template <typename T>
T Field(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + kHeaderAt + offset, sizeof value);
  return value;
}
#define VORLAN_FIELD(bytes, name) \
  Field<decltype(ImageHeaderType::name)>(bytes, offsetof(ImageHeaderType, name))

struct MontageImage {
  int no, cols, rows;
  unsigned order, set_id;
  float shift_x, shift_y;
  std::string title;
  int nx, ny;
  std::vector<double> height;  // nm, row by row
  double At(int x, int y) const { return height[static_cast<std::size_t>(y) * nx + x]; }
};

MontageImage ReadImage(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  MontageImage im{};
  EXPECT_GT(bytes.size(), kPixelsAt) << file;
  if (bytes.size() <= kPixelsAt) return im;
  im.no = VORLAN_FIELD(bytes, montageImageNo);
  im.cols = VORLAN_FIELD(bytes, montageCols);
  im.rows = VORLAN_FIELD(bytes, montageRows);
  im.order = VORLAN_FIELD(bytes, montageOrder);
  im.set_id = VORLAN_FIELD(bytes, montageSetId);
  im.shift_x = VORLAN_FIELD(bytes, montageShiftX);
  im.shift_y = VORLAN_FIELD(bytes, montageShiftY);
  const char* title = bytes.data() + kHeaderAt + offsetof(ImageHeaderType, title);
  im.title = std::string(title, strnlen(title, sizeof ImageHeaderType::title));
  im.nx = VORLAN_FIELD(bytes, nx);
  im.ny = VORLAN_FIELD(bytes, ny);
  const double low = VORLAN_FIELD(bytes, dataAtRaw0), high = VORLAN_FIELD(bytes, dataAtRaw65535);
  const std::size_t n = static_cast<std::size_t>(im.nx) * im.ny;
  EXPECT_GE(bytes.size(), kPixelsAt + 2 * n) << file;
  if (bytes.size() < kPixelsAt + 2 * n) return im;
  im.height.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t raw = 0;
    std::memcpy(&raw, bytes.data() + kPixelsAt + 2 * i, sizeof raw);
    im.height[i] = low + raw * (high - low) / 65535.0;
  }
  return im;
}

// How well `b` shows what `a` shows `dx` columns and `dy` rows further on
// (a's pixel (x + dx, y + dy) is b's pixel (x, y)): the RMS of their
// difference over the shared area once a plane is taken off it (each image
// is levelled by its own plane when it is saved).
double Mismatch(const MontageImage& a, const MontageImage& b, int dx, int dy) {
  // Least squares of d = c0 + c1 x + c2 y through the normal equations.
  double s[3][4] = {};
  std::vector<std::array<double, 3>> points;
  for (int y = std::max(0, -dy); y < std::min(b.ny, a.ny - dy); y += 2)
    for (int x = std::max(0, -dx); x < std::min(b.nx, a.nx - dx); x += 2) {
      const double d = a.At(x + dx, y + dy) - b.At(x, y);
      const double v[3] = {1.0, static_cast<double>(x), static_cast<double>(y)};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s[i][j] += v[i] * v[j];
        s[i][3] += v[i] * d;
      }
      points.push_back({static_cast<double>(x), static_cast<double>(y), d});
    }
  if (points.size() < 16) return INFINITY;
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 3; ++r)
      if (r != i) {
        const double f = s[r][i] / s[i][i];
        for (int c = 0; c < 4; ++c) s[r][c] -= f * s[i][c];
      }
  const double c0 = s[0][3] / s[0][0], c1 = s[1][3] / s[1][1], c2 = s[2][3] / s[2][2];
  double sum = 0.0;
  for (const auto& p : points) {
    const double r = p[2] - c0 - c1 * p[0] - c2 * p[1];
    sum += r * r;
  }
  return std::sqrt(sum / static_cast<double>(points.size()));
}

// The shift (in pixels along one axis) within `expected` +- 8 at which `b`
// matches `a` best.
int BestShift(const MontageImage& a, const MontageImage& b, int expected, bool along_x) {
  int best = expected;
  double lowest = INFINITY;
  for (int s = expected - 8; s <= expected + 8; ++s) {
    const double m = along_x ? Mismatch(a, b, s, 0) : Mismatch(a, b, 0, s);
    if (m < lowest) {
      lowest = m;
      best = s;
    }
  }
  return best;
}

TEST(MacroMontage, ExampleMontageOverlapsWhereItsGridSays) {
  const fs::path home = UseProductFolder("macro-montage");
  fs::create_directories(home);
  const HostProgramRun run = RunHostProgram(
      VORLAN_HOST_PROGRAM, {"macro", VORLAN_EXAMPLES_DIR "/macros/montage.mac"}, home / "run");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The macro saved 6 file(s)."), std::string::npos);

  std::map<int, MontageImage> images;
  for (const auto& entry : fs::directory_iterator(home / "Macro")) {
    if (entry.path().extension() != ".tif") continue;
    MontageImage im = ReadImage(entry.path());
    images[im.no] = std::move(im);
  }
  ASSERT_EQ(images.size(), 6u);
  // The example: scan size 512 nm, shifts of 384 nm, 3 x 2, X first.
  const unsigned set_id = images.begin()->second.set_id;
  EXPECT_NE(set_id, 0u);
  for (const auto& [no, im] : images) {
    const int column = (no - 1) % 3, row = (no - 1) / 3;
    EXPECT_EQ(im.cols, 3);
    EXPECT_EQ(im.rows, 2);
    EXPECT_EQ(im.order, 1u);
    EXPECT_EQ(im.set_id, set_id);
    EXPECT_FLOAT_EQ(im.shift_x, 384.0f * column) << no;
    EXPECT_FLOAT_EQ(im.shift_y, 384.0f * row) << no;
    EXPECT_EQ(im.title, "Montage (" + std::to_string(column + 1) + "," + std::to_string(row + 1) +
                            ") of (3,2)");
    ASSERT_EQ(im.nx, 512);
    ASSERT_EQ(im.ny, 512);
  }

  // The sample's terraces step along X, its lattice repeats every 2.7 nm.
  // 384 nm of a 512 nm scan are 384 of its 512 pixels. A neighbour along X
  // starts 384 columns into the image before it. Rows run from the top (the
  // largest Y), and the montage's second row lies 384 nm further along +Y,
  // above the first: an image of the first row shows from its row 384 on
  // what the image above it shows from its first row.
  const int expected = 384;
  for (int no : {1, 2, 4, 5}) {
    const int right = BestShift(images[no], images[no + 1], expected, true);
    EXPECT_LE(std::abs(right - expected), 3) << "image " << no << " and its right neighbour";
    EXPECT_LT(Mismatch(images[no], images[no + 1], right, 0),
              0.5 * Mismatch(images[no], images[no + 1], expected + 6, 0));
  }
  for (int no : {1, 2, 3}) {
    const int down = BestShift(images[no], images[no + 3], expected, false);
    EXPECT_LE(std::abs(down - expected), 3)
        << "image " << no << " and the one above it (" << no + 3 << ")";
    // The terraces run along Y, so along Y only the lattice tells rows
    // apart; that the rows show the same terraces tells that the neighbour
    // is not moved along X.
    EXPECT_LT(Mismatch(images[no], images[no + 3], 0, down),
              0.5 * Mismatch(images[no], images[no + 3], 6, down));
  }
  fs::remove_all(home);
}

}  // namespace
