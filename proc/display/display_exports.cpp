// The host's standard displays of the current item and the window save.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/messages.h"
#include "display/board.h"
#include "display/image_layout.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proc_display.h"

using vorlan::proc::TraceExport;

void dl_pb_DisplayImage() {
  TraceExport("dl_pb_DisplayImage");
  DisplayCurrentData();
}

void dl_DisplayData() {
  TraceExport("dl_DisplayData");
  // The clock is read before and after the display call alone, so the logged figure leaves out the
  // trace line above.
  vorlan::platform::Clock& clock = vorlan::platform::GetClock();
  const std::uint64_t start = clock.Milliseconds();
  DisplayCurrentData();
  TracePrintf("Display time = %d\n", static_cast<int>(clock.Milliseconds() - start));
}

void dl_FullDisplay() {
  TraceExport("dl_FullDisplay");
  // Flag value 1 redraws the current image; any other value takes the full display.
  if (GetDisplayFlag() == 1)
    RedisplayCurrentImage();
  else
    FullDisplay(1);
}

void dl_ClearFrameStore() {
  TraceExport("dl_ClearFrameStore");
  ClearDisplayWindow();
}

int dl_SaveWindow(const char* fileName, const void* bitmap, int /*pixelBits*/, int /*unused*/,
                  SaveWindowType kind) {
  // Each path returns 1, so a caller learns of a failure only through ReportError.
  TraceExport("dl_SaveWindow");
  if (kind != kSaveWindowBitmap) {
    ReportError(kInternalError, "dl_SaveWindow swt=%d", static_cast<int>(kind));
    return 1;
  }
  std::FILE* file = fileName ? vorlan::platform::OpenFile(fileName, "wb") : nullptr;
  if (file == nullptr) {
    ReportError(0x8008);
    return 1;
  }
  std::uint32_t length = 0;
  // The first four bytes of the bitmap give its total length in bytes, these four included, and
  // the caller's buffer must hold that many.
  if (bitmap != nullptr) std::memcpy(&length, bitmap, sizeof length);
  const bool written =
      bitmap != nullptr && std::fwrite(bitmap, 1, length, file) == length;
  // The close comes first in the test so that it also runs after a failed write. Its result counts
  // because buffered bytes may only reach the disk then.
  if (std::fclose(file) != 0 || !written) ReportError(0x800B);
  return 1;
}
