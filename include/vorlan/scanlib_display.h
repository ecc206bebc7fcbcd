// scanlib's display exports: the data windows of an acquisition, the
// preview of a memory-list entry, the memory data list and its thumbnail
// strip, the redisplay of what a window shows, the text header of the
// current item, the bitmap of the current image, the mesh overlay and the
// SPM display parameters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/scanlib_params.h"

#pragma pack(push, 1)
// The thumbnail strip's state as the host hands it over (by value): the open
// flag, the host's pair of buffer pointers (8-bit 512 x 128 frame, then the
// 24-bit one; null: none), a word the library does not read and the strip's
// host window.
struct ImageBroswerStatusType {
  std::uint16_t open;            // 0
  std::uint8_t* const* buffers;  // 2
  std::uint16_t unused;          // 10
  std::uint32_t window;          // 12
};

// The mesh geometry as scanlib reads the host's MeshInfoType (44 bytes;
// proclib reads a longer layout under the same name, so the host hands
// each library its own).
struct MeshInfoType {
  double orientation;             // 0, degrees
  double angle;                   // 8, degrees
  std::int16_t centreX, centreY;  // 16, 18
  double spacingX, spacingY;      // 20, 28
  std::uint32_t show;             // 36, set to 1 while the overlay shows
  std::uint32_t show2;            // 40, likewise
};

// The SPM display parameters of the live display.
struct wint_SPMParamDisplayType {
  std::uint32_t displayWord;  // kept for the host
  std::uint16_t displayMode;
  double tiltX;       // degrees, -20 to 20
  double tiltY;       // degrees, -20 to 20
  double brightness;  // -2048 to 2047
  double contrast;
  char units[8];  // the unit of the second channel's source
};
#pragma pack(pop)
static_assert(sizeof(ImageBroswerStatusType) == 16);
static_assert(sizeof(MeshInfoType) == 44);
static_assert(offsetof(MeshInfoType, angle) == 8 && offsetof(MeshInfoType, centreX) == 16 &&
              offsetof(MeshInfoType, centreY) == 18 && offsetof(MeshInfoType, spacingX) == 20 &&
              offsetof(MeshInfoType, spacingY) == 28 && offsetof(MeshInfoType, show) == 36 &&
              offsetof(MeshInfoType, show2) == 40);
static_assert(sizeof(wint_SPMParamDisplayType) == 46);
static_assert(offsetof(wint_SPMParamDisplayType, displayMode) == 4 &&
              offsetof(wint_SPMParamDisplayType, tiltX) == 6 &&
              offsetof(wint_SPMParamDisplayType, tiltY) == 14 &&
              offsetof(wint_SPMParamDisplayType, brightness) == 22 &&
              offsetof(wint_SPMParamDisplayType, contrast) == 30 &&
              offsetof(wint_SPMParamDisplayType, units) == 38);
static_assert(offsetof(ImageBroswerStatusType, buffers) == 2 &&
              offsetof(ImageBroswerStatusType, window) == 12);

// Opens the four data windows for the host's acquisition code (wint_AcqModeType),
// titled by each channel's signal and direction.
VORLAN_EXPORT void dl_OpenMultiVFSWindow(wint_SPMParamSourceType sources, std::int32_t code);
// Shows memory-list entry n in window 0 (flag 0) or window 5.
VORLAN_EXPORT void dl_pb_ShowPreviewVFSWindow(std::uint32_t n, std::int32_t flag);

// The memory data list: built afresh (the count, or -1), drawn four entries
// from n into the thumbnail strip, freed; an entry's item made current in the
// host (the announcement's answer). Entries are newest first.
VORLAN_EXPORT std::int32_t dl_pb_BuildMemDataList();
VORLAN_EXPORT void dl_pb_DisplayMemDataList(std::int32_t n);
VORLAN_EXPORT void dl_pb_FreeMemDataList();
VORLAN_EXPORT std::int32_t dl_pb_SetCurrentDataFromMemDataList(std::int32_t n, std::uint16_t flag);
// The memory-list index of a point of the thumbnail strip (cells of 128 x
// 128, four to a row, counted from the first shown entry); a move without a
// button shows that entry's information.
VORLAN_EXPORT int dl_FindFile_VFS(std::int16_t x, std::int16_t y, std::int16_t buttons);
// Opens (open flag set) the strip's frame store on the host's buffers and
// clears them.
VORLAN_EXPORT void dl_ImageBrowser_Status(ImageBroswerStatusType status);

// Redisplays what the current frame store shows: window numbers from 100
// take the host's item of window number - 100.
VORLAN_EXPORT void dl_DisplayData();
// Writes the current item's header as text; ".HDR" is added to a path
// without an extension. The writer's result (0 written).
VORLAN_EXPORT std::int32_t dl_SaveDataHeader(const char* path);

// The current image resampled to 512 x 512 as grey palette indices 35 to
// 162, rows in the item's order, into `pixels` (512 x 512 bytes). False
// (with a message) without a current image.
VORLAN_EXPORT bool dl_GetBitmapDataFromCurrentImage(std::uint8_t* pixels);
// Keeps the mesh geometry and shows it in the "Mesh Parameters" window
// while that is open; the host's record then gets a right angle and equal
// spacings (the spacing that moved takes the pair).
VORLAN_EXPORT void dl_ApMeshInfo(MeshInfoType* record, std::int16_t unused);
// The SPM display parameters: the get fills them from the live display
// values, the set takes them (brightness clamped in the record) and
// captures the controller state. Both return 0.
VORLAN_EXPORT std::int16_t dl_GetSPMParamDisplay(wint_SPMParamDisplayType* record);
VORLAN_EXPORT std::int16_t dl_SetSPMParamDisplay(wint_SPMParamDisplayType* record);
