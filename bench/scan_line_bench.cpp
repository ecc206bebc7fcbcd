// One tick's line acquisition and conversion: a whole buffer ring taken into
// an image line by line, reported per line and as a fraction of the 65 ms
// tick budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/image_header.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/option_flags.h"

namespace {

void BM_ScanLine(benchmark::State& state) {
  const auto nx = static_cast<i16>(state.range(0));
  const i16 ny = 64;
  std::vector<u32> handles(kMaxScanBuffers);
  std::vector<u16*> addresses(kMaxScanBuffers);
  std::vector<u8> free_flags(kMaxScanBuffers, 1);
  BufferHandles = handles.data();
  BufferAddresses = addresses.data();
  BufferFree = free_flags.data();
  AllInternalFlag = 1;  // synthetic buffers, no board
  scan_nx = nx;
  scan_ny = ny;
  scan_pa = 1;
  scan_pl = nx;
  ScanChannels[0] = {1, 1};
  std::vector<u16> pixels(static_cast<size_t>(nx) * ny);
  auto item = std::make_unique<ImageHeaderType>();
  item->pixelData = pixels.data();
  if (InitialiseBuffers2821(3, 0) != 0) {
    state.SkipWithError("buffers");
    return;
  }
  for (int b = 0; b < ny; ++b)
    for (int s = 0; s < nx; ++s) BufferAddresses[b][s] = static_cast<u16>(0x8000 + s);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CurBufRecv = CurPointRecv = 0;
    ScanMode = kScanScanning;
    for (int line = 0; line < ny; ++line) benchmark::DoNotOptimize(GetNewScanLine(item.get(), 3));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * ny);
  // One line's share of the 65 ms tick budget.
  const double lines = static_cast<double>(state.iterations()) * ny;
  state.counters["budget_fraction_per_line"] = lines > 0 ? seconds / lines / 0.065 : 0.0;
  DeallocateBuffers2821(3);
  AllInternalFlag = 0;
  BufferHandles = nullptr;
  BufferAddresses = nullptr;
  BufferFree = nullptr;
}
BENCHMARK(BM_ScanLine)->Arg(512)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
