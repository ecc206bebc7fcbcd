// scanlib's reading of the host callback table: the slot of every service
// and the signature scanlib calls it with. The host fills a table for scanlib
// from these; the wrappers in ap_wrappers.cpp cast their slot copies to them.
// 16-bit arguments keep their width (the ABI widens them), pointers are
// native, texts are zero-terminated byte strings in the host's code page.
#pragma once
#include "base/types.h"
#include "vorlan/callbacks.h"

namespace vorlan::scan::ap {

// Byte offsets into ApCallbackFunctionTableType.
enum Offset : int {
  kPutLine = 0,
  kFillLine = 4,
  kPutPixel = 8,
  kReserved12 = 12,
  kSetPalette = 16,
  kSelectDisplayWindow = 20,
  kCreateSlider = 24,
  kCreateSliderPair = 28,
  kCreateSlider2 = 32,
  kCreateSliderQuad = 36,
  kCreateOffsetSliders = 40,
  kSelectPointInVFS = 44,
  kClearOverlay = 48,
  kDrawText = 52,
  kMessageText = 56,
  kOpenInfoWindow = 60,
  kInfoWindowText = 64,
  kCloseInfoWindow = 68,
  kClearInfoWindow = 72,
  kInputValue = 80,
  kShowProgress = 92,
  kCloseProgress = 96,
  kShowStatusMessage = 100,
  kCloseStatusMessage = 104,
  kReserved108 = 108,
  kUpdateRect = 116,
  kShowScanInfo = 120,
  kReserved124 = 124,
  kShowScanStatus = 128,
  kOscilloscopeState = 136,
  kInputText = 140,
  kRefreshParamDisplays = 144,
  kRefreshMapParamDisplays = 148,
  kNewScanLine = 152,
  kStatusLineInfo = 156,
  kBrowserPutLine = 160,
  kBrowserGetLine = 164,
  kBrowserFillLine = 168,
  kBrowserPutPixel = 172,
  kBrowserUpdateRect = 176,
  kMeshOverlay = 184,
  kApproachStarted = 188,
  kSetScanningState = 192,
  kAnnounceDataItem = 196,
  kGetWindowDataItem = 200,
  kDisplayImageLine = 204,
  kCloseDisplayWindow = 208,
  kOpenDisplayWindow = 212,
  kShowDisplayWindow = 216,
  kDrawScanLineMarker = 220,
  kDrawScanPointMarker = 224,
  kReserved228 = 228,
  kGetDisplayWindowSize = 232,
  kNotifyDataChanged = 236,
  kGetTemperatureInfo = 240,
  kShowTipPosition = 244,
  kInitDialog = 248,
  kKOLTDebugUpdate = 252,
  kPreScanFinished = 256,
};

// The offsets scanlib never reads; every other slot is copied and required.
inline constexpr int kUnreadOffsets[] = {76, 84, 88, 112, 132, 180};
inline constexpr int kCopiedSlotCount = 59;

constexpr bool IsCopied(int offset) {
  for (int unread : kUnreadOffsets)
    if (unread == offset) return false;
  return offset >= 0 && offset <= 256 && offset % 4 == 0;
}

// Signatures of the slots as scanlib calls them.
using PutLineFn = void (*)(const u8* pixels, u16 count, u16 x, u16 y);
using FillLineFn = void (*)(u16 colour, u16 count, u16 x, u16 y);
using PutPixelFn = void (*)(u16 colour, u16 x, u16 y);
using GetLineFn = void (*)(u8* pixels, u16 count, u16 x, u16 y);
using UpdateRectFn = void (*)(u16 x0, u16 y0, u16 x1, u16 y1);
using SetPaletteFn = void (*)(const u16* red, const u16* green, const u16* blue);
using SelectDisplayWindowFn = void (*)(u32 window);
using CreateSliderFn = void (*)(void* block, u16 id);
using CreateSliderPairFn = void (*)(void* first, void* second, u16 id, u16 flag);
using CreateSliderQuadFn = void (*)(void* b1, void* b2, void* b3, void* b4, f32 value, u16 id);
using CreateOffsetSlidersFn = void (*)(void* b1, void* b2, void* b3, void* b4, i32 value, f32 angle,
                                       u16 id);
using SelectPointInVFSFn = i16 (*)(u16 x1, u16 y1, u16 x2, u16 y2, u16 handle, u16 mode);
using VoidFn = void (*)();
using DrawTextFn = void (*)(u16 x, u16 y, const char* text);
using TextFn = void (*)(const char* text);
using OpenInfoWindowFn = u32 (*)(u16 rows, u16 columns, u16 x, u16 y, const char* title);
using InfoWindowTextFn = void (*)(u32 handle, u16 row, u16 column, const char* text);
using InfoWindowFn = void (*)(u32 handle);
// Value and text prompts: parent, prompt or caption, default text, answer
// buffer and its length; 0 = no answer.
using PromptFn = i16 (*)(void* parent, const char* caption, const char* default_text, char* answer,
                         u16 length);
using ShowProgressFn = void (*)(const char* text, u16 percent, u8 flag);
using BlockFn = void (*)(const void* block);
using Reserved124Fn = void (*)(u32 a, u32 b, u32 c, u32 d);
using StateFn = void (*)(u16 state);
using ResultFn = i32 (*)();
using NewScanLineFn = void (*)(const void* line, u16 count, i32 line_index, f64 value);
using StatusLineInfoFn = i16 (*)(const void* record);
using MeshOverlayFn = void (*)(u16 frame, u16 x0, u16 y0, u16 x1, u16 y1, u16 kind,
                               const void* mesh);
using FlagFn = void (*)(u8 flag);
using AnnounceDataItemFn = void (*)(void* item, u16 flag);
using GetWindowDataItemFn = void* (*)(u16 window);
using DisplayImageLineFn = void (*)(const u8* row, u16 count, u16 x, u16 y, u16 window);
using CloseDisplayWindowFn = void (*)(u16 window);
using OpenDisplayWindowFn = void (*)(u16 window, i32 width, i32 height, const char* title);
using ShowDisplayWindowFn = i32 (*)(u16 window, i32 flag);
using DrawScanLineMarkerFn = void (*)(u16 kind, u16 x, u16 y, u16 z, u16 k);
using DrawScanPointMarkerFn = void (*)(u16 kind, u16 x, u16 y, u16 z);
using Reserved228Fn = void (*)(u32 a, u16 b, u16 c, u16 d);
using PointerFn = void (*)(void* block);
using ShowTipPositionFn = void (*)(u16 x, u16 y, i32 value);

}  // namespace vorlan::scan::ap
