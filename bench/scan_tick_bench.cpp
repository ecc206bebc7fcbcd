// The worst scan tick of a whole topography scan on the simulated board, as
// a fraction of the 65 ms budget: every tick forwards the board's messages
// and runs dl_MainScanFunction1 on a 512 x 512 and a 1024 x 1024 image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/image_header.h"
#include "platform/clock.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/interface/option_flags.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

// Image and pixels belong to this function and serve all iterations, and only the
// dl_MainScanFunction1 call is timed. The worst value is a maximum over the ticks, not a mean.
void BM_ScanTick(benchmark::State& state) {
  const auto n = static_cast<i16>(state.range(0));
  ol::ManualClock clock;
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
  // The lambda captures nothing and filters on window 1, the value given to ScanHostWindow just
  // below.
  ol::SetDaqMessageSink([](u32 window, u32 message, u32 wparam, u32 lparam) {
    if (window == 1 && message >= 1124 && message <= 1135)
      dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam), static_cast<i32>(lparam));
  });
  ScanHostWindow = 1;
  std::vector<u16> pixels(static_cast<size_t>(n) * n);
  auto item = std::make_unique<ImageHeaderType>();
  // The header only points at the vector's memory, so pixels has to outlive every tick that writes
  // the image.
  item->pixelData = pixels.data();
  item->nx = item->ny = n;
  item->kind = kKindImage;
  ScanSlots[0] = item.get();
  ScanChannels[0] = {1, 1};
  double worst = 0.0;
  for (auto _ : state) {
    scan_nx = scan_ny = n;
    scan_pa = 1;
    scan_pl = n;
    // The receive and processing positions are globals, so they go back to zero for a scan to
    // begin at the first line.
    CurBufRecv = CurPointRecv = CurLineProc = 0;
    if (InitialiseBuffers2821(3, 0) != 0 || !Initialise2821_Acq(3) || ol::olDaStart(DAQBoard.ad) != 0) {
      state.SkipWithError("scan start");
      break;
    }
    ScanMode = kScanScanning;
    wint_MainScanFunctionType record{};
    // Each tick stands for 65 ms of board time, however briefly it really runs; the cap bounds a
    // scan that does not end by itself.
    for (int ticks = 0; ScanMode.load() == kScanScanning && ticks < 100000; ++ticks) {
      clock.AdvanceMs(65);
      ol::DaqService();
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(dl_MainScanFunction1(&record));
      worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    OLAbort(DAQBoard.ad);
    DeallocateBuffers2821(3);
  }
  state.counters["worst_tick_budget_fraction"] = worst / 0.065;
  ScanMode = kScanIdle;
  // The slot holds a borrowed pointer, so it is cleared before item frees the header on return.
  ScanSlots[0] = nullptr;
  FinishScanMenu();
  stm_close();
  ol::SetDaqMessageSink(nullptr);
  ol::DaqSimReset();
  ol::SetClock(previous);
}
// One iteration is already a complete scan with many ticks to take the maximum from.
BENCHMARK(BM_ScanTick)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
