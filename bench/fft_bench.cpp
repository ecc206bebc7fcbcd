// FFT timings: 1024-point rows and 2-D transforms of 512 x 512 and
// 1024 x 1024 images (one pass over the rows, one over the columns). Where
// FFTW is installed, the same transform is timed with it on the same data
// and the counter "vs_fftw" gives our time divided by FFTW's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "base/fft.h"

namespace {

// FFTW is loaded at run time so that the libraries never depend on it.
struct Fftw {
  using Plan = void*;
  Plan (*plan1d)(int, void*, void*, int, unsigned) = nullptr;
  Plan (*plan2d)(int, int, void*, void*, int, unsigned) = nullptr;
  void (*execute)(Plan) = nullptr;
  void (*destroy)(Plan) = nullptr;
  bool ok = false;

  Fftw() {
    void* h = dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    plan1d = reinterpret_cast<decltype(plan1d)>(dlsym(h, "fftwf_plan_dft_1d"));
    plan2d = reinterpret_cast<decltype(plan2d)>(dlsym(h, "fftwf_plan_dft_2d"));
    execute = reinterpret_cast<decltype(execute)>(dlsym(h, "fftwf_execute"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(h, "fftwf_destroy_plan"));
    ok = plan1d && plan2d && execute && destroy;
  }
};

const Fftw& GetFftw() {
  static const Fftw f;
  return f;
}

constexpr int kForward = -1;
constexpr unsigned kEstimate = 1u << 6;

std::vector<f32> RandomComplex(size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<f32> u(-1, 1);
  std::vector<f32> v(2 * n);
  for (auto& x : v) x = u(rng);
  return v;
}

// Row pass then column pass, as the image transform does it.
void Fft2D(f32* data, int m, std::vector<f32>& column) {
  const int n = 1 << m;
  for (int r = 0; r < n; ++r) FFT(data + 2 * static_cast<size_t>(r) * n, m, 1);
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) {
      column[2 * r] = data[2 * (static_cast<size_t>(r) * n + c)];
      column[2 * r + 1] = data[2 * (static_cast<size_t>(r) * n + c) + 1];
    }
    FFT(column.data(), m, 1);
    for (int r = 0; r < n; ++r) {
      data[2 * (static_cast<size_t>(r) * n + c)] = column[2 * r];
      data[2 * (static_cast<size_t>(r) * n + c) + 1] = column[2 * r + 1];
    }
  }
}

// Mean seconds of one FFTW run of `plan`, over enough runs to fill ~0.2 s.
double TimeFftw(Fftw::Plan plan) {
  const auto& f = GetFftw();
  f.execute(plan);
  int runs = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> spent{};
  do {
    f.execute(plan);
    ++runs;
    spent = std::chrono::steady_clock::now() - start;
  } while (spent.count() < 0.2);
  return spent.count() / runs;
}

void SetRatio(benchmark::State& state, double ours, double fftw) {
  state.counters["vs_fftw"] = ours / fftw;
  state.counters["fftw_us"] = fftw * 1e6;
}

void BM_Fft1024Row(benchmark::State& state) {
  const auto input = RandomComplex(1024);
  auto data = input;
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), input.size() * sizeof(f32));
    FFT(data.data(), 10, 1);
    benchmark::DoNotOptimize(data.data());
  }
  const auto& f = GetFftw();
  if (!f.ok) return;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRuns = 2000;
  for (int i = 0; i < kRuns; ++i) {
    std::memcpy(data.data(), input.data(), input.size() * sizeof(f32));
    FFT(data.data(), 10, 1);
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
  auto out = input;
  auto plan = f.plan1d(1024, data.data(), out.data(), kForward, kEstimate);
  SetRatio(state, ours, TimeFftw(plan));
  f.destroy(plan);
}
BENCHMARK(BM_Fft1024Row);

void BM_Fft2D(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int n = 1 << m;
  const auto input = RandomComplex(static_cast<size_t>(n) * n);
  auto data = input;
  std::vector<f32> column(2 * n);
  double ours = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(data.data(), input.data(), input.size() * sizeof(f32));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    Fft2D(data.data(), m, column);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(data.data());
  }
  const auto& f = GetFftw();
  if (!f.ok || runs == 0) return;
  auto src = input;
  auto out = input;
  auto plan = f.plan2d(n, n, src.data(), out.data(), kForward, kEstimate);
  SetRatio(state, ours / runs, TimeFftw(plan));
  f.destroy(plan);
}
BENCHMARK(BM_Fft2D)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
