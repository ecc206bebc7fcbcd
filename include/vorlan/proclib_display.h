// proclib's frame-store and display exports and the records they exchange
// with the host: the host's display windows as frame stores, their repaint
// and the standard displays of the current item (drag and drop of data items
// between windows: vorlan/drag_drop.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/drag_drop.h"
#include "vorlan/export.h"

namespace vorlan::platform {
class DeviceContext;
struct Rect;
}  // namespace vorlan::platform

// The pixel memory of one window, allocated and freed by the host: the 8-bit
// buffer (512 x 512 palette indices) and the 24-bit buffer (512 x 512 x 3,
// blue, green, red; needed in true colour). Rows are stored bottom-up.
struct VFSBufferPairType {
  std::uint8_t* index;
  std::uint8_t* rgb;
};

// A window rectangle with inclusive corners: (0, 0, 511, 511) is a 512 x 512
// window.
#pragma pack(push, 1)
struct VFSRectType {
  std::int32_t left, top, right, bottom;
};
#pragma pack(pop)
static_assert(sizeof(VFSRectType) == 16);

// The record the host draws the mesh overlay and its "Mesh Parameters"
// window from.
#pragma pack(push, 1)
struct MeshInfoType {
  std::uint32_t kind;
  double orientation;             // degrees, P0 -> P1 (screen Y down)
  double angle;                   // degrees, P0 -> P2 minus the orientation
  std::int16_t centreX, centreY;  // P0
  double spacing1;                // |P0 P1|
  double spacing2;                // |P0 P2|
  std::uint8_t rightAngle;
  std::uint8_t equalSpacing;
  std::uint8_t reserved42;
  std::uint8_t flags[2];   // passed through to the host's overlay
  std::uint32_t colour;    // overlay colour 22, red in the low byte
  std::int32_t region[4];  // left, top, right, bottom
};
#pragma pack(pop)
static_assert(sizeof(MeshInfoType) == 65);
static_assert(offsetof(MeshInfoType, orientation) == 4);
static_assert(offsetof(MeshInfoType, angle) == 12);
static_assert(offsetof(MeshInfoType, centreX) == 20);
static_assert(offsetof(MeshInfoType, centreY) == 22);
static_assert(offsetof(MeshInfoType, spacing1) == 24);
static_assert(offsetof(MeshInfoType, spacing2) == 32);
static_assert(offsetof(MeshInfoType, rightAngle) == 40);
static_assert(offsetof(MeshInfoType, equalSpacing) == 41);
static_assert(offsetof(MeshInfoType, reserved42) == 42);
static_assert(offsetof(MeshInfoType, flags) == 43);
static_assert(offsetof(MeshInfoType, colour) == 45);
static_assert(offsetof(MeshInfoType, region) == 49);

// dl_SaveWindow kinds.
enum SaveWindowType : std::int32_t { kSaveWindowBitmap = 1, kSaveWindowTiff = 2 };

// Frame stores. 0 opened, 1 refused (reported).
VORLAN_EXPORT std::int16_t dl_VFS_open_vfs(const VFSBufferPairType* buffers, std::int16_t number,
                                           std::uint32_t window);
VORLAN_EXPORT void dl_VFS_close_vfs(std::int16_t number);
VORLAN_EXPORT void dl_VFS_set_current_vfs(std::int16_t number);
// The host's repaint: replays frame store `number`'s display list into `dc`
// with `rect` as the window rectangle and the context's clip box as the area
// to repaint. The current frame store stays as it was.
VORLAN_EXPORT void dl_RedrawVFS(const VFSRectType* rect, vorlan::platform::DeviceContext* dc,
                                int number);

// A click at (x, y) of the current frame store while the current item shows
// its spectroscopy-mapping set: no item there clears the overlay; buttons
// bit 2 or 4 shows the item's information, bit 1 makes it current and shows
// it. Without a mapping set it does nothing.
VORLAN_EXPORT void dl_SelectImageFromFS(std::uint16_t x, std::uint16_t y, std::uint16_t buttons);

// The host's report of a changed mesh: taken into the library's record and
// shown in its text window; the host's record gets the right angle and equal
// spacings the flags ask for.
VORLAN_EXPORT void dl_ApMeshInfo(MeshInfoType* record, std::int16_t unused);

// Displays of the current item.
VORLAN_EXPORT void dl_pb_DisplayImage();
VORLAN_EXPORT void dl_DisplayData();
VORLAN_EXPORT void dl_FullDisplay();
VORLAN_EXPORT void dl_ClearFrameStore();
// Captures part `number` of the current frame (1 the whole frame, 2 to 5 its
// quarters, 6 the centre square) as a new image item, asking first whether
// to keep the colours; other numbers capture nothing.
VORLAN_EXPORT void dl_LoadFrame(std::uint16_t number);
// Opens the threshold-window sliders of the current image.
VORLAN_EXPORT void dl_SetWindow();
// Kind 1: writes the bitmap block (its first 32-bit value is its length in
// bytes) to the file and returns 1. Kind 2: saves the current item as a
// 16-bit TIFF image file marked for the 3-D view (dl_SaveData type 1, asking
// before overwriting) and returns its result; without a current item it
// reports "No images in memory" and returns 1. Other kinds are reported and
// return 1.
VORLAN_EXPORT int dl_SaveWindow(const char* fileName, const void* bitmap, int pixelBits, int unused,
                                SaveWindowType kind);

// Clips the line (x0, y0)-(x1, y1) in place to the rectangle (left, top,
// right, bottom), Cohen-Sutherland; null arguments leave everything as it is.
VORLAN_EXPORT void dl_clip_line_cohen_sutherlandI(int* x0, int* y0, int* x1, int* y1,
                                                  const vorlan::platform::Rect* rect);
