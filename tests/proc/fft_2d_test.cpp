#include "proc/imaging/fft_2d.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "base/fft.h"

namespace {

std::vector<f32> RandomComplex(int nx, int ny, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<f32> u(-1000, 1000);
  std::vector<f32> v(2 * static_cast<std::size_t>(nx) * ny);
  for (auto& x : v) x = u(rng);
  return v;
}

int Log2(int n) { return std::countr_zero(static_cast<unsigned>(n)); }

// Every row, then every column, through the 1-D kernel.
void RowsThenColumns(std::vector<f32>& d, int nx, int ny, int forward) {
  for (int r = 0; r < ny; ++r)
    FFT(d.data() + 2 * static_cast<std::size_t>(r) * nx, Log2(nx), forward);
  std::vector<f32> column(2 * ny);
  for (int c = 0; c < nx; ++c) {
    for (int r = 0; r < ny; ++r) {
      column[2 * r] = d[2 * (static_cast<std::size_t>(r) * nx + c)];
      column[2 * r + 1] = d[2 * (static_cast<std::size_t>(r) * nx + c) + 1];
    }
    FFT(column.data(), Log2(ny), forward);
    for (int r = 0; r < ny; ++r) {
      d[2 * (static_cast<std::size_t>(r) * nx + c)] = column[2 * r];
      d[2 * (static_cast<std::size_t>(r) * nx + c) + 1] = column[2 * r + 1];
    }
  }
}

bool Transform2D(std::vector<f32>& d, int nx, int ny, int forward,
                 const Fft2DProgress* progress = nullptr) {
  std::vector<u8> work(FFT2DWorkBytes(Log2(ny), Log2(nx)));
  return FFT2D(d.data(), work.data(), Log2(ny), Log2(nx), forward, progress);
}

struct IsaGuard {
  ~IsaGuard() {
    for (Fft2DIsa isa : {Fft2DIsa::kAvx512, Fft2DIsa::kAvx2, Fft2DIsa::kBaseline})
      if (UseFft2DIsa(isa)) return;
  }
};

// Each row and column is bit for bit the 1-D kernel's, on every instruction
// set the processor offers, both directions, square and oblong, fewer rows
// or columns than a block holds among them.
TEST(Fft2D, EveryRowAndColumnIsTheOneDimensionalKernels) {
  IsaGuard restore;
  const int sizes[][2] = {{2, 2}, {8, 4}, {2, 64}, {64, 2}, {16, 16}, {256, 128}, {32, 1024}};
  for (Fft2DIsa isa : {Fft2DIsa::kBaseline, Fft2DIsa::kAvx2, Fft2DIsa::kAvx512}) {
    if (!UseFft2DIsa(isa)) continue;
    for (const auto& s : sizes) {
      for (int forward : {1, 0}) {
        const int nx = s[0], ny = s[1];
        auto ours = RandomComplex(nx, ny, static_cast<unsigned>(nx * 31 + ny));
        // Signed zeros and subnormals take the same path.
        ours[0] = -0.0f;
        ours[3] = 1e-41f;
        auto reference = ours;
        ASSERT_TRUE(Transform2D(ours, nx, ny, forward));
        RowsThenColumns(reference, nx, ny, forward);
        EXPECT_EQ(std::memcmp(ours.data(), reference.data(), ours.size() * sizeof(f32)), 0)
            << "isa " << static_cast<int>(isa) << " " << nx << " x " << ny << " forward "
            << forward;
      }
    }
  }
}

// The forward transform is the discrete Fourier transform of the image
// scaled by 1/(nx ny) (numpy.fft.fft2(x) / x.size), to single precision;
// the inverse brings the image back.
TEST(Fft2D, ForwardIsTheScaledDftAndInverseRestores) {
  const int nx = 16, ny = 8;
  const auto input = RandomComplex(nx, ny, 7);
  auto d = input;
  ASSERT_TRUE(Transform2D(d, nx, ny, 1));
  f64 largest = 0, worst = 0;
  for (int v = 0; v < ny; ++v) {
    for (int u = 0; u < nx; ++u) {
      std::complex<f64> sum = 0;
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          const std::size_t i = 2 * (static_cast<std::size_t>(y) * nx + x);
          const f64 a = -2 * M_PI * (static_cast<f64>(u) * x / nx + static_cast<f64>(v) * y / ny);
          sum += std::complex<f64>(input[i], input[i + 1]) * std::polar(1.0, a);
        }
      }
      sum /= nx * ny;
      const std::size_t i = 2 * (static_cast<std::size_t>(v) * nx + u);
      largest = std::max(largest, std::abs(sum));
      worst = std::max(worst, std::abs(sum - std::complex<f64>(d[i], d[i + 1])));
    }
  }
  EXPECT_LT(worst, largest * 1e-6);
  ASSERT_TRUE(Transform2D(d, nx, ny, 0));
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], input[i], 1e-3) << i;
}

// Progress comes before each block of sixteen rows or columns and once at
// the end; a false answer stops the transform there.
TEST(Fft2D, ProgressByBlocksAndCancel) {
  struct Seen {
    std::vector<i32> done;
    i32 total = 0;
    std::size_t stopAt = 1000;
  } seen;
  Fft2DProgress progress{&seen, [](void* c, i32 done, i32 total) {
                           auto* s = static_cast<Seen*>(c);
                           s->done.push_back(done);
                           s->total = total;
                           return s->done.size() < s->stopAt;
                         }};
  auto d = RandomComplex(32, 64, 3);
  ASSERT_TRUE(Transform2D(d, 32, 64, 1, &progress));
  EXPECT_EQ(seen.total, 96);
  EXPECT_EQ(seen.done, (std::vector<i32>{0, 16, 32, 48, 64, 80, 96}));
  seen.done.clear();
  seen.stopAt = 2;
  EXPECT_FALSE(Transform2D(d, 32, 64, 1, &progress));
  EXPECT_EQ(seen.done, (std::vector<i32>{0, 16}));
}

TEST(Fft2D, SizesOutOfRangeDoNothing) {
  EXPECT_EQ(FFT2DWorkBytes(0, 4), 0u);
  EXPECT_EQ(FFT2DWorkBytes(4, 13), 0u);
  std::vector<f32> d(8, 1.0f);
  u8 work[64];
  EXPECT_FALSE(FFT2D(d.data(), work, 0, 2, 1, nullptr));
  EXPECT_EQ(d, std::vector<f32>(8, 1.0f));
}

}  // namespace
