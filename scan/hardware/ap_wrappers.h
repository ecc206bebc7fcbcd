// scanlib's only way to the host: one ap_ wrapper per service of the host
// callback table, each calling scanlib's own copy of its slot with the
// argument widths the host expects. Texts go to the host in its code page.
#pragma once
#include "base/types.h"
#include "vorlan/callbacks.h"

// Copies scanlib's 59 slots from the host's table (dl_Initialise keeps no
// pointer to the table). True when every copied slot is non-null; a null
// table copies nothing and gives false.
bool ApCopyCallbackTable(const ApCallbackFunctionTableType* table);

// Pixel output into the current display window (browser variants: into the
// thumbnail-strip frame).
void ap_PutLine(const u8* pixels, u16 count, u16 x, u16 y);
void ap_FillLine(u16 colour, u16 count, u16 x, u16 y);
void ap_PutPixel(u16 colour, u16 x, u16 y);
void ap_SetPalette(const u16* red, const u16* green, const u16* blue);
void ap_UpdateRect(u16 x0, u16 y0, u16 x1, u16 y1);
void ap_BrowserPutLine(const u8* pixels, u16 count, u16 x, u16 y);
void ap_BrowserGetLine(u8* pixels, u16 count, u16 x, u16 y);
void ap_BrowserFillLine(u16 colour, u16 count, u16 x, u16 y);
void ap_BrowserPutPixel(u16 colour, u16 x, u16 y);
void ap_BrowserUpdateRect(u16 x0, u16 y0, u16 x1, u16 y1);

// Display windows.
void ap_SelectDisplayWindow(u32 window);
void ap_CloseDisplayWindow(u16 window);
void ap_OpenDisplayWindow(u16 window, i32 width, i32 height, const char* title);
i32 ap_ShowDisplayWindow(u16 window, i32 flag);
i32 ap_GetDisplayWindowSize();
void* ap_GetWindowDataItem(u16 window);
void ap_DisplayImageLine(const u8* row, u16 count, u16 x, u16 y, u16 window);
void ap_ClearOverlay();
void ap_DrawText(u16 x, u16 y, const char* text);
void ap_MeshOverlay(u16 frame, u16 x0, u16 y0, u16 x1, u16 y1, u16 kind, const void* mesh);
void ap_DrawScanLineMarker(u16 kind, u16 x, u16 y, u16 z, u16 k);
void ap_DrawScanPointMarker(u16 kind, u16 x, u16 y, u16 z);
void ap_ShowTipPosition(u16 x, u16 y, i32 value);

// Sliders: `block` points to a 192-byte SliderBlock.
void ap_CreateSlider(void* block, u16 id);
void ap_CreateSliderPair(void* first, void* second, u16 id, u16 flag);
void ap_CreateSlider2(void* block, u16 id);
void ap_CreateSliderQuad(void* b1, void* b2, void* b3, void* b4, f32 value, u16 id);
void ap_CreateOffsetSliders(void* b1, void* b2, void* b3, void* b4, i32 value, f32 angle, u16 id);

// Picking a point, line or area; the answer comes through
// dl_SelectPointInVFS_Callback.
i16 ap_SelectPointInVFS(u16 x1, u16 y1, u16 x2, u16 y2, u16 handle, u16 mode);

// Texts, information windows, progress and status line.
void ap_MessageText(const char* text);
u32 ap_OpenInfoWindow(u16 rows, u16 columns, u16 x, u16 y, const char* title);
void ap_InfoWindowText(u32 handle, u16 row, u16 column, const char* text);
void ap_CloseInfoWindow(u32 handle);
void ap_ClearInfoWindow(u32 handle);
void ap_ShowProgress(const char* text, u16 percent, u8 flag);
void ap_CloseProgress();
void ap_ShowStatusMessage(const char* text);
void ap_CloseStatusMessage();
// 0 without a call when the host gave no status-line service.
i16 ap_StatusLineInfo(const void* record);

// Prompts: 0 = no answer.
i16 ap_InputValue(void* parent, const char* caption, const char* default_text, char* answer,
                  u16 length);
i16 ap_InputText(void* parent, const char* prompt, const char* default_text, char* answer,
                 u16 length);

// Scan and instrument notifications.
void ap_ShowScanInfo(const void* info);
void ap_ShowScanStatus(const void* status);
void ap_OscilloscopeState(u16 state);
void ap_RefreshParamDisplays();
i32 ap_RefreshMapParamDisplays();
void ap_NewScanLine(const void* line, u16 count, i32 line_index, f64 value);
void ap_ApproachStarted(const char* text);
void ap_SetScanningState(u8 scanning);
void ap_AnnounceDataItem(void* item, u16 flag);
i32 ap_NotifyDataChanged();
void ap_GetTemperatureInfo(void* block);
void ap_InitDialog(void* dialog);
void ap_KOLTDebugUpdate();
void ap_PreScanFinished();
