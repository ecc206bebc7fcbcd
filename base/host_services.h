// What the shared modules ask of the host: pixels, lines (drawn and read
// back), palette, the
// update rectangle, the overlay, texts, the status line, the info windows,
// the text prompt, the item chooser, the erase notice and the pick. base and display
// sit below the libraries' callback wrappers, so they reach the host only
// through this table; each library fills it with its own wrappers when it
// takes its host's callback table, and adapts there the argument shapes in
// which the two hosts differ. An entry left empty does nothing and answers
// 0, as a callback slot the host left empty does.
#pragma once
#include "base/types.h"

struct HostServices {
  void (*PutLine)(const u8* pixels, int count, int x, int y);
  // Reads `count` palette indices of the host's frame from (x, y).
  void (*GetLine)(u8* pixels, int count, int x, int y);
  void (*FillLine)(int value, int count, int x, int y);
  // blend non-zero: add a third of the colour to the pixel (proclib's host only).
  void (*PutPixel)(int value, int blend, int x, int y);
  void (*SetPalette)(const u16* red, const u16* green, const u16* blue);
  void (*UpdateRect)(int x1, int y1, int x2, int y2);
  void (*ClearOverlay)();
  void (*DrawText)(int x, int y, const char* text);
  void (*InfoWindowText)(u32 handle, int row, int column, const char* text);
  void (*ShowStatusMessage)(const char* text);
  void (*CloseStatusMessage)();
  // A text prompt with its caption, offering `text` and answered into it
  // (at most `length` characters). Non-zero = answered.
  i16 (*PromptText)(const char* prompt, const char* caption, char* text, u16 length, void* owner);
  // Index among the matching items; negative = cancelled.
  i32 (*SelectDataItem)(bool sameSize, int kind);
  void (*NotifyDataErased)(u32 itemId);
  // A host text window of rows x columns at (x, y) (-1, -1: the host's
  // choice); its handle, 0 when none was opened.
  u32 (*OpenInfoWindow)(int rows, int columns, int x, int y, const char* title);
  void (*ClearInfoWindow)(u32 handle);
  void (*CloseInfoWindow)(u32 handle);
  // Starts a pick over a frame rectangle; the host then reports the mouse
  // events through dl_SelectPointInVFS_Callback with `type` echoed.
  i16 (*SelectPointInVFS)(int left, int top, int right, int bottom, int type, int hostCode);
  // The progress display of a long operation (text and percentage) and its
  // end; the question whether the person cancelled it (non-zero: cancelled).
  void (*ShowProgress)(const char* text, int percent);
  void (*CloseProgress)();
  i32 (*CheckAbort)();
};

// Installs the library's table (copied); nullptr empties it.
void InstallHostServices(const HostServices* services);

void HostPutLine(const u8* pixels, int count, int x, int y);
// The row reads as 0 where the host gives nothing (no entry).
void HostGetLine(u8* pixels, int count, int x, int y);
void HostFillLine(int value, int count, int x, int y);
void HostPutPixel(int value, int blend, int x, int y);
void HostSetPalette(const u16* red, const u16* green, const u16* blue);
void HostUpdateRect(int x1, int y1, int x2, int y2);
void HostClearOverlay();
void HostDrawText(int x, int y, const char* text);
void HostInfoWindowText(u32 handle, int row, int column, const char* text);
void HostShowStatusMessage(const char* text);
void HostCloseStatusMessage();
i16 HostPromptText(const char* prompt, const char* caption, char* text, u16 length, void* owner);
// Without a chooser the choice counts as cancelled (-1).
i32 HostSelectDataItem(bool sameSize, int kind);
void HostNotifyDataErased(u32 itemId);
u32 HostOpenInfoWindow(int rows, int columns, int x, int y, const char* title);
void HostClearInfoWindow(u32 handle);
void HostCloseInfoWindow(u32 handle);
i16 HostSelectPointInVFS(int left, int top, int right, int bottom, int type, int hostCode);
void HostShowProgress(const char* text, int percent);
void HostCloseProgress();
// Without the entry nothing is cancelled (0).
i32 HostCheckAbort();
