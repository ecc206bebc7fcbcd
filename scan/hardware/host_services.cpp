/*
 * Builds one constant table that translates the shared modules' int-based drawing, window and
 * prompt calls into calls of the host's wrappers. Entries whose wrapper already has the right
 * signature are bound directly; the lambdas stand where types, argument order or argument count
 * differ. A null entry marks a service that this host does not offer. Installing the table hands
 * over its address, not the single callbacks.
 */
#include "scan/hardware/host_services.h"

#include "base/host_services.h"
#include "scan/hardware/ap_wrappers.h"

namespace {

// scanlib's host draws without blending, reads no frame back, offers the
// caption as the text of its text prompt, has no item chooser and is not
// told of erased items.
const HostServices kScanHost{
    .PutLine =
        [](const u8* pixels, int count, int x, int y) {
          // The casts keep the low 16 bits: 300 passes unchanged, while -1 would go out as 65535,
          // so the count and the coordinates must lie in 0 to 65535 to arrive as given.
          ap_PutLine(pixels, static_cast<u16>(count), static_cast<u16>(x), static_cast<u16>(y));
        },
    .GetLine = nullptr,
    .FillLine =
        [](int value, int count, int x, int y) {
          ap_FillLine(static_cast<u16>(value), static_cast<u16>(count), static_cast<u16>(x),
                      static_cast<u16>(y));
        },
    .PutPixel =
        [](int value, int, int x, int y) {
          // The unnamed second argument is dropped, since the wrapper takes only a value and a
          // position.
          ap_PutPixel(static_cast<u16>(value), static_cast<u16>(x), static_cast<u16>(y));
        },
    .SetPalette = &ap_SetPalette,
    .UpdateRect =
        [](int x1, int y1, int x2, int y2) {
          ap_UpdateRect(static_cast<u16>(x1), static_cast<u16>(y1), static_cast<u16>(x2),
                        static_cast<u16>(y2));
        },
    .ClearOverlay = &ap_ClearOverlay,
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
    .PromptText = [](const char* prompt, const char* caption, char* text, u16 length,
                     void* owner) { return ap_InputText(owner, prompt, caption, text, length); },
    .SelectDataItem = nullptr,
    .NotifyDataErased = nullptr,
    .OpenInfoWindow =
        [](int rows, int columns, int x, int y, const char* title) {
          return ap_OpenInfoWindow(static_cast<u16>(rows), static_cast<u16>(columns),
                                   static_cast<u16>(x), static_cast<u16>(y), title);
        },
    .ClearInfoWindow = &ap_ClearInfoWindow,
    .CloseInfoWindow = &ap_CloseInfoWindow,
    .SelectPointInVFS =
        [](int left, int top, int right, int bottom, int type, int hostCode) {
          return ap_SelectPointInVFS(static_cast<u16>(left), static_cast<u16>(top),
                                     static_cast<u16>(right), static_cast<u16>(bottom),
                                     static_cast<u16>(type), static_cast<u16>(hostCode));
        },
    // No shared module shows its progress in scanlib; its host has no
    // cancel query.
    .ShowProgress = nullptr,
    .CloseProgress = nullptr,
    .CheckAbort = nullptr,
};

}  // namespace

// The table has static storage, so the pointer handed over stays valid for the whole run.
void InstallScanHostServices() { InstallHostServices(&kScanHost); }
