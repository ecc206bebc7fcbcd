// `vorlan-host macro FILE`: the example montages run on the simulated
// instrument to their end, each image saved with its place in the grid;
// neighbouring images show the same sample where the montage says they
// overlap, at a scan angle too, and each image shows the sample's terraces
// at the model's height, turned as the scan angle says.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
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
  float size;                  // nm, from the first pixel's centre to the last's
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
  im.size = VORLAN_FIELD(bytes, scanSizeX);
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

// The shift (in pixels along one axis) within `expected` +- `reach` at
// which `b` matches `a` best.
int BestShift(const MontageImage& a, const MontageImage& b, int expected, int reach, bool along_x) {
  int best = expected;
  double lowest = INFINITY;
  for (int s = expected - reach; s <= expected + reach; ++s) {
    const double m = along_x ? Mismatch(a, b, s, 0) : Mismatch(a, b, 0, s);
    if (m < lowest) {
      lowest = m;
      best = s;
    }
  }
  return best;
}

// The surface's terrace edges met along one of the image's axes (along its
// rows, or down its columns): how many a line crosses on average and the
// mean height change across one (nm, signed: up or down the terraces).
struct Steps {
  double per_line = 0.0;
  double mean = 0.0;
  bool one_way = true;  // every edge steps the same way
};

Steps TerraceSteps(const MontageImage& im, bool along_x) {
  Steps steps;
  int count = 0, lines = 0, up = 0, down = 0;
  double sum = 0.0;
  const int length = along_x ? im.nx : im.ny, line_count = along_x ? im.ny : im.nx;
  for (int line = 0; line < line_count; line += 8, ++lines)
    for (int k = 1; k < length; ++k) {
      const double d =
          along_x ? im.At(k, line) - im.At(k - 1, line) : im.At(line, k) - im.At(line, k - 1);
      // Within a terrace the lattice changes by less than 0.07 nm a pixel.
      if (std::fabs(d) < 0.2) continue;
      ++count;
      sum += d;
      (d > 0.0 ? up : down)++;
    }
  steps.per_line = lines ? static_cast<double>(count) / lines : 0.0;
  steps.mean = count ? sum / count : 0.0;
  steps.one_way = up == 0 || down == 0;
  return steps;
}

// Runs a montage macro (scan size 512 nm, shifts of 384 nm, 3 x 2, X
// first, at a scan angle) and compares each image with its neighbours.
void CheckMontage(const std::string& name, const std::string& macro_text, double angle_deg) {
  const fs::path home = UseProductFolder("macro-" + name);
  fs::create_directories(home);
  const fs::path macro = home / (name + ".mac");
  {
    std::ofstream out(macro, std::ios::binary);
    out << macro_text;
  }
  const HostProgramRun run =
      RunHostProgram(VORLAN_HOST_PROGRAM, {"macro", macro.string()}, home / "run");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The macro saved 6 file(s)."), std::string::npos);

  std::map<int, MontageImage> images;
  for (const auto& entry : fs::directory_iterator(home / "Macro")) {
    if (entry.path().extension() != ".tif") continue;
    MontageImage im = ReadImage(entry.path());
    images[im.no] = std::move(im);
  }
  ASSERT_EQ(images.size(), 6u);
  const unsigned set_id = images.begin()->second.set_id;
  EXPECT_NE(set_id, 0u);
  // The grid's steps turn with the scan: along the image's rows and columns.
  const double r = angle_deg * 3.141592653589793 / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  for (const auto& [no, im] : images) {
    const int column = (no - 1) % 3, row = (no - 1) / 3;
    EXPECT_EQ(im.cols, 3);
    EXPECT_EQ(im.rows, 2);
    EXPECT_EQ(im.order, 1u);
    EXPECT_EQ(im.set_id, set_id);
    const double sx = 384.0 * column, sy = 384.0 * row;
    EXPECT_FLOAT_EQ(im.shift_x, static_cast<float>(c * sx + s * sy)) << no;
    EXPECT_FLOAT_EQ(im.shift_y, static_cast<float>(-s * sx + c * sy)) << no;
    EXPECT_EQ(im.title, "Montage (" + std::to_string(column + 1) + "," + std::to_string(row + 1) +
                            ") of (3,2)");
    ASSERT_EQ(im.nx, 512);
    ASSERT_EQ(im.ny, 512);
  }

  // The sample's terraces rise by 0.31 nm every 40 nm along its X. The
  // image's X runs along the sample's (cos, -sin) of the angle, its rows
  // from the top down along (-sin, -cos): a line of 512 nm crosses 12.8 x
  // that share of edges, each a step of the model's height (the image is
  // levelled, so no edge is lost to a plane), up or down as the share's
  // sign says; a line square to the terraces crosses none.
  for (const auto& [no, im] : images)
    for (const bool along_x : {true, false}) {
      const double share = along_x ? c : -s;
      const Steps steps = TerraceSteps(im, along_x);
      const std::string where = "image " + std::to_string(no) + (along_x ? " along X" : " down");
      if (std::fabs(share) < 1e-6) {
        EXPECT_EQ(steps.per_line, 0.0) << where;
        continue;
      }
      EXPECT_NEAR(steps.per_line, 12.8 * std::fabs(share), 1.0) << where;
      EXPECT_NEAR(steps.mean, share > 0.0 ? 0.31 : -0.31, 0.03) << where;
      EXPECT_TRUE(steps.one_way) << where;
    }

  // A neighbour along the image's X starts 384 nm into the image before
  // it. Rows run from the top, and the montage's second row lies 384 nm
  // further up the image: an image of the first row shows in its first
  // rows what the image above it shows from 384 nm further down. At an
  // angle both the scan and the grid turn, so the same pixels are shared.
  const MontageImage& first = images[1];
  const int expected = static_cast<int>(std::lround(384.0 * (first.nx - 1) / first.size));
  // Across the terraces a shift of a few pixels shows; along them only the
  // lattice tells shifts apart, and it repeats every 2.7 pixels: there the
  // match is looked for within one pixel. A shift of 6 pixels across them
  // shows whether the match is the one place that fits: the images' pixels
  // lie up to half a pixel apart (the offsets are quantised), which puts
  // a pixel at each terrace edge on the other terrace in one of them, so
  // the match is only well below that.
  const bool steps_along_x = std::fabs(c) >= std::fabs(s);
  const auto reach = [](double share) { return std::fabs(share) > 0.3 ? 8 : 1; };
  const auto across = [&](const MontageImage& a, const MontageImage& b, int dx, int dy) {
    return steps_along_x ? Mismatch(a, b, dx + 6, dy) : Mismatch(a, b, dx, dy + 6);
  };
  for (int no : {1, 2, 4, 5}) {
    const int right = BestShift(images[no], images[no + 1], expected, reach(c), true);
    EXPECT_LE(std::abs(right - expected), 1) << "image " << no << " and its right neighbour";
    EXPECT_LT(Mismatch(images[no], images[no + 1], right, 0),
              0.7 * across(images[no], images[no + 1], right, 0))
        << "image " << no << " and its right neighbour";
  }
  for (int no : {1, 2, 3}) {
    const int up = -BestShift(images[no], images[no + 3], -expected, reach(s), false);
    EXPECT_LE(std::abs(up - expected), 1)
        << "image " << no << " and the one above it (" << no + 3 << ")";
    EXPECT_LT(Mismatch(images[no], images[no + 3], 0, -up),
              0.7 * across(images[no], images[no + 3], 0, -up))
        << "image " << no << " and the one above it (" << no + 3 << ")";
  }
  fs::remove_all(home);
}

std::string ExampleMacro(const char* name) {
  return ReadFile(std::string(VORLAN_EXAMPLES_DIR "/macros/") + name + ".mac");
}

// The example montage at a scan angle, turned to another angle: its angle
// field ("30", padded to 20) rewritten.
std::string TurnedMontage(int degrees) {
  std::string text = ExampleMacro("montage-angle");
  const std::string from = "Scan Angle          \t30                  \t";
  std::string to = "Scan Angle          \t" + std::to_string(degrees);
  to += std::string(20 - std::to_string(degrees).size(), ' ') + "\t";
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each angle is a suite of its own: the montages scan at the same time.
TEST(MacroMontage, ExampleMontageOverlapsWhereItsGridSays) {
  CheckMontage("montage", ExampleMacro("montage"), 0.0);
}

TEST(MacroMontageOblique, ExampleMontageAtThirtyDegreesOverlapsWhereItsTurnedGridSays) {
  CheckMontage("montage-angle", ExampleMacro("montage-angle"), 30.0);
}

TEST(MacroMontageQuarterTurn, MontageAtNinetyDegreesShowsTheSampleTurnedAndOverlaps) {
  CheckMontage("montage-90", TurnedMontage(90), 90.0);
}

TEST(MacroMontageHalfTurn, MontageAtOneHundredEightyDegreesShowsTheSampleTurnedAndOverlaps) {
  CheckMontage("montage-180", TurnedMontage(180), 180.0);
}

}  // namespace
