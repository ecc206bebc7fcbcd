/*
 * Gives each host callback a typed function: a wrapper picks the slot offset, names the matching
 * signature and passes its arguments through CallSlot. ApCopyCallbackTable has to run first, since
 * the calls use the copied slots. The general drawing wrappers choose between the main and the
 * browser slot by the current frame at the moment of the call, while the ap_Browser ones are fixed
 * to the browser. Some wrappers also prepare a slider block, trace a pick or hold a text in
 * HostText before the call. Worker threads must not come here; they post their reports to a queue
 * instead.
 */
#include "scan/hardware/ap_wrappers.h"

#include "base/ap_common.h"
#include "base/code_page.h"
#include "display/frame_memory.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/host_services.h"

namespace ap = vorlan::scan::ap;

// The same predicate is passed twice, so the slots that are copied are also the ones that must be
// present. The host services are installed even when the table is incomplete, so the caller has to
// check the result.
bool ApCopyCallbackTable(const ApCallbackFunctionTableType* table) {
  const bool complete = CopyApSlots(table, ap::IsCopied, ap::IsCopied);
  InstallScanHostServices();
  return complete;
}

// The frame is looked up on each call, so a line and the ap_UpdateRect that follows reach the same
// display only if the current frame does not change between them.
void ap_PutLine(const u8* pixels, u16 count, u16 x, u16 y) {
  CallSlot<ap::PutLineFn>(CurrentFrameIsBrowser() ? ap::kBrowserPutLine : ap::kPutLine, pixels,
                          count, x, y);
}

void ap_FillLine(u16 colour, u16 count, u16 x, u16 y) {
  CallSlot<ap::FillLineFn>(CurrentFrameIsBrowser() ? ap::kBrowserFillLine : ap::kFillLine, colour,
                           count, x, y);
}

void ap_PutPixel(u16 colour, u16 x, u16 y) {
  CallSlot<ap::PutPixelFn>(CurrentFrameIsBrowser() ? ap::kBrowserPutPixel : ap::kPutPixel, colour,
                           x, y);
}

void ap_SetPalette(const u16* red, const u16* green, const u16* blue) {
  CallSlot<ap::SetPaletteFn>(ap::kSetPalette, red, green, blue);
}

void ap_UpdateRect(u16 x0, u16 y0, u16 x1, u16 y1) {
  CallSlot<ap::UpdateRectFn>(CurrentFrameIsBrowser() ? ap::kBrowserUpdateRect : ap::kUpdateRect, x0,
                             y0, x1, y1);
}

// Goes to the browser whatever the current frame is, as do the other ap_Browser functions.
void ap_BrowserPutLine(const u8* pixels, u16 count, u16 x, u16 y) {
  CallSlot<ap::PutLineFn>(ap::kBrowserPutLine, pixels, count, x, y);
}

// Reading back has a browser slot only, so there is no version that follows the current frame. The
// host writes into pixels, which must have room for count of them.
void ap_BrowserGetLine(u8* pixels, u16 count, u16 x, u16 y) {
  CallSlot<ap::GetLineFn>(ap::kBrowserGetLine, pixels, count, x, y);
}

void ap_BrowserFillLine(u16 colour, u16 count, u16 x, u16 y) {
  CallSlot<ap::FillLineFn>(ap::kBrowserFillLine, colour, count, x, y);
}

void ap_BrowserPutPixel(u16 colour, u16 x, u16 y) {
  CallSlot<ap::PutPixelFn>(ap::kBrowserPutPixel, colour, x, y);
}

void ap_BrowserUpdateRect(u16 x0, u16 y0, u16 x1, u16 y1) {
  CallSlot<ap::UpdateRectFn>(ap::kBrowserUpdateRect, x0, y0, x1, y1);
}

void ap_SelectDisplayWindow(u32 window) {
  // The compiler cannot check a signature against the host's function: the type and the offset
  // must be changed together, as a wrong pair still compiles.
  CallSlot<ap::SelectDisplayWindowFn>(ap::kSelectDisplayWindow, window);
}

void ap_CloseDisplayWindow(u16 window) {
  CallSlot<ap::CloseDisplayWindowFn>(ap::kCloseDisplayWindow, window);
}

void ap_OpenDisplayWindow(u16 window, i32 width, i32 height, const char* title) {
  CallSlot<ap::OpenDisplayWindowFn>(ap::kOpenDisplayWindow, window, width, height, title);
}

i32 ap_ShowDisplayWindow(u16 window, i32 flag) {
  return CallSlot<ap::ShowDisplayWindowFn>(ap::kShowDisplayWindow, window, flag);
}

i32 ap_GetDisplayWindowSize() { return CallSlot<ap::ResultFn>(ap::kGetDisplayWindowSize); }

void* ap_GetWindowDataItem(u16 window) {
  return CallSlot<ap::GetWindowDataItemFn>(ap::kGetWindowDataItem, window);
}

// The window comes last here but first in the calls that open, show and close one; both are u16,
// so swapped arguments would compile.
void ap_DisplayImageLine(const u8* row, u16 count, u16 x, u16 y, u16 window) {
  CallSlot<ap::DisplayImageLineFn>(ap::kDisplayImageLine, row, count, x, y, window);
}

void ap_ClearOverlay() { CallSlot<ap::VoidFn>(ap::kClearOverlay); }

void ap_DrawText(u16 x, u16 y, const char* text) {
  // The named local keeps the text buffer alive until the host returns; the pointer from c_str()
  // must not be used after that.
  HostText host(text);
  CallSlot<ap::DrawTextFn>(ap::kDrawText, x, y, host.c_str());
}

void ap_MeshOverlay(u16 frame, u16 x0, u16 y0, u16 x1, u16 y1, u16 kind, const void* mesh) {
  CallSlot<ap::MeshOverlayFn>(ap::kMeshOverlay, frame, x0, y0, x1, y1, kind, mesh);
}

void ap_DrawScanLineMarker(u16 kind, u16 x, u16 y, u16 z, u16 k) {
  CallSlot<ap::DrawScanLineMarkerFn>(ap::kDrawScanLineMarker, kind, x, y, z, k);
}

void ap_DrawScanPointMarker(u16 kind, u16 x, u16 y, u16 z) {
  CallSlot<ap::DrawScanPointMarkerFn>(ap::kDrawScanPointMarker, kind, x, y, z);
}

void ap_ShowTipPosition(u16 x, u16 y, i32 value) {
  CallSlot<ap::ShowTipPositionFn>(ap::kShowTipPosition, x, y, value);
}

void ap_CreateSlider(void* block, u16 id) {
  // The block is prepared before the host sees it, so the caller's block has to be writable and
  // filled in by then.
  PrepareSliderBlock(block);
  CallSlot<ap::CreateSliderFn>(ap::kCreateSlider, block, id);
}

void ap_CreateSliderPair(void* first, void* second, u16 id, u16 flag) {
  // Only the first block is prepared, here and in the two wrappers for four blocks; the others
  // reach the host as the caller left them.
  PrepareSliderBlock(first);
  CallSlot<ap::CreateSliderPairFn>(ap::kCreateSliderPair, first, second, id, flag);
}

void ap_CreateSlider2(void* block, u16 id) {
  // Same signature as ap_CreateSlider but another slot, so only the offset tells the two calls
  // apart.
  PrepareSliderBlock(block);
  CallSlot<ap::CreateSliderFn>(ap::kCreateSlider2, block, id);
}

void ap_CreateSliderQuad(void* b1, void* b2, void* b3, void* b4, f32 value, u16 id) {
  PrepareSliderBlock(b1);
  CallSlot<ap::CreateSliderQuadFn>(ap::kCreateSliderQuad, b1, b2, b3, b4, value, id);
}

void ap_CreateOffsetSliders(void* b1, void* b2, void* b3, void* b4, i32 value, f32 angle, u16 id) {
  // The integer value comes before the f32 angle, while ap_CreateSliderQuad has a single f32 in
  // that place; mixing up the two would convert numbers silently.
  PrepareSliderBlock(b1);
  CallSlot<ap::CreateOffsetSlidersFn>(ap::kCreateOffsetSliders, b1, b2, b3, b4, value, angle, id);
}

i16 ap_SelectPointInVFS(u16 x1, u16 y1, u16 x2, u16 y2, u16 handle, u16 mode) {
  // Traced before the call, so the entry exists even if the host does not return from the pick.
  // The mode is not part of the trace.
  TracePick(x1, y1, x2, y2, handle);
  return CallSlot<ap::SelectPointInVFSFn>(ap::kSelectPointInVFS, x1, y1, x2, y2, handle, mode);
}

void ap_MessageText(const char* text) {
  HostText host(text);
  CallSlot<ap::TextFn>(ap::kMessageText, host.c_str());
}

// The returned handle is what the text, clear and close calls for this window take. The title is
// passed as given, without HostText, unlike the lines written later by ap_InfoWindowText.
u32 ap_OpenInfoWindow(u16 rows, u16 columns, u16 x, u16 y, const char* title) {
  return CallSlot<ap::OpenInfoWindowFn>(ap::kOpenInfoWindow, rows, columns, x, y, title);
}

void ap_InfoWindowText(u32 handle, u16 row, u16 column, const char* text) {
  HostText host(text);
  CallSlot<ap::InfoWindowTextFn>(ap::kInfoWindowText, handle, row, column, host.c_str());
}

void ap_CloseInfoWindow(u32 handle) { CallSlot<ap::InfoWindowFn>(ap::kCloseInfoWindow, handle); }

void ap_ClearInfoWindow(u32 handle) { CallSlot<ap::InfoWindowFn>(ap::kClearInfoWindow, handle); }

void ap_ShowProgress(const char* text, u16 percent, u8 flag) {
  CallSlot<ap::ShowProgressFn>(ap::kShowProgress, text, percent, flag);
}

void ap_CloseProgress() { CallSlot<ap::VoidFn>(ap::kCloseProgress); }

// The text goes to the host unchanged, as it does in ap_ShowProgress and ap_ApproachStarted; only
// the draw, message and info-window texts pass through HostText.
void ap_ShowStatusMessage(const char* text) { CallSlot<ap::TextFn>(ap::kShowStatusMessage, text); }

void ap_CloseStatusMessage() { CallSlot<ap::VoidFn>(ap::kCloseStatusMessage); }

i16 ap_StatusLineInfo(const void* record) {
  return CallSlot<ap::StatusLineInfoFn>(ap::kStatusLineInfo, record);
}

// The host writes the reply into answer, so the buffer must hold length bytes until the call
// returns. ap_InputText has the same signature and differs only in its slot.
i16 ap_InputValue(void* parent, const char* caption, const char* default_text, char* answer,
                  u16 length) {
  return CallSlot<ap::PromptFn>(ap::kInputValue, parent, caption, default_text, answer, length);
}

i16 ap_InputText(void* parent, const char* prompt, const char* default_text, char* answer,
                 u16 length) {
  return CallSlot<ap::PromptFn>(ap::kInputText, parent, prompt, default_text, answer, length);
}

void ap_ShowScanInfo(const void* info) { CallSlot<ap::BlockFn>(ap::kShowScanInfo, info); }

void ap_ShowScanStatus(const void* status) { CallSlot<ap::BlockFn>(ap::kShowScanStatus, status); }

void ap_OscilloscopeState(u16 state) { CallSlot<ap::StateFn>(ap::kOscilloscopeState, state); }

void ap_RefreshParamDisplays() { CallSlot<ap::VoidFn>(ap::kRefreshParamDisplays); }

i32 ap_RefreshMapParamDisplays() { return CallSlot<ap::ResultFn>(ap::kRefreshMapParamDisplays); }

void ap_NewScanLine(const void* line, u16 count, i32 line_index, f64 value) {
  CallSlot<ap::NewScanLineFn>(ap::kNewScanLine, line, count, line_index, value);
}

void ap_ApproachStarted(const char* text) { CallSlot<ap::TextFn>(ap::kApproachStarted, text); }

void ap_SetScanningState(u8 scanning) { CallSlot<ap::FlagFn>(ap::kSetScanningState, scanning); }

void ap_AnnounceDataItem(void* item, u16 flag) {
  CallSlot<ap::AnnounceDataItemFn>(ap::kAnnounceDataItem, item, flag);
}

i32 ap_NotifyDataChanged() { return CallSlot<ap::ResultFn>(ap::kNotifyDataChanged); }

// The block is passed without const, unlike those of ap_ShowScanInfo and ap_ShowScanStatus, so the
// host may write to it and it must not be constant data.
void ap_GetTemperatureInfo(void* block) { CallSlot<ap::PointerFn>(ap::kGetTemperatureInfo, block); }

void ap_InitDialog(void* dialog) { CallSlot<ap::PointerFn>(ap::kInitDialog, dialog); }

void ap_KOLTDebugUpdate() { CallSlot<ap::VoidFn>(ap::kKOLTDebugUpdate); }

void ap_PreScanFinished() { CallSlot<ap::VoidFn>(ap::kPreScanFinished); }
