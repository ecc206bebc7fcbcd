// The image FFT's 2-D transform against FFTW (in place, single precision,
// one thread, planned with FFTW_MEASURE and with FFTW_ESTIMATE) on squares
// of 256 to 2048 points. Each round runs the three transforms in turn on the
// same input, so the machine's moods fall on all of them alike; the medians
// and the ratios are reported (vs_measure, vs_estimate: our time over
// FFTW's), for each instruction set of ours the processor has (isa 0 the
// baseline x86-64, 1 AVX2, 2 AVX-512). FFTW is loaded at run time, for the
// benchmark only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/fftw_loader.h"
#include "proc/imaging/fft_2d.h"

namespace {

using vorlan::bench::Fftw;
using vorlan::bench::RandomComplex;

template <typename F>
double Seconds(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_ImageFft2D(benchmark::State& state) {
  const Fftw& fftw = vorlan::bench::GetFftw();
  const int m = static_cast<int>(state.range(0));
  const auto isa = static_cast<Fft2DIsa>(state.range(1));
  if (!UseFft2DIsa(isa)) {
    state.SkipWithError("the processor lacks this instruction set");
    return;
  }
  const int n = 1 << m;
  const auto input = RandomComplex(static_cast<std::size_t>(n) * n);
  const std::size_t bytes = input.size() * sizeof(f32);
  auto data = input;
  std::vector<u8> work(FFT2DWorkBytes(m, m));
  // FFTW plans on its own arrays (measuring overwrites them), in place.
  auto measured = input, estimated = input;
  Fftw::Plan measure = nullptr, estimate = nullptr;
  if (fftw.ok) {
    measure = fftw.plan2d(n, n, measured.data(), measured.data(), Fftw::kForward, Fftw::kMeasure);
    estimate =
        fftw.plan2d(n, n, estimated.data(), estimated.data(), Fftw::kForward, Fftw::kEstimate);
  }
  std::vector<double> ours, withMeasure, withEstimate;
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), bytes);
    ours.push_back(Seconds([&] {
      if (!FFT2D(data.data(), work.data(), m, m, 1, nullptr)) state.SkipWithError("FFT2D");
    }));
    benchmark::DoNotOptimize(data.data());
    if (measure == nullptr || estimate == nullptr) continue;
    state.PauseTiming();
    std::memcpy(measured.data(), input.data(), bytes);
    withMeasure.push_back(Seconds([&] { fftw.execute(measure); }));
    std::memcpy(estimated.data(), input.data(), bytes);
    withEstimate.push_back(Seconds([&] { fftw.execute(estimate); }));
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = Median(ours) * 1e3;
  if (measure != nullptr && estimate != nullptr) {
    state.counters["measure_ms"] = Median(withMeasure) * 1e3;
    state.counters["estimate_ms"] = Median(withEstimate) * 1e3;
    state.counters["vs_measure"] = Median(ours) / Median(withMeasure);
    state.counters["vs_estimate"] = Median(ours) / Median(withEstimate);
    fftw.destroy(measure);
    fftw.destroy(estimate);
  }
}
BENCHMARK(BM_ImageFft2D)
    ->ArgsProduct({benchmark::CreateDenseRange(8, 11, 1),
                   {static_cast<int>(Fft2DIsa::kBaseline), static_cast<int>(Fft2DIsa::kAvx2),
                    static_cast<int>(Fft2DIsa::kAvx512)}})
    ->ArgNames({"log2n", "isa"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
