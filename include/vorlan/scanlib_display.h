// scanlib's display exports: the data windows of an acquisition, the
// preview of a memory-list entry, the memory data list and its thumbnail
// strip, the redisplay of what a window shows and the text header of the
// current item.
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
#pragma pack(pop)
static_assert(sizeof(ImageBroswerStatusType) == 16);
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
