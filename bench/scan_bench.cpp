// The project's benchmark run: the worst scan tick of a whole topography scan
// on the simulated board (512 x 512 and 1024 x 1024, manual clock) as a
// fraction of the 65 ms budget, then the numeric kernels the processing
// relies on: FFT rows (against FFTW where it is installed; fft2d_bench
// compares the 2-D transforms) and the least-squares fits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/fft.h"
#include "base/image_header.h"
#include "base/least_squares.h"
#include "base/memory.h"
#include "bench/fftw_loader.h"
#include "platform/clock.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/option_flags.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

// Simulated time moves only by AdvanceMs, while the steady clock measures just the
// dl_MainScanFunction1 calls. The result is therefore the counter set at the end; the time the
// benchmark library reports also covers setup, board service and teardown.
void BM_ScanTick(benchmark::State& state) {
  const auto n = static_cast<i16>(state.range(0));
  ol::ManualClock clock;
  // The previous clock is kept because the manual one lives on this stack frame: each way out has
  // to put the old one back.
  ol::Clock* previous = ol::SetClock(&clock);
  ol::DaqSimReset();
  ol::DaqSimSetBoard("DT3016");
  LibraryInitialised = 1;
  IntClkFlag = 1;
  if (stm_init() != 1 || InitialiseScanModule() != 0) {
    state.SkipWithError("board");
    ol::SetClock(previous);
    return;
  }
  // Plays the host window's part: messages 1124 to 1135 sent to window 1 go on to the scan
  // library. The 1 tested here has to match ScanHostWindow below.
  ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
    if (window == 1 && message >= 1124 && message <= 1135)
      dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                        static_cast<i32>(lparam));
  });
  ScanHostWindow = 1;
  ScanChannels[0] = {1, 1};
  ScanCondition.acqMode = 3;
  double worst = 0.0;
  for (auto _ : state) {
    scan_nx = scan_ny = n;
    scan_pa = 1;
    scan_pl = n;
    CurBufRecv = CurPointRecv = CurLineProc = 0;
    // The item as the scan start makes it: the end of the scan frees it.
    ImageHeaderType* item = AllocateHeader();
    InitImageHeader(item, n, n);
    item->kind = kKindImage;
    ScanSlots[0] = item;
    // The order matters: image memory, buffers and acquisition setup come before the converter
    // starts, and the first step to fail keeps the later ones from running.
    if (!AllocImageData(item) || InitialiseBuffers2821(3, 0) != 0 || !Initialise2821_Acq(3) ||
        ol::olDaStart(DAQBoard.ad) != 0) {
      state.SkipWithError("scan start");
      break;
    }
    ScanMode = kScanScanning;
    wint_MainScanFunctionType record{};
    // The loop ends when ScanMode leaves kScanScanning. The cap of 100000 ticks, 6500 s of
    // simulated time, stops a scan that never finishes from hanging the benchmark.
    for (int ticks = 0; ScanMode.load() == kScanScanning && ticks < 100000; ++ticks) {
      // The clock advances and the board is serviced before the stopwatch starts, so the
      // simulation's own work does not count against the tick.
      clock.AdvanceMs(65);
      ol::DaqService();
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(dl_MainScanFunction1(&record));
      worst = std::max(
          worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The converter is stopped first, so that the buffers are not released under a running
    // acquisition.
    OLAbort(DAQBoard.ad);
    DeallocateBuffers2821(3);
    FreeScanImage(&ScanSlots[0]);
  }
  // Both values are in seconds: a worst tick of 0.0013 s gives 0.02, and 1 would mean the whole
  // budget is used.
  state.counters["worst_tick_budget_fraction"] = worst / 0.065;
  ScanMode = kScanIdle;
  // A break out of the loop skips the release at its end, so this call covers an item still held
  // in slot 0.
  FreeScanImage(&ScanSlots[0]);
  FinishScanMenu();
  stm_close();
  ol::SetDaqMessageSink(nullptr);
  ol::DaqSimReset();
  ol::SetClock(previous);
}
BENCHMARK(BM_ScanTick)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

using vorlan::bench::Fftw;
using vorlan::bench::GetFftw;
using vorlan::bench::RandomComplex;

// Mean seconds of one FFTW run of `plan`, over enough runs to fill ~0.2 s.
double TimeFftw(Fftw::Plan plan) {
  const auto& f = GetFftw();
  // One untimed run first, so that first-use costs such as cold caches stay out of the mean.
  f.execute(plan);
  int runs = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> spent{};
  // The body runs before the test, so runs is at least 1 when it divides. At 2 us a run, about
  // 100000 runs fill the time.
  do {
    f.execute(plan);
    ++runs;
    spent = std::chrono::steady_clock::now() - start;
  } while (spent.count() < 0.2);
  return spent.count() / runs;
}

// Takes both times in seconds. With ours at 6e-6 and FFTW at 2e-6, vs_fftw is 3 and fftw_us is 2;
// below 1 ours is faster.
void SetRatio(benchmark::State& state, double ours, double fftw) {
  state.counters["vs_fftw"] = ours / fftw;
  state.counters["fftw_us"] = fftw * 1e6;
}

void BM_Fft1024Row(benchmark::State& state) {
  const auto input = RandomComplex(1024);
  auto data = input;
  for (auto _ : state) {
    // The transform overwrites data, so each run starts from a fresh copy of the input, and the
    // copy is part of the measured time. The 10 is the power of two: 2^10 = 1024 points.
    std::memcpy(data.data(), input.data(), input.size() * sizeof(f32));
    FFT(data.data(), 10, 1);
    benchmark::DoNotOptimize(data.data());
  }
  const auto& f = GetFftw();
  // Without FFTW the row time is still reported, just without the two comparison counters.
  if (!f.ok) return;
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRuns = 2000;
  // Timed again by hand, because the ratio needs a mean in seconds inside this function.
  for (int i = 0; i < kRuns; ++i) {
    std::memcpy(data.data(), input.data(), input.size() * sizeof(f32));
    FFT(data.data(), 10, 1);
  }
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
  // A separate output array makes the plan out of place, so repeated executions keep reading the
  // same input.
  auto out = input;
  auto plan = f.plan1d(1024, data.data(), out.data(), Fftw::kForward, Fftw::kEstimate);
  SetRatio(state, ours, TimeFftw(plan));
  f.destroy(plan);
}
BENCHMARK(BM_Fft1024Row);

// A smooth line of 1024 points with a little noise, as a scan line is.
std::vector<f64> LineSamples(std::vector<f64>& x) {
  // The fixed seed gives each degree the same noise to fit.
  std::mt19937 rng(2);
  std::uniform_real_distribution<f64> noise(-0.01, 0.01);
  x.resize(1024);
  std::vector<f64> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<f64>(i) / 1024.0;
    // A cubic, so degree 1 is too low for it, 3 matches and 9 has terms to spare. At i = 512, x is
    // 0.5 and y is 0.7875 before noise.
    y[i] = 1.0 + 0.5 * x[i] - 2.0 * x[i] * x[i] + 0.3 * x[i] * x[i] * x[i] + noise(rng);
  }
  return y;
}

void BM_PolyFitLine1024(benchmark::State& state) {
  const auto degree = static_cast<i16>(state.range(0));
  std::vector<f64> x;
  const auto y = LineSamples(x);
  // A polynomial has one coefficient more than its degree, the constant term: degree 3 needs 4.
  std::vector<f64> coefficients(static_cast<size_t>(degree) + 1), fitted(x.size());
  f64 sd, r2, r;
  i16 singular;
  for (auto _ : state) {
    PolyFitDouble(x.data(), y.data(), static_cast<i16>(x.size()), degree, coefficients.data(),
                  fitted.data(), nullptr, &sd, nullptr, &r2, &r, &singular);
    benchmark::DoNotOptimize(fitted.data());
  }
}
BENCHMARK(BM_PolyFitLine1024)->Arg(1)->Arg(3)->Arg(9);

// The plane through a 128 x 128 patch: two regressors, 16384 observations.
void BM_RegressionPlane128(benchmark::State& state) {
  // The observation count is passed as i16: 128 x 128 = 16384 fits below 32767, whereas 256 x 256
  // would not.
  constexpr int n = 128;
  std::vector<f64> x(2 * n * n), y(n * n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<f64> noise(-0.5, 0.5);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Regressors are interleaved per observation, column then row. For r = 1, c = 2 the
      // observation is 130, so x[260] = 2, x[261] = 1 and y is 100.3 before noise.
      x[2 * (r * n + c)] = c;
      x[2 * (r * n + c) + 1] = r;
      y[r * n + c] = 100.0 + 0.2 * c - 0.1 * r + noise(rng);
    }
  f64 coefficients[3], sd, r2, rr;
  i16 singular;
  for (auto _ : state) {
    MultipleLinearRegression(x.data(), y.data(), 2, static_cast<i16>(n * n), coefficients, nullptr,
                             nullptr, &sd, nullptr, &r2, &rr, &singular);
    benchmark::DoNotOptimize(coefficients);
  }
}
BENCHMARK(BM_RegressionPlane128);

// The largest system the inversion takes.
void BM_InvertMatrix50(benchmark::State& state) {
  constexpr int n = kMaxInvertOrder;
  std::vector<f64> a(n * n), b(n), solution(n), inverse(n * n);
  std::mt19937 rng(4);
  std::uniform_real_distribution<f64> u(-1, 1);
  // Adding n to the diagonal keeps it at n - 1 or more, while the other n - 1 entries of a row are
  // at most 1 in size, so the matrix stays well away from singular.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = u(rng) + (i == j ? n : 0);
  f64 determinant;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) b[i] = i;
    InvertMatrixGaussJordan(a.data(), b.data(), n, solution.data(), inverse.data(), &determinant);
    benchmark::DoNotOptimize(inverse.data());
  }
}
BENCHMARK(BM_InvertMatrix50);

}  // namespace

BENCHMARK_MAIN();
