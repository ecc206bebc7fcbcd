// The particle kernels: labelling, erosion and dilation against
// scipy.ndimage on random masks (particle_reference.py checks the case
// file), and the measurements and limits on small planes.
#include "proc/imaging/particle_kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "python_reference.h"

namespace {

using Plane = std::vector<u16>;

// A plane from rows of '#' (particle) and '.' (background).
Plane FromRows(const std::vector<std::string>& rows) {
  // The rows are joined without their width, so they must be equally long and the caller must pass
  // that width on as nx.
  Plane p;
  for (const std::string& r : rows)
    for (char c : r) p.push_back(c == '#' ? kParticleLevel : 0);
  return p;
}

std::string ToRows(const Plane& p, i32 nx) {
  std::string s;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Any value but 0 prints as '#', so a label shows the same as kParticleLevel.
    s += p[i] != 0 ? '#' : '.';
    if (i % nx == std::size_t(nx) - 1) s += '\n';
  }
  return s;
}

// The plane is taken by value because the scan needs writable pixels. The height follows from the
// size divided by nx.
i32 CountParticles(Plane p, i32 nx, i32 connectivity) {
  ParticleTable t;
  EXPECT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), nx, i32(p.size()) / nx), connectivity, 1,
                               1, &t),
            ScanResult::kDone);
  return t.Count();
}

std::filesystem::path TestFolder() {
  // VORLAN_TEST_TMP moves the case file elsewhere; without it the system's temporary folder is
  // used.
  const char* tmp = std::getenv("VORLAN_TEST_TMP");
  std::filesystem::path dir = tmp != nullptr ? tmp : std::filesystem::temp_directory_path();
  dir /= "particle_reference";
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(ParticleKernels, LabellingErosionAndDilationAgreeWithScipy) {
  if (!PythonHasModule("scipy"))
    GTEST_SKIP() << "python3-scipy is not installed (scripts/deps.sh installs it)";
  const std::filesystem::path cases = TestFolder() / "particle_cases.txt";
  std::ofstream out(cases);
  // The fixed seed gives the same masks on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(39);
  auto line = [&out](const auto& values) {
    for (auto v : values) out << static_cast<i64>(v) << ' ';
    out << '\n';
  };
  struct Size {
    i32 nx, ny;
  };
  // 4 sizes, 3 densities and 2 connectivities make 24 cases. The 1 x 17 plane has no left or right
  // neighbours at all.
  for (const Size size : {Size{37, 23}, Size{64, 64}, Size{1, 17}, Size{90, 41}})
    for (const double density : {0.3, 0.55, 0.7})
      for (const i32 connectivity : {4, 8}) {
        const i32 nx = size.nx, ny = size.ny;
        std::bernoulli_distribution on(density);
        Plane mask(std::size_t(nx) * ny);
        for (u16& p : mask) p = on(rng) ? kParticleLevel : 0;
        // Labels by the fill, numbered in the order the raster meets them.
        Plane labels = mask;
        // This is a view on the storage of labels, so the fills below write into labels itself.
        const PixelPlane lp = PixelPlane::Whole(labels.data(), nx, ny);
        u16 next = 1;
        for (u16& p : labels)
          if (p == kParticleLevel) p = 1;
        // Pixels were set to 1 to mean not yet filled. Fill values start at 3, so they cannot be
        // taken for an unfilled pixel.
        std::vector<i32> numbered(labels.size(), 0);
        for (i32 i = 0; i < nx * ny; ++i)
          if (labels[i] == 1) {
            // The first particle raises next to 2 and is filled with 3, the second with 4. Taking
            // 2 off afterwards gives the numbers 1, 2 and so on.
            ++next;
            ASSERT_EQ(FillParticlePixels(lp, i % nx, i / nx, connectivity, u16(next + 1), nullptr),
                      FillResult::kFilled);
          }
        for (i32 i = 0; i < nx * ny; ++i) numbered[i] = labels[i] == 0 ? 0 : labels[i] - 2;
        Plane scanned = mask;
        ParticleTable t;
        ASSERT_EQ(
            ScanParticlePixels(PixelPlane::Whole(scanned.data(), nx, ny), connectivity, 1, 1, &t),
            ScanResult::kDone);
        // The scan gets writable pixels but must hand them back as they were.
        EXPECT_EQ(scanned, mask);
        std::vector<i32> boxes;
        for (i32 k = 0; k < t.Count(); ++k)
          boxes.insert(boxes.end(), {t.x0[k], t.y0[k], t.x1[k], t.y1[k]});
        Plane eroded(mask.size()), dilated(mask.size());
        const ImageView view = ImageView::Whole(mask.data(), nx, ny);
        ErodePixels(view, connectivity, eroded.data());
        DilatePixels(view, connectivity, dilated.data());
        // The reference works on 0 and 1, so kParticleLevel is not written to the file.
        auto ones = [](const Plane& p) {
          std::vector<i32> v;
          for (u16 x : p) v.push_back(x != 0);
          return v;
        };
        // A case is this header and then six lines: mask, labels, pixel counts, boxes, eroded and
        // dilated. The order is the file format, so a change here needs the same change in
        // particle_reference.py.
        out << nx << ' ' << ny << ' ' << connectivity << '\n';
        line(ones(mask));
        line(numbered);
        line(t.pixels);
        line(boxes);
        line(ones(eroded));
        line(ones(dilated));
      }
  // Closing flushes the stream; otherwise the script could read a file that lacks its last cases.
  out.close();
  const std::string command = ReferenceCommand("particle_reference.py", cases);
  // The verdict is the script's exit status, and a failure prints the command so that it can be
  // run by hand.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ParticleKernels, ConnectivityDecidesWhatTouches) {
  // The two squares meet only at the corner between (1, 1) and (2, 2), which counts as touching
  // with 8-connectivity alone.
  const Plane corner = FromRows({"##...", "##...", "..##.", "..##.", "....."});
  EXPECT_EQ(CountParticles(corner, 5, 4), 2);
  EXPECT_EQ(CountParticles(corner, 5, 8), 1);
  // A U is filled whole from the top of either arm.
  const Plane u = FromRows({"#...#", "#...#", "#####"});
  // From either seed the fill must go down one arm, along the bottom row and up the other, so a
  // single downward pass would not do.
  for (const i32 seed : {0, 4}) {
    Plane p = u;
    ImageRect box{};
    EXPECT_EQ(FillParticlePixels(PixelPlane::Whole(p.data(), 5, 3), seed, 0, 4, 7, &box),
              FillResult::kFilled);
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], u[i] != 0 ? 7 : 0);
    EXPECT_EQ(box.left, 0);
    // Box edges are inclusive: a width of 5 gives right 4 and a height of 3 gives bottom 2.
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 2);
    // Filling again with the same value changes nothing.
    EXPECT_EQ(FillParticlePixels(PixelPlane::Whole(p.data(), 5, 3), seed, 0, 4, 7, &box),
              FillResult::kUnchanged);
  }
}

TEST(ParticleKernels, ErosionAndDilationShapes) {
  const Plane line = FromRows({".....", "#####", "....."});
  Plane out(line.size());
  // Each pixel of the line has background above and below it, so none survives.
  ErodePixels(ImageView::Whole(line.data(), 5, 3), 4, out.data());
  EXPECT_EQ(ToRows(out, 5), ".....\n.....\n.....\n");
  const Plane dot = FromRows({".....", ".....", "..#..", ".....", "....."});
  // The kernels get a bare pointer with no size, so the buffer must grow from 15 to 25 pixels
  // first.
  out.assign(dot.size(), 0);
  DilatePixels(ImageView::Whole(dot.data(), 5, 5), 4, out.data());
  EXPECT_EQ(ToRows(out, 5), ".....\n..#..\n.###.\n..#..\n.....\n");
  DilatePixels(ImageView::Whole(dot.data(), 5, 5), 8, out.data());
  EXPECT_EQ(ToRows(out, 5), ".....\n.###.\n.###.\n.###.\n.....\n");
  // The edge of the image is no background: a full image stays full.
  const Plane full(9, kParticleLevel);
  Plane eroded(9);
  // If pixels outside the plane counted as background, only the centre would stay.
  ErodePixels(ImageView::Whole(full.data(), 3, 3), 8, eroded.data());
  EXPECT_EQ(eroded, full);
}

TEST(ParticleKernels, MeasurementsOfASquareAndAPixel) {
  Plane p = FromRows({".......", ".###...", ".###...", ".###...", "......#"});
  ParticleTable t;
  ASSERT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 7, 5), 4, 1, 1, &t), ScanResult::kDone);
  ASSERT_EQ(t.Count(), 2);
  // Five right steps and two down steps along the border of the square.
  EXPECT_EQ(t.pixels[0], 9u);
  EXPECT_DOUBLE_EQ(t.area[0], 9);
  EXPECT_DOUBLE_EQ(t.perimeter[0], 7);
  EXPECT_EQ(t.x0[0], 1);
  EXPECT_EQ(t.y1[0], 3);
  EXPECT_EQ(t.pixels[1], 1u);
  // A single pixel has no border step to a neighbour, so its perimeter is 0.
  EXPECT_DOUBLE_EQ(t.perimeter[1], 0);
  // Physical spacings scale the area and the steps.
  ASSERT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 7, 5), 4, 2, 3, &t), ScanResult::kDone);
  // 9 pixels of 2 x 3 each. The table still held the first scan, so index 0 also shows that a new
  // scan replaces old rows and does not append.
  EXPECT_DOUBLE_EQ(t.area[0], 54);
  EXPECT_DOUBLE_EQ(t.perimeter[0], 5 * 2 + 2 * 3);
}

TEST(ParticleKernels, APixelInsideAnotherParticlesBoxCountsOnlyForItself) {
  // The lone pixel comes first in the raster and lies in the L's box: the
  // L's measurement must not take it in.
  Plane p = FromRows({"#.#", "..#", "###"});
  ParticleTable t;
  ASSERT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 3, 3), 4, 1, 1, &t), ScanResult::kDone);
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t.pixels[0], 1u);
  // The L's 3 x 3 box holds 6 particle pixels, so counting everything in the box would give 6.
  EXPECT_EQ(t.pixels[1], 5u);
}

TEST(ParticleKernels, MoreParticlesThanTheCountHoldsAreRefused) {
  // A 256 x 256 checkerboard is 32768 particles with 4-connectivity.
  Plane p(256 * 256);
  for (i32 i = 0; i < 256 * 256; ++i) p[i] = ((i % 256) + (i / 256)) % 2 == 0 ? kParticleLevel : 0;
  const Plane before = p;
  ParticleTable t;
  EXPECT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 256, 256), 4, 1, 1, &t),
            ScanResult::kTooManyParticles);
  // A refused scan leaves no partial table, and the plane is restored as well, which the second
  // scan below relies on.
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(p, before);
  EXPECT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 256, 256), 8, 1, 1, &t),
            ScanResult::kDone);
  // Diagonal contact joins all the squares of one colour into a single particle.
  EXPECT_EQ(t.Count(), 1);
}

TEST(ParticleKernels, ScanStopsWhenProgressSaysSo) {
  Plane p = FromRows({"#.#", "...", "#.#"});
  ParticleTable t;
  EXPECT_EQ(ScanParticlePixels(PixelPlane::Whole(p.data(), 3, 3), 4, 1, 1, &t,
                               [](i32 row) { return row < 2; }),
            ScanResult::kCancelled);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(p, FromRows({"#.#", "...", "#.#"}));
}

TEST(ParticleKernels, BilevelByDisplayLevels) {
  u8 lut[256];
  // The table is inverted so that skipping it would show: raw levels 0, 64, 128 and 255 would put
  // only the third pixel in the window 100 to 200.
  for (i32 i = 0; i < 256; ++i) lut[i] = static_cast<u8>(255 - i);
  // The high byte picks the table entry: 0x4000 gives entry 64, which holds 191.
  const Plane src = {0x0000, 0x4000, 0x8000, 0xFF00};
  Plane dst(4);
  BilevelPixels(ImageView::Whole(src.data(), 4, 1), lut, 100, 200, dst.data());
  // Levels 255, 191, 127, 0.
  EXPECT_EQ(dst, (Plane{0, kParticleLevel, kParticleLevel, 0}));
  // The result holds just 0 and kParticleLevel and passes as bilevel, while the source with its
  // four values does not.
  EXPECT_TRUE(IsBilevelPixels(ImageView::Whole(dst.data(), 4, 1)));
  EXPECT_FALSE(IsBilevelPixels(ImageView::Whole(src.data(), 4, 1)));
}

}  // namespace
