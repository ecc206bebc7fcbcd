// Image operations on 1024 x 1024 images: plane subtraction, the polynomial
// surface fit, rotations and size conversion, each through the kernel that
// the libraries call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/image_resample.h"
#include "base/levelling_kernels.h"
#include "proc/imaging/fit_kernels.h"
#include "proc/imaging/geometric_transforms.h"

namespace {

// A reproducible tilted test image: the fixed seed gives equal pixels for equal sizes, so runs can
// be compared. The values must fit in 16 bits: at n = 1024 the largest possible is 20000 + 10230 +
// 7161 + 999 = 38390, and sides above 2620 could wrap in the cast.
struct BenchImage {
  int n;
  std::vector<u16> pixels;
  explicit BenchImage(int size) : n(size), pixels(static_cast<size_t>(size) * size) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(0, 999);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        pixels[static_cast<size_t>(r) * n + c] =
            static_cast<u16>(20000 + 10 * c + 7 * r + noise(rng));
  }
  // The view points into `pixels` without copying, so it is valid only while this image lives and
  // the vector is not resized.
  PixelPlane Plane() { return PixelPlane::Whole(pixels.data(), n, n); }
};

// The scan engine's levelling: fit, subtraction and packing of one image.
void BM_SubtractPlane(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BenchImage im(n);
  std::vector<i32> work(im.pixels.size());
  for (auto _ : state) {
    // Widening the pixels to 32 bits is timed as part of the levelling.
    for (size_t i = 0; i < work.size(); ++i) work[i] = im.pixels[i];
    const WorkPlane plane = WorkPlane::Whole(work.data(), n, n);
    f64 coef[3];
    FitPlaneData(plane, coef);
    // The packing below needs the range returned here, so the order fit, subtract, pack is fixed.
    const WorkRange range = SubtractPlaneData(plane, coef, PlaneRangeOver::kWholePlane);
    PackWorkRows(work.data(), im.pixels.data(), range.low, range.high, n, n, n);
    benchmark::DoNotOptimize(im.pixels.data());
  }
}
BENCHMARK(BM_SubtractPlane)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_FitPoly2D(benchmark::State& state) {
  const int n = 1024;
  SurfaceFitRequest request;
  request.degX = request.degY = static_cast<i16>(state.range(0));
  BenchImage src(n), dst(n), bg(n);
  // One f64 per pixel, 8 MiB here, allocated before the loop to keep the allocation out of the
  // timing.
  std::vector<f64> work(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    FitPolySurface(src.Plane(), dst.Plane(), bg.Plane(), request, nullptr, work.data());
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_FitPoly2D)->Arg(1)->Arg(3)->Arg(8)->Arg(19)->Unit(benchmark::kMillisecond);

void BM_RotateByAngle(benchmark::State& state) {
  BenchImage src(1024), dst(1024);
  // Computed once ahead of the loop, so only the pixel work is timed.
  const auto f = RotationFactorsFor(17.5f);
  for (auto _ : state) {
    RotatePixelsAbout(ImageView::Whole(src.pixels.data(), 1024, 1024), 300, 400, f,
                      dst.pixels.data());
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_RotateByAngle)->Unit(benchmark::kMillisecond);

void BM_Rotate90(benchmark::State& state) {
  // The image is square, so a quarter turn fits a destination of the same shape.
  BenchImage src(1024), dst(1024);
  for (auto _ : state) {
    RotatePixels90(ImageView::Whole(src.pixels.data(), 1024, 1024), dst.pixels.data());
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);

void BM_ResamplePlane(benchmark::State& state) {
  // Side of the output; the source stays at 1024. Thus 400 shrinks by 2.56, 512 by exactly 2, and
  // 2048 doubles each side.
  const int n = static_cast<int>(state.range(0));
  BenchImage src(1024);
  std::vector<u16> dst(static_cast<size_t>(n) * n);
  for (auto _ : state) {
    ResamplePlane(src.Plane(), dst.data(), n, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_ResamplePlane)->Arg(400)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
