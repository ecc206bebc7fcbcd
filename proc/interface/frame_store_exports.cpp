// The host's display windows as frame stores: open, close and select them,
// and replay a frame store's display list when the host repaints its window.
#include <cstdio>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "display/display_list.h"
#include "display/frame_store.h"
#include "platform/device_context.h"
#include "proc/interface/proc_frame.h"
#include "vorlan/proclib_display.h"

using vorlan::proc::TraceExport;

std::int16_t dl_VFS_open_vfs(const VFSBufferPairType* buffers, std::int16_t number,
                             std::uint32_t window) {
  if (!vorlan::proc::LibraryReady()) return 1;
  char text[100];
  std::snprintf(text, sizeof text, "dl_VFS_open_vfs (%d, %p)", number,
                static_cast<const void*>(buffers));
  TraceExport(text);
  if (buffers == nullptr || buffers->index == nullptr) {
    ReportError(kInternalError, "dl_VFS_open_vfs %d %p ", number, static_cast<void*>(nullptr));
    return 1;
  }
  // The frame store then keeps a 24-bit buffer of its own, so nothing is
  // ever written past a buffer the host gave.
  if (GetTrueColourFlag() && buffers->rgb == nullptr)
    ReportError(kInternalError, "dl_VFS_open_vfs TrueRGB %d %p", number,
                static_cast<void*>(nullptr));

  vorlan::platform::Window* host_window = vorlan::platform::FindWindow(window);
  const int width = host_window ? host_window->ClientWidth() : kFrameSize;
  const int height = host_window ? host_window->ClientHeight() : kFrameSize;
  return VFS_open_vfs(VFSBuffers{buffers->index, buffers->rgb}, host_window, number, kFrameSize,
                      kFrameSize, width, height);
}

void dl_VFS_close_vfs(std::int16_t number) {
  if (!vorlan::proc::LibraryReady()) return;
  char text[100];
  std::snprintf(text, sizeof text, "dl_VFS_close_vfs (%d)", number);
  TraceExport(text);
  VFS_close_vfs(number);
}

void dl_VFS_set_current_vfs(std::int16_t number) {
  if (!vorlan::proc::LibraryReady()) return;
  char text[100];
  std::snprintf(text, sizeof text, "dl_VFS_set_current_vfs (%d)", number);
  TraceExport(text);
  VFS_set_current_vfs(number);
}

// The replay draws from the named frame store's own list into the host's
// context and neither records nor touches the current frame store, so the
// current one is the same before and after the call.
void dl_RedrawVFS(const VFSRectType* rect, vorlan::platform::DeviceContext* dc, int number) {
  if (!vorlan::proc::LibraryReady()) return;
  VFSType* record =
      number >= INT16_MIN && number <= INT16_MAX ? FindVFS(static_cast<i16>(number)) : nullptr;
  if (record == nullptr || record->displayList == nullptr) {
    ReportError(kInternalError, "dl_RedrawVFS VFSno=%d", number);
    return;
  }
  if (rect == nullptr || dc == nullptr) return;
  const vorlan::platform::Rect destination{rect->left, rect->top, rect->right, rect->bottom};
  record->displayList->RedrawVFS(destination, dc->ClipBox(), dc);
}

// The frame store is read only while the current item's mapping set is
// shown (its display record is then the set's own).
void dl_SelectImageFromFS(std::uint16_t x, std::uint16_t y, std::uint16_t buttons) {
  if (!vorlan::proc::LibraryReady()) return;
  TraceExport("dl_SelectImageFromFS");
  const ImageHeaderType* cur = GetCurrentData();
  if (cur == nullptr || cur->mappingSetData == nullptr) return;
  SelectFromFS(x, y, buttons);
}
