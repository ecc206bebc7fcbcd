// proclib's only way to the host: one ap_ wrapper per service of the host
// callback table, each calling proclib's own copy of its slot with the
// argument widths the host expects. Texts drawn or printed go to the host in
// its code page.
#pragma once
#include "base/types.h"
#include "vorlan/callbacks.h"

// Copies proclib's 49 slots from the host's table (dl_Initialise keeps no
// pointer to the table). True when every copied slot but the one at offset
// 24 is non-null; a null table copies nothing and gives false.
bool ApCopyCallbackTable(const ApCallbackFunctionTableType* table);

// Pixel output into the current display window.
void ap_PutLine(const u8* pixels, i16 count, i16 x, i16 y);
// Always reads from the host's window.
void ap_GetLine(u8* pixels, u16 count, u16 x, u16 y);
void ap_FillLine(i16 value, i16 count, i16 x, i16 y);
// blend non-zero: add a third of the colour to the pixel.
void ap_PutPixel(i16 value, u8 blend, i16 x, i16 y);
void ap_SetPalette(const u16* red, const u16* green, const u16* blue);
void ap_UpdateRect(u16 x1, u16 y1, u16 x2, u16 y2);

// Display and graph windows.
void ap_OpenGraphWindow(u32 width, u32 height, const char* title);
void ap_OpenVFS(const char* title);
void ap_EndVFSSession();
void ap_SetVFSMode(u8 flag);
void ap_SelectVFS(u32 window, u8 flag);
// Asks the host to select display window `window` (none when negative);
// its frame store becomes current here too when the host did not make it
// so, so that the drawing lands there.
void SelectHostWindow(i32 window);
i32 ap_ClearOverlay();
void ap_DrawText(u16 x, u16 y, const char* text);
i32 ap_MeshOverlay(u16 window, const void* mesh);
i32 ap_ParticleDisplay(u32 kind, i32 mode);
void ap_SetCITSMode(i32 mode);

// Sliders: each block points to a 192-byte SliderBlock.
i32 ap_CreateSlider(void* block, u16 id);
i32 ap_CreateSliderPair(void* first, void* second, u16 id, u16 flag);
i32 ap_CreateSliderTriple(void* first, void* second, void* third, u16 id, u16 flag);

// Picking points, a line or a rectangle; the answer comes through
// dl_SelectPointInVFS_Callback.
i16 ap_SelectPointInVFS(i16 x1, i16 y1, i16 x2, i16 y2, i16 handle, u16 kind);

// Text windows, progress and status line.
u32 ap_OpenInfoWindow(u16 rows, u16 columns, u16 x, u16 y, const char* title);
void ap_InfoWindowText(u32 handle, u16 row, u16 column, const char* text);
i32 ap_CloseInfoWindow(u32 handle);
i32 ap_ClearInfoWindow(u32 handle);
void ap_ShowProgress(const char* text, u16 percent);
void ap_CloseProgress();
// Non-zero when the user cancelled.
i32 ap_CheckAbort();
void ap_ShowStatusMessage(const char* text);
void ap_CloseStatusMessage();

// Prompts: non-zero = answered.
i16 ap_InputValue(u32 initial, const char* prompt, const char* title, i32* result, u16 digits);
i16 ap_InputFloat(const char* initial, const char* prompt, const char* title, char* result,
                  u16 length);
i16 ap_InputDouble(f64 initial, const char* prompt, const char* title, f64* result, u16 width);
i16 ap_InputTwoDoubles(f64 initial_max, f64 initial_min, const char* max_prompt,
                       const char* min_prompt, const char* title, f64* max_result, f64* min_result,
                       u16 width);
i16 ap_InputText(const char* initial, const char* prompt, const char* title, char* result,
                 u16 length);

// Data items and dialogs.
// Index among the matching items; negative = cancelled.
i32 ap_SelectDataItem(u16 size_filter, u16 kind);
// `view` is a C3DParam that exists only for the call.
i32 ap_AnnounceDataItem(void* view, i32 flag);
i32 ap_NotifyDataErased(u32 item_id);
i32 ap_ShowSelectItemDialog(i32 dialog);
void ap_ColourEditEnded();
