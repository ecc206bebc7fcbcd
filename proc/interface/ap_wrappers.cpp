/*
 * Forwards proclib's requests to the host through proclib's own copies of the callback slots.
 * ApCopyCallbackTable has to run first, since it fills those copies; after that each wrapper names
 * a slot offset and the matching function type from ap_slots.h. Most wrappers pass their arguments
 * straight on, but a few convert text, prepare a slider block, trace a pick or bring the local
 * frame store into step with the host's window.
 */
#include "proc/interface/ap_wrappers.h"

#include "base/ap_common.h"
#include "base/code_page.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "proc/interface/ap_slots.h"
#include "proc/interface/host_services.h"

namespace ap = vorlan::proc::ap;

// IsCopied chooses the slots to take over and IsRequired those that must not be null. The result
// reports completeness only, so the caller has to check it before relying on the wrappers.
bool ApCopyCallbackTable(const ApCallbackFunctionTableType* table) {
  const bool complete = CopyApSlots(table, ap::IsCopied, ap::IsRequired);
  // Runs even when the table is incomplete; the result does not depend on it.
  InstallProcHostServices();
  return complete;
}

void ap_PutLine(const u8* pixels, i16 count, i16 x, i16 y) {
  CallSlot<ap::PutLineFn>(ap::kPutLine, pixels, count, x, y);
}

// Count and coordinates are unsigned here but signed in ap_PutLine. The slot is called through a
// cast pointer, so the alias in ap_slots.h alone fixes the argument widths and signs.
void ap_GetLine(u8* pixels, u16 count, u16 x, u16 y) {
  CallSlot<ap::GetLineFn>(ap::kGetLine, pixels, count, x, y);
}

void ap_FillLine(i16 value, i16 count, i16 x, i16 y) {
  CallSlot<ap::FillLineFn>(ap::kFillLine, value, count, x, y);
}

void ap_PutPixel(i16 value, u8 blend, i16 x, i16 y) {
  CallSlot<ap::PutPixelFn>(ap::kPutPixel, value, blend, x, y);
}

void ap_SetPalette(const u16* red, const u16* green, const u16* blue) {
  CallSlot<ap::SetPaletteFn>(ap::kSetPalette, red, green, blue);
}

void ap_UpdateRect(u16 x1, u16 y1, u16 x2, u16 y2) {
  CallSlot<ap::UpdateRectFn>(ap::kUpdateRect, x1, y1, x2, y2);
}

void ap_OpenGraphWindow(u32 width, u32 height, const char* title) {
  CallSlot<ap::OpenGraphWindowFn>(ap::kOpenGraphWindow, width, height, title);
}

void ap_OpenVFS(const char* title) { CallSlot<ap::TextFn>(ap::kOpenVFS, title); }

void ap_EndVFSSession() { CallSlot<ap::VoidFn>(ap::kEndVFSSession); }

void ap_SetVFSMode(u8 flag) { CallSlot<ap::SetVFSModeFn>(ap::kSetVFSMode, flag); }

void ap_SelectVFS(u32 window, u8 flag) { CallSlot<ap::SelectVFSFn>(ap::kSelectVFS, window, flag); }

void SelectHostWindow(i32 window) {
  // Callers keep -1 for a window they do not have, and for them this is a no-op.
  if (window < 0) return;
  ap_SelectVFS(static_cast<u32>(window), 0);
  // Looked up after the host call, because the host may already have switched the current frame
  // store. A number without a frame store leaves the current one as it is.
  VFSType* vfs = FindVFS(static_cast<i16>(window));
  if (vfs && CurrentVFS() != vfs) VFS_set_current_vfs(static_cast<i16>(window));
}

i32 ap_ClearOverlay() { return CallSlot<ap::ResultFn>(ap::kClearOverlay); }

void ap_DrawText(u16 x, u16 y, const char* text) {
  // The converted text belongs to this local object, which outlives the host call.
  HostText host(text);
  CallSlot<ap::DrawTextFn>(ap::kDrawText, x, y, host.c_str());
}

i32 ap_MeshOverlay(u16 window, const void* mesh) {
  return CallSlot<ap::MeshOverlayFn>(ap::kMeshOverlay, window, mesh);
}

i32 ap_ParticleDisplay(u32 kind, i32 mode) {
  return CallSlot<ap::ParticleDisplayFn>(ap::kParticleDisplay, kind, mode);
}

void ap_SetCITSMode(i32 mode) { CallSlot<ap::SetCITSModeFn>(ap::kSetCITSMode, mode); }

i32 ap_CreateSlider(void* block, u16 id) {
  // The block has to be prepared before the host receives it.
  PrepareSliderBlock(block);
  return CallSlot<ap::CreateSliderFn>(ap::kCreateSlider, block, id);
}

i32 ap_CreateSliderPair(void* first, void* second, u16 id, u16 flag) {
  PrepareSliderBlock(first);
  return CallSlot<ap::CreateSliderPairFn>(ap::kCreateSliderPair, first, second, id, flag);
}

// The blocks are untyped pointers, so the compiler does not notice when two of them are swapped.
i32 ap_CreateSliderTriple(void* first, void* second, void* third, u16 id, u16 flag) {
  PrepareSliderBlock(first);
  return CallSlot<ap::CreateSliderTripleFn>(ap::kCreateSliderTriple, first, second, third, id,
                                            flag);
}

i16 ap_SelectPointInVFS(i16 x1, i16 y1, i16 x2, i16 y2, i16 handle, u16 kind) {
  // Traces the start coordinates and handle before the host is asked; kind is not part of the
  // trace.
  TracePick(x1, y1, x2, y2, handle);
  return CallSlot<ap::SelectPointInVFSFn>(ap::kSelectPointInVFS, x1, y1, x2, y2, handle, kind);
}

// The title is passed on byte for byte, while rows written later through ap_InfoWindowText are
// converted.
u32 ap_OpenInfoWindow(u16 rows, u16 columns, u16 x, u16 y, const char* title) {
  return CallSlot<ap::OpenInfoWindowFn>(ap::kOpenInfoWindow, rows, columns, x, y, title);
}

void ap_InfoWindowText(u32 handle, u16 row, u16 column, const char* text) {
  HostText host(text);
  CallSlot<ap::InfoWindowTextFn>(ap::kInfoWindowText, handle, row, column, host.c_str());
}

i32 ap_CloseInfoWindow(u32 handle) {
  return CallSlot<ap::InfoWindowFn>(ap::kCloseInfoWindow, handle);
}

i32 ap_ClearInfoWindow(u32 handle) {
  return CallSlot<ap::InfoWindowFn>(ap::kClearInfoWindow, handle);
}

void ap_ShowProgress(const char* text, u16 percent) {
  CallSlot<ap::ShowProgressFn>(ap::kShowProgress, text, percent);
}

void ap_CloseProgress() { CallSlot<ap::VoidFn>(ap::kCloseProgress); }

i32 ap_CheckAbort() { return CallSlot<ap::ResultFn>(ap::kCheckAbort); }

void ap_ShowStatusMessage(const char* text) { CallSlot<ap::TextFn>(ap::kShowStatusMessage, text); }

void ap_CloseStatusMessage() { CallSlot<ap::VoidFn>(ap::kCloseStatusMessage); }

i16 ap_InputValue(u32 initial, const char* prompt, const char* title, i32* result, u16 digits) {
  return CallSlot<ap::InputValueFn>(ap::kInputValue, initial, prompt, title, result, digits);
}

// Uses the text prompt signature: the initial value and the answer are both character strings, and
// length goes along with the result buffer. The caller does any conversion to a number.
i16 ap_InputFloat(const char* initial, const char* prompt, const char* title, char* result,
                  u16 length) {
  return CallSlot<ap::InputTextFn>(ap::kInputFloat, initial, prompt, title, result, length);
}

i16 ap_InputDouble(f64 initial, const char* prompt, const char* title, f64* result, u16 width) {
  return CallSlot<ap::InputDoubleFn>(ap::kInputDouble, initial, prompt, title, result, width);
}

// The maximum comes before the minimum in the values, the prompts and the results. All pairs share
// a type, so a swapped order would compile unnoticed.
i16 ap_InputTwoDoubles(f64 initial_max, f64 initial_min, const char* max_prompt,
                       const char* min_prompt, const char* title, f64* max_result, f64* min_result,
                       u16 width) {
  return CallSlot<ap::InputTwoDoublesFn>(ap::kInputTwoDoubles, initial_max, initial_min, max_prompt,
                                         min_prompt, title, max_result, min_result, width);
}

i16 ap_InputText(const char* initial, const char* prompt, const char* title, char* result,
                 u16 length) {
  return CallSlot<ap::InputTextFn>(ap::kInputText, initial, prompt, title, result, length);
}

i32 ap_SelectDataItem(u16 size_filter, u16 kind) {
  return CallSlot<ap::SelectDataItemFn>(ap::kSelectDataItem, size_filter, kind);
}

i32 ap_AnnounceDataItem(void* view, i32 flag) {
  return CallSlot<ap::AnnounceDataItemFn>(ap::kAnnounceDataItem, view, flag);
}

i32 ap_NotifyDataErased(u32 item_id) {
  return CallSlot<ap::NotifyDataErasedFn>(ap::kNotifyDataErased, item_id);
}

i32 ap_ShowSelectItemDialog(i32 dialog) {
  return CallSlot<ap::ShowSelectItemDialogFn>(ap::kShowSelectItemDialog, dialog);
}

void ap_ColourEditEnded() { CallSlot<ap::VoidFn>(ap::kColourEditEnded); }
