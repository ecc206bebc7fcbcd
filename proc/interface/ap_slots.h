// proclib's reading of the host callback table: the slot of every service
// and the signature proclib calls it with. The host fills a table for proclib
// from these; the wrappers in ap_wrappers.cpp cast their slot copies to them.
// 16-bit arguments keep their width (the ABI widens them), pointers are
// native, texts are zero-terminated byte strings in the host's code page.
#pragma once
#include "base/types.h"
#include "vorlan/callbacks.h"

namespace vorlan::proc::ap {

// Byte offsets into ApCallbackFunctionTableType.
enum Offset : int {
  kPutLine = 0,
  kGetLine = 4,
  kFillLine = 8,
  kPutPixel = 12,
  kUnused16 = 16,
  kUnused24 = 24,
  kSetPalette = 20,
  kUnused28 = 28,
  kOpenGraphWindow = 32,
  kUnused36 = 36,
  kOpenVFS = 40,
  kEndVFSSession = 44,
  kSetVFSMode = 48,
  kSelectVFS = 52,
  kUpdateRect = 56,
  kCreateSlider = 60,
  kCreateSliderPair = 64,
  kCreateSliderTriple = 68,
  kSelectPointInVFS = 72,
  kClearOverlay = 76,
  kDrawText = 80,
  kOpenInfoWindow = 84,
  kInfoWindowText = 88,
  kCloseInfoWindow = 92,
  kClearInfoWindow = 96,
  kInputValue = 100,
  kInputFloat = 104,
  kInputDouble = 108,
  kInputTwoDoubles = 112,
  kShowProgress = 116,
  kCloseProgress = 120,
  kCheckAbort = 124,
  kShowStatusMessage = 128,
  kCloseStatusMessage = 132,
  kUnused136 = 136,
  kUnused140 = 140,
  kSelectDataItem = 144,
  kUnused148 = 148,
  kSetCITSMode = 152,
  kUnused156 = 156,
  kInputText = 160,
  kMeshOverlay = 188,
  kAnnounceDataItem = 192,
  kNotifyDataErased = 196,
  kUnused200 = 200,
  kUnused204 = 204,
  kParticleDisplay = 208,
  kShowSelectItemDialog = 212,
  kColourEditEnded = 216,
};

// proclib copies offsets 0 to 160 and 188 to 216; every copied slot but the
// one at 24 must be non-null.
inline constexpr int kCopiedSlotCount = 49;
inline constexpr int kOptionalOffset = 24;

constexpr bool IsCopied(int offset) {
  return offset % 4 == 0 && ((offset >= 0 && offset <= 160) || (offset >= 188 && offset <= 216));
}
constexpr bool IsRequired(int offset) { return IsCopied(offset) && offset != kOptionalOffset; }

// Signatures of the slots as proclib calls them.
using PutLineFn = void (*)(const u8* pixels, i16 count, i16 x, i16 y);
using GetLineFn = void (*)(u8* pixels, u16 count, u16 x, u16 y);
using FillLineFn = void (*)(i16 value, i16 count, i16 x, i16 y);
using PutPixelFn = void (*)(i16 value, u8 blend, i16 x, i16 y);
using SetPaletteFn = void (*)(const u16* red, const u16* green, const u16* blue);
using OpenGraphWindowFn = void (*)(u32 width, u32 height, const char* title);
using TextFn = void (*)(const char* text);
using VoidFn = void (*)();
using SetVFSModeFn = void (*)(u8 flag);
using SelectVFSFn = void (*)(u32 window, u8 flag);
using UpdateRectFn = void (*)(u16 x1, u16 y1, u16 x2, u16 y2);
using CreateSliderFn = i32 (*)(void* block, u16 id);
using CreateSliderPairFn = i32 (*)(void* first, void* second, u16 id, u16 flag);
using CreateSliderTripleFn = i32 (*)(void* first, void* second, void* third, u16 id, u16 flag);
using SelectPointInVFSFn = i16 (*)(i16 x1, i16 y1, i16 x2, i16 y2, i16 handle, u16 kind);
using ResultFn = i32 (*)();
using DrawTextFn = void (*)(u16 x, u16 y, const char* text);
using OpenInfoWindowFn = u32 (*)(u16 rows, u16 columns, u16 x, u16 y, const char* title);
using InfoWindowTextFn = void (*)(u32 handle, u16 row, u16 column, const char* text);
using InfoWindowFn = i32 (*)(u32 handle);
// Prompts: non-zero = answered.
using InputValueFn = i16 (*)(u32 initial, const char* prompt, const char* title, i32* result,
                             u16 digits);
using InputTextFn = i16 (*)(const char* initial, const char* prompt, const char* title,
                            char* result, u16 length);
using InputDoubleFn = i16 (*)(f64 initial, const char* prompt, const char* title, f64* result,
                              u16 width);
using InputTwoDoublesFn = i16 (*)(f64 initial_max, f64 initial_min, const char* max_prompt,
                                  const char* min_prompt, const char* title, f64* max_result,
                                  f64* min_result, u16 width);
using ShowProgressFn = void (*)(const char* text, u16 percent);
using SelectDataItemFn = i32 (*)(u16 size_filter, u16 kind);
using SetCITSModeFn = void (*)(i32 mode);
using MeshOverlayFn = i32 (*)(u16 window, const void* mesh);
using AnnounceDataItemFn = i32 (*)(void* view, i32 flag);
using NotifyDataErasedFn = i32 (*)(u32 item_id);
using ParticleDisplayFn = i32 (*)(u32 kind, i32 mode);
using ShowSelectItemDialogFn = i32 (*)(i32 dialog);

}  // namespace vorlan::proc::ap
