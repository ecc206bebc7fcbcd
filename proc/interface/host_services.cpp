/*
 * Connects the shared base and display code to the host program. Two constant tables hold one
 * function per service; most entries convert their arguments to the 16-bit types of the ap_
 * wrappers and pass them on, handing back a result where there is one. InstallProcHostServices
 * registers both tables and has to run before code that relies on these services.
 */
#include "proc/interface/host_services.h"

#include "base/host_services.h"
#include "display/colour_table_editor.h"
#include "proc/interface/ap_wrappers.h"

namespace {

// Designated initialisers must follow the member order of HostServices, so a new entry goes where
// its member is declared. The lambdas capture nothing; each works from its arguments alone.
const HostServices kProcHost{
    .PutLine =
        [](const u8* pixels, int count, int x, int y) {
          // Count and position are narrowed to signed 16 bits and must fit -32768 to 32767; 40000
          // would arrive as -25536.
          ap_PutLine(pixels, static_cast<i16>(count), static_cast<i16>(x), static_cast<i16>(y));
        },
    .GetLine =
        [](u8* pixels, int count, int x, int y) {
          ap_GetLine(pixels, static_cast<u16>(count), static_cast<u16>(x), static_cast<u16>(y));
        },
    .FillLine =
        [](int value, int count, int x, int y) {
          ap_FillLine(static_cast<i16>(value), static_cast<i16>(count), static_cast<i16>(x),
                      static_cast<i16>(y));
        },
    .PutPixel =
        [](int value, int blend, int x, int y) {
          ap_PutPixel(static_cast<i16>(value), static_cast<u8>(blend), static_cast<i16>(x),
                      static_cast<i16>(y));
        },
    .SetPalette = &ap_SetPalette,
    .UpdateRect =
        [](int x1, int y1, int x2, int y2) {
          // The wrapper takes unsigned corners, so callers must stay within 0 to 65535; -1 would
          // arrive as 65535.
          ap_UpdateRect(static_cast<u16>(x1), static_cast<u16>(y1), static_cast<u16>(x2),
                        static_cast<u16>(y2));
        },
    .ClearOverlay = [] { ap_ClearOverlay(); },
    .DrawText =
        [](int x, int y, const char* text) {
          ap_DrawText(static_cast<u16>(x), static_cast<u16>(y), text);
        },
    .InfoWindowText =
        [](u32 handle, int row, int column, const char* text) {
          ap_InfoWindowText(handle, static_cast<u16>(row), static_cast<u16>(column), text);
        },
    .ShowStatusMessage = &ap_ShowStatusMessage,
    .CloseStatusMessage = &ap_CloseStatusMessage,
    // proclib's text prompt offers the current text and shows the caption as
    // its window title.
    .PromptText = [](const char* prompt, const char* caption, char* text, u16 length,
                     void*) { return ap_InputText(text, prompt, caption, text, length); },
    .SelectDataItem =
        [](bool sameSize, int kind) {
          // The bool travels as 1 or 0, since the wrapper takes a 16-bit number for it.
          return ap_SelectDataItem(static_cast<u16>(sameSize), static_cast<u16>(kind));
        },
    .NotifyDataErased = [](u32 itemId) { ap_NotifyDataErased(itemId); },
    .OpenInfoWindow =
        [](int rows, int columns, int x, int y, const char* title) {
          return ap_OpenInfoWindow(static_cast<u16>(rows), static_cast<u16>(columns),
                                   static_cast<u16>(x), static_cast<u16>(y), title);
        },
    .ClearInfoWindow = [](u32 handle) { ap_ClearInfoWindow(handle); },
    .CloseInfoWindow = [](u32 handle) { ap_CloseInfoWindow(handle); },
    .SelectPointInVFS =
        [](int left, int top, int right, int bottom, int type, int hostCode) {
          return ap_SelectPointInVFS(static_cast<i16>(left), static_cast<i16>(top),
                                     static_cast<i16>(right), static_cast<i16>(bottom),
                                     static_cast<i16>(type), static_cast<u16>(hostCode));
        },
    .ShowProgress = [](const char* text,
                       int percent) { ap_ShowProgress(text, static_cast<u16>(percent)); },
    .CloseProgress = &ap_CloseProgress,
    .CheckAbort = &ap_CheckAbort,
};

}  // namespace

// The colour-table editor's text window and the notice of its end.
const ColourEditorHost kProcEditorHost{
    .OpenTextWindow =
        [](u16 rows, u16 columns, const char* title) {
          // The editor gives no window position, so both coordinates are fixed here.
          return ap_OpenInfoWindow(rows, columns, 65535, 65535, title);
        },
    .CloseTextWindow = [](u32 handle) { ap_CloseInfoWindow(handle); },
    .EditEnded = &ap_ColourEditEnded,
};

void InstallProcHostServices() {
  // Both tables have static storage, so the addresses handed over stay valid after this function
  // returns.
  InstallHostServices(&kProcHost);
  InstallColourEditorHost(&kProcEditorHost);
}
