// The oscilloscope's parameter record as the host hands it over by pointer:
// kept through dl_SetOscilParam and handed back, then used to arm a block
// on the simulated board, which completes on a manual clock, and to convert
// it into the host's buffer of 2 x 2048 values. The first byte gives the
// milliseconds the block may take; the rest fills the record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/scan_fuzz_support.h"
#include "platform/clock.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_state.h"
#include "scan/hardware/stored_blocks.h"
#include "vorlan/scanlib_oscilloscope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace pf = vorlan::platform;
  static pf::ManualClock clock;
  static const bool started = [] {
    pf::SetClock(&clock);
    vorlan::fuzz::StartScanLibrary();
    ScanHostWindow = 1;
    dl_InitOscil(7);
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  const unsigned ms = data[0];
  ++data;
  --size;

  ScanMode = kScanClosed;  // no scan holds the board
  wint_OscilParamType record{};
  std::memcpy(&record, data, std::min(size, sizeof record));
  wint_OscilParamType kept = record;
  dl_SetOscilParam(&kept);
  dl_GetOscilParam(&kept);

  std::vector<i16> buffer(2 * kOscilMaxPoints);
  if (dl_StartOscilDA(&record) == 0) {
    clock.AdvanceMs(ms);
    pf::DaqService();
    dl_GetOscilData(buffer.data(), &record);
  }
  dl_FinishOscil();
  dl_InitOscil(7);
  vorlan::fuzz::EndScanInput();
  return 0;
}
