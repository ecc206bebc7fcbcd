/*
 * Passes requests for drawing, text, prompts and progress to functions the host supplies, held in
 * one table for the whole process. InstallHostServices sets the table, and the wrappers read their
 * entry at each call, so a newly installed table takes effect from the next call. Before any
 * installation they behave as with an empty table.
 */
#include "base/host_services.h"

#include <cstring>

namespace {

HostServices g_host{};

// Result() yields 0 for a number and nothing for void, so one template serves both kinds of entry;
// without a CheckAbort entry, for instance, the answer is 0.
template <typename Fn, typename... Args>
auto Call(Fn fn, Args... args) {
  using Result = decltype(fn(args...));
  if (!fn) return Result();
  return fn(args...);
}

}  // namespace

void InstallHostServices(const HostServices* services) {
  // The whole table is replaced: an entry that is null in the new one is not kept from the old.
  g_host = services ? *services : HostServices{};
}

void HostPutLine(const u8* pixels, int count, int x, int y) {
  Call(g_host.PutLine, pixels, count, x, y);
}
void HostGetLine(u8* pixels, int count, int x, int y) {
  // A negative count must stop here, since converted to size_t it would be huge.
  if (pixels == nullptr || count <= 0) return;
  std::memset(pixels, 0, static_cast<std::size_t>(count));
  Call(g_host.GetLine, pixels, count, x, y);
}
void HostFillLine(int value, int count, int x, int y) { Call(g_host.FillLine, value, count, x, y); }
void HostPutPixel(int value, int blend, int x, int y) { Call(g_host.PutPixel, value, blend, x, y); }
void HostSetPalette(const u16* red, const u16* green, const u16* blue) {
  Call(g_host.SetPalette, red, green, blue);
}
void HostUpdateRect(int x1, int y1, int x2, int y2) { Call(g_host.UpdateRect, x1, y1, x2, y2); }
void HostClearOverlay() { Call(g_host.ClearOverlay); }
void HostDrawText(int x, int y, const char* text) { Call(g_host.DrawText, x, y, text); }
void HostInfoWindowText(u32 handle, int row, int column, const char* text) {
  Call(g_host.InfoWindowText, handle, row, column, text);
}
void HostShowStatusMessage(const char* text) { Call(g_host.ShowStatusMessage, text); }
void HostCloseStatusMessage() { Call(g_host.CloseStatusMessage); }
i16 HostPromptText(const char* prompt, const char* caption, char* text, u16 length, void* owner) {
  return Call(g_host.PromptText, prompt, caption, text, length, owner);
}
i32 HostSelectDataItem(bool sameSize, int kind) {
  // Bypasses Call, whose 0 for an empty entry would mean the first matching item.
  return g_host.SelectDataItem ? g_host.SelectDataItem(sameSize, kind) : -1;
}
void HostNotifyDataErased(u32 itemId) { Call(g_host.NotifyDataErased, itemId); }
u32 HostOpenInfoWindow(int rows, int columns, int x, int y, const char* title) {
  return Call(g_host.OpenInfoWindow, rows, columns, x, y, title);
}
void HostClearInfoWindow(u32 handle) { Call(g_host.ClearInfoWindow, handle); }
void HostCloseInfoWindow(u32 handle) { Call(g_host.CloseInfoWindow, handle); }
i16 HostSelectPointInVFS(int left, int top, int right, int bottom, int type, int hostCode) {
  return Call(g_host.SelectPointInVFS, left, top, right, bottom, type, hostCode);
}
void HostShowProgress(const char* text, int percent) { Call(g_host.ShowProgress, text, percent); }
void HostCloseProgress() { Call(g_host.CloseProgress); }
i32 HostCheckAbort() { return Call(g_host.CheckAbort); }
