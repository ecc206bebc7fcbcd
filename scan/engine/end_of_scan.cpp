#include "scan/engine/end_of_scan.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/interface/option_flags.h"

MemHandleType CouplingReference{};
i32 CouplingCorrectionOn = 0;

namespace {
bool Debug() { return DebugFlag.load() != 0; }
}  // namespace

void FreeMemHandle(MemHandleType handle) {
  if (IsMemHandleValid(&handle)) FreeImageMem(handle.allocated, handle.block);
}

void FinishDisplay(i16 restore_offset) {
  if (Debug())
    TracePrintf("FinishDisplay Dis=%d Init=%d Ovrl=%d\n", static_cast<int>(ScanDisplayDisabled),
                static_cast<int>(ScanDisplayInitialised), static_cast<int>(restore_offset));
  if (ScanDisplayDisabled || !ScanDisplayInitialised) return;
  const i16 options = GetDisplayOptions();
  SetDisplayOptions(0);
  const i32 style = DisplaySettings().scaleBarStyle;
  SetScaleBarStyle(8);
  DisplayImageFrame();
  SetScaleBarStyle(style);
  SetFSContents(nullptr, 1);
  SetDisplayMode(SavedDisplayMode);
  ScanDisplayInitialised = 0;
  if (restore_offset) SetDisplayOffset(static_cast<u16>(DisplayOriginX), static_cast<u16>(DisplayOriginY));
  SetDisplayOptions(options);
}

void LapScanPreProcessing(ImageHeaderType** slot) {
  if (!UpDownScan || slot == nullptr || *slot == nullptr) return;
  ImageHeaderType* item = *slot;
  const i32 h = scan_ny / 2;
  if (item->pixelData == nullptr || scan_nx <= 0 || h <= 0) return;
  const std::size_t width = static_cast<std::size_t>(scan_nx);
  i16 grab = LapScan_ImageToGrab;
  if (grab != 1 && grab != 2) {
    ReportError(kInternalError, "LapScanPreProcessing LapScan_ImageToGrab=%d", static_cast<int>(grab));
    grab = 1;
  }
  if (grab == 2) {
    u16* p = item->pixelData;
    for (i32 k = 0; k < h; ++k)
      std::memcpy(p + k * width, p + (static_cast<std::size_t>(h) + h - 1 - k) * width, width * sizeof(u16));
    CurLineProc -= h;
    CurPointRecv -= scan_nx * h;
  }
  MemHandleType handle{item->pixelAllocated, item->pixelData};
  if (ReallocateImageMem(width * h, sizeof(u16), &handle)) {
    // The item follows its block wherever the shrink put it.
    item->pixelAllocated = handle.allocated;
    item->pixelData = static_cast<u16*>(handle.block);
  }
  scan_ny = static_cast<i16>(h);
  item->ny = static_cast<i16>(h);
}

f32 FindZeroCrossingValue(const f32* spectrum, i32 n, i32 start) {
  if (spectrum == nullptr || n <= 0) return FLT_MAX;
  const f32* y = spectrum;
  const f32* x = spectrum + n;
  for (i32 j = std::max(start + 1, 1); j < n; ++j) {
    const bool before = x[j - 1] > 0.0f, after = x[j] > 0.0f;
    if (before == after) continue;
    const f32 t = x[j] == x[j - 1] ? 1.0f : x[j] / (x[j] - x[j - 1]);
    return t * y[j - 1] + (1.0f - t) * y[j];
  }
  return FLT_MAX;
}
