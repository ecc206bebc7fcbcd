// scanlib's display exports: the data windows of an acquisition, the
// preview of a memory-list entry, the memory data list and its thumbnail
// strip, the redisplay of what a window shows, the text header of the
// current item and the file check of the host's dialogs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/ascii_header.h"
#include "base/can_open_file.h"
#include "base/data_items.h"
#include "base/file_paths.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/info_panel.h"
#include "platform/device_context.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/mem_data_list.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/interface/display_exports.h"
#include "scan/interface/measurement_windows.h"
#include "scan/interface/param_values.h"
#include "vorlan/file_checks.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_display.h"

namespace {

constexpr int kStripCell = 128;
constexpr i16 kStripFrame = -1;
constexpr int kStripWidth = 512;
constexpr int kStripHeight = 128;
constexpr u16 kPreviewWindow = 0;
constexpr u16 kPreviewAsideWindow = 5;
// Window numbers from 100 up belong to the host; the number less 100 selects the window's data
// item, so 103 looks up item 3.
constexpr i16 kHostWindowNumbers = 100;

u32 g_last_shown = 65535;  // the memory-list index whose information shows

// The windows and size of an interface acquisition code (the host's own
// numbering of wint_AcqModeType).
struct WindowPlan {
  i16 windows;
  u32 size;
  bool measurement;  // a measurement window opens beside them
};

// Codes that are not listed get a single 512-pixel window without a measurement window. Codes 25
// and 26 do not come here, since dl_OpenMultiVFSWindow handles them first.
WindowPlan PlanFor(i32 code) {
  switch (code) {
    case 0:
    case 1: return {3, 256, false};
    case 2:
    case 3:
    case 13:
    case 18:
    case 30:
    case 31: return {2, 256, false};
    case 7:
    case 21: return {1, 256, false};
    case 8:
    case 20: return {1, 128, false};
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 27: return {1, 512, true};
    case 17: return {2, 512, false};
    case 19: return {4, 256, false};
    default: return {1, 512, false};
  }
}

// The pixels a side of the point-spectroscopy image of the current size code
// (1, 2, 4 or 8: 64 to 512).
u32 PointSpectroscopyImageSide() {
  // A code outside the four known ones also gives 64.
  const u32 code = sts_param.psps.PSPSImageSize;
  return code == 2 ? 128 : code == 4 ? 256 : code == 8 ? 512 : 64;
}

// The memory-list index of the first shown entry, or 0.
u32 FirstShown() {
  // The loop has no upper bound and relies on a null node past the end of the list. A result of 0
  // means either that the first entry is shown or that none is.
  for (u32 i = 0;; ++i) {
    const MemDataListNode* node = GetMemDataListItem(static_cast<i32>(i));
    if (!node) return 0;
    if (node->state == kMemNodeShown) return i;
  }
}

// Without an item the current data is drawn again; a given item first becomes the current data and
// stays so afterwards. The time traced in debug mode includes that switch.
void DisplayTimed(ImageHeaderType* item) {
  const auto start = std::chrono::steady_clock::now();
  if (item) {
    SetCurrentData(item);
    if (DebugFlag) TracePrintf("%s", "DLL_DisplayData ");
  }
  DisplayCurrentData();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (DebugFlag) TracePrintf("Display time = %d\n", static_cast<int>(ms.count()));
}

}  // namespace

extern "C" {

void dl_OpenMultiVFSWindow(wint_SPMParamSourceType sources, std::int32_t code) {
  TraceParamExport("dl_OpenMultiVFSWindow");
  // This code takes its image size from the point-spectroscopy parameters rather than from
  // PlanFor: a size code of 4 opens a 256 by 256 image window beside the measurement window.
  if (code == 25) {
    const u32 side = PointSpectroscopyImageSide();
    OpenMultiVFSWindows(sources, 1, side, side);
    OpenMeasurementWindow(512, 512, "");
    (void)ap_ShowDisplayWindow(0, 1);
    return;
  }
  if (code == 26) {
    // Opening these windows also switches the acquisition mode. A second window opens only when
    // the force-curve dialog is enabled and the LMC mode is the force curve.
    setAcqMode(acq::kLmc);
    const bool two =
        Enable_LMCSoftFC_Dlg != 0 && LMCantileverParam.LMCMode == acq::lmc::kForceCurve;
    OpenMultiVFSWindows(sources, two ? 2 : 1, 512, 512);
    return;
  }
  const WindowPlan plan = PlanFor(code);
  OpenMultiVFSWindows(sources, plan.windows, plan.size, plan.size);
  if (plan.measurement) OpenMeasurementWindow(512, 512, "");
}

void dl_pb_ShowPreviewVFSWindow(std::uint32_t n, std::int32_t flag) {
  TraceParamExport("dl_pb_ShowPreviewVFSWindow");
  // Limited before the cast, because a larger unsigned number would turn into a negative index.
  MemDataListNode* node = GetMemDataListItem(static_cast<i32>(std::min<u32>(n, 0x7FFFFFFF)));
  if (!node || !node->item) return;
  ImageHeaderType* item = node->item;
  // The 512 by 512 default stays for data that is not an image, which also sets the plot size, and
  // for images of the mapping mode. Other images open at their own nx by ny.
  u32 width = 512, height = 512;
  if (!CheckHeaderIsImageType(item)) {
    SetMeasurementPlotSize(512, 512);
  } else if (item->mode != static_cast<u32>(acq::kSpsMapping)) {
    width = static_cast<u32>(item->nx);
    height = static_cast<u32>(item->ny);
  }
  char title[256] = "";
  GetDataWindowTitle(item, title, sizeof title, 1);
  const u16 window = flag == 0 ? kPreviewWindow : kPreviewAsideWindow;
  ap_OpenDisplayWindow(window, static_cast<i32>(width), static_cast<i32>(height), title);
  AnnounceDataItem(item, window);
  (void)ap_ShowDisplayWindow(window, 1);
  // Takes no window argument and works from the current one, so it comes after the preview has
  // been opened and its item announced.
  dl_DisplayData();
}

std::int32_t dl_pb_BuildMemDataList() {
  TraceParamExport("dl_pb_BuildMemDataList");
  // The old list is released first, so that the build does not add to earlier entries.
  FreeMemDataList();
  return BuildMemDataList();
}

void dl_pb_DisplayMemDataList(std::int32_t n) {
  TraceParamExport("dl_pb_DisplayMemDataList");
  DisplayMemDataList(n);
}

void dl_pb_FreeMemDataList() { FreeMemDataList(); }

std::int32_t dl_pb_SetCurrentDataFromMemDataList(std::int32_t n, std::uint16_t flag) {
  TraceParamExport("dl_pb_GetDataFromMemDataList");
  return SetCurrentDataFromMemDataList(n, flag);
}

int dl_FindFile_VFS(std::int16_t x, std::int16_t y, std::int16_t buttons) {
  // The strip has four 128-pixel cells to a row, and negative coordinates count as 0. The point x
  // 300, y 10 lies in cell 2; if the first shown entry is 8, the result is index 10.
  u32 index =
      static_cast<u32>(std::max<i16>(x, 0) / kStripCell + 4 * (std::max<i16>(y, 0) / kStripCell));
  index += FirstShown();
  // The overlay changes only while none of the three low button bits is set; with a button down
  // the call just returns the index.
  if ((buttons & 7) == 0) {
    const MemDataListNode* node = GetMemDataListItem(static_cast<i32>(index));
    if (!node) {
      ap_ClearOverlay();
    } else if (index != g_last_shown) {
      // A header with revision number 0 holds no information to show, so the overlay is cleared.
      if (node->header.RevNo != 0)
        DisplayImageInformation(const_cast<ImageHeaderType*>(&node->header));
      else
        ap_ClearOverlay();
    }
    // Noted even when the cell has no entry, so that coming back to the previous entry shows its
    // information again.
    g_last_shown = index;
  }
  return static_cast<int>(index);
}

void dl_ImageBrowser_Status(ImageBroswerStatusType status) {
  TraceParamExport("dl_ImageBrowser_Status");
  std::uint8_t* index = status.buffers ? status.buffers[0] : nullptr;
  std::uint8_t* rgb = status.buffers ? status.buffers[1] : nullptr;
  if (status.open != 0 && index != nullptr) {
    // The window that was current before is made current again after the strip opens, so later
    // display calls keep working on it.
    VFSType* keep = CurrentVFS();
    (void)VFS_open_vfs(VFSBuffers{index, rgb}, vorlan::platform::FindWindow(status.window),
                       kStripFrame, kStripWidth, kStripHeight, kStripWidth, kStripHeight);
    if (keep) VFS_set_current_vfs(keep->number);
  }
  // Both buffers are cleared on every call, also when nothing is opened. The caller must supply
  // 65536 bytes for the indices and, in true colour, 196608 for the RGB data.
  if (index) std::memset(index, 0, std::size_t(kStripWidth) * kStripHeight);
  if (rgb && GetTrueColourFlag()) std::memset(rgb, 0, std::size_t(kStripWidth) * kStripHeight * 3);
}

void dl_DisplayData() {
  const VFSType* vfs = CurrentVFS();
  // No current window counts as number 0 and redraws the current data, as do other numbers below
  // 100 except 1, which only sends the change notice. A host window without a data item is
  // cleared.
  const i16 number = vfs ? vfs->number : 0;
  if (number == 1) {
    (void)ap_NotifyDataChanged();
  } else if (number < kHostWindowNumbers) {
    DisplayTimed(nullptr);
  } else if (ImageHeaderType* item =
                 GetWindowDataItem(static_cast<u16>(number - kHostWindowNumbers))) {
    DisplayTimed(item);
  } else {
    ClearDisplayWindow();
  }
}

std::int32_t dl_SaveDataHeader(const char* path) {
  std::string name = path ? path : "";
  const std::size_t dot = name.find_last_of('.');
  const std::size_t folder = name.find_last_of("\\/");
  // A dot counts as an extension only after the last folder separator: "run.1\scan" becomes
  // "run.1\scan.HDR", while "scan.txt" stays.
  if (dot == std::string::npos || (folder != std::string::npos && folder > dot)) name += ".HDR";
  // Checked after the extension is added, because those four characters can make the path too
  // long.
  if (!PathFits(name)) {
    ReportPathTooLong(name);
    return 1;
  }
  return SaveAsciiHeader(GetCurrentData(), name.c_str());
}

int dl_CanOpenFile(const char* path, int existing) { return CanOpenFile(path, existing, false); }

}  // extern "C"

void ResetDisplayExports() { g_last_shown = 65535; }
