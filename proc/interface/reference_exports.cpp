// The export that opens the reference-spectrum browser over the current
// image.
#include "base/data_items.h"
#include "base/image_header.h"
#include "proc/interface/library_records.h"
#include "proc/interface/proc_frame.h"
#include "proc/spectra/reference_browser.h"
#include "vorlan/proclib_spectra.h"

void dl_ShowSPSSpectrum() {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("DLL_ShowSPSSpectrum ");
  const ImageHeaderType* cur = GetCurrentData();
  if (cur == nullptr || cur->spsRefData == nullptr) return;
  ShowSPSRefSpec(nullptr, 1, 0, 0);
  OpenItemDialog(kSelectReferenceSpectra);
}
