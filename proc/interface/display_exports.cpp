// The host's standard displays of the current item and the window save.
#include <cstdio>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_file_io.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/stm_data_files.h"
#include "display/board.h"
#include "display/full_view.h"
#include "display/image_layout.h"
#include "display/line_clip.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "proc/display/frame_capture.h"
#include "proc/interface/contrast_sliders.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_display.h"
#include "vorlan/proclib_files.h"

using vorlan::proc::TraceExport;

namespace {

// The current item as a 16-bit TIFF image file, marked to open in the 3-D
// view: its display mode is 4 for the save (the writer takes the mode from
// the item's 3-D flag, so that is set too); both are restored afterwards.
// Without a current item nothing is saved.
int SaveCurrentAsTiff(const char* fileName) {
  ImageHeaderType* cur = GetCurrentData();
  if (cur == nullptr) {
    ReportError(err::kNoImages);
    return 1;
  }
  u8* const flag = reinterpret_cast<u8*>(cur) + kView3DShownOffset;
  u16 shown3D;
  std::memcpy(&shown3D, flag, sizeof shown3D);
  const u32 mode = cur->DisplayMode;
  constexpr u16 kShown = 1;
  std::memcpy(flag, &kShown, sizeof kShown);
  cur->DisplayMode = 4;
  const int result = dl_SaveData(kSaveImage16, fileName, 0, true);
  // The save may have redrawn the item but never replaces or frees it.
  std::memcpy(flag, &shown3D, sizeof shown3D);
  cur->DisplayMode = mode;
  return result;
}

}  // namespace

void dl_pb_DisplayImage() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_pb_DisplayImage");
  DisplayCurrentData();
}

void dl_DisplayData() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_DisplayData");
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const std::uint64_t start = clock.Milliseconds();
  DisplayCurrentData();
  TracePrintf("Display time = %d\n", static_cast<int>(clock.Milliseconds() - start));
}

void dl_FullDisplay() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_FullDisplay");
  if (GetDisplayFlag() == 1)
    RedisplayCurrentImage();
  else
    FullDisplay(1);
}

void dl_ClearFrameStore() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_ClearFrameStore");
  ClearDisplayWindow();
}

void dl_LoadFrame(std::uint16_t number) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_LoadFrame");
  // Every number above 6 stays outside 1 to 6 as an i16 (large ones turn
  // negative).
  LoadFromFrameStore(static_cast<i16>(number));
}

void dl_SetWindow() {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SetWindow");
  SetThresholdWindow();
}

int dl_SaveWindow(const char* fileName, const void* bitmap, int /*pixelBits*/, int /*unused*/,
                  SaveWindowType kind) {
  if (!vorlan::proc::LibraryReady()) return 1;
  TraceExport("dl_SaveWindow");
  if (kind == kSaveWindowTiff) return SaveCurrentAsTiff(fileName);
  if (kind != kSaveWindowBitmap) {
    ReportError(kInternalError, "dl_SaveWindow swt=%d", static_cast<int>(kind));
    return 1;
  }
  vorlan::platform::SafeFile file(fileName ? fileName : "");
  if (!fileName || !file) {
    ReportFileError(err::kOpenFile, fileName);
    return 1;
  }
  std::uint32_t length = 0;
  if (bitmap != nullptr) std::memcpy(&length, bitmap, sizeof length);
  if (bitmap == nullptr) {
    ReportFileError(err::kWriteOutput, fileName);
  } else {
    WriteAll(file.get(), bitmap, length);
    CommitWrittenFile(file, fileName, err::kWriteOutput);
  }
  return 1;
}

void dl_clip_line_cohen_sutherlandI(int* x0, int* y0, int* x1, int* y1,
                                    const vorlan::platform::Rect* rect) {
  if (!vorlan::proc::LibraryReady()) return;
  if (!x0 || !y0 || !x1 || !y1 || !rect) return;
  ClipLineInt(x0, y0, x1, y1, rect->left, rect->top, rect->right, rect->bottom);
}
