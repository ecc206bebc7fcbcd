// proclib's file finder: the host keeps its search settings in the find-file
// record, builds the list of stored images (or spectra) found below a folder,
// pages through it sixteen thumbnails at a time in a 4 x 4 grid of 128-pixel
// cells, describes its entries and answers the pointer in the finder window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/image_record.h"

#pragma pack(push, 1)
struct wint_FindFileParamType {
  std::uint16_t includeSubfolders;  // 0 by default
  char searchMask[260];             // folder, a backslash and the pattern
  std::uint32_t prevPage;           // 1 a page before the shown one exists, else 2
  std::uint32_t nextPage;           // 1 a page after the shown one exists, else 2
  std::uint16_t images;             // 1 images ("*.tif"), 0 spectra ("*.spc")
  std::uint32_t captionSelector;    // 0..7: what the thumbnails are captioned with
  char pattern[130];                // "*.tif" or "*.spc"
  DosDateType fromDate;
  DosDateType toDate;
  std::uint8_t flag416;     // 0 by default
  std::uint8_t dateFilter;  // 1: only files created from fromDate to toDate
  std::uint8_t flags418[3];
  std::uint8_t flag421;  // 1 by default
};
#pragma pack(pop)
static_assert(sizeof(wint_FindFileParamType) == 422);
static_assert(offsetof(wint_FindFileParamType, searchMask) == 2);
static_assert(offsetof(wint_FindFileParamType, prevPage) == 262);
static_assert(offsetof(wint_FindFileParamType, nextPage) == 266);
static_assert(offsetof(wint_FindFileParamType, images) == 270);
static_assert(offsetof(wint_FindFileParamType, captionSelector) == 272);
static_assert(offsetof(wint_FindFileParamType, pattern) == 276);
static_assert(offsetof(wint_FindFileParamType, fromDate) == 406);
static_assert(offsetof(wint_FindFileParamType, toDate) == 411);
static_assert(offsetof(wint_FindFileParamType, flag416) == 416);
static_assert(offsetof(wint_FindFileParamType, dateFilter) == 417);
static_assert(offsetof(wint_FindFileParamType, flag421) == 421);

// The library's settings (the saved block "Find File" on the first call,
// else the defaults, with the search mask in the load folder and both dates
// today), with the page flags filled, copied to `param`.
VORLAN_EXPORT void dl_GetFindFileParam(wint_FindFileParamType* param);
// Copies the host's 422 bytes into the library's settings.
VORLAN_EXPORT void dl_SetFindFileParam(const wint_FindFileParamType* param);
// Searches with the settings into a new list under the progress-and-cancel
// dialog "Now searching..." and shows the first page.
VORLAN_EXPORT void dl_pb_FindFileBuild();
// Frees the list and the page's items and saves the settings.
VORLAN_EXPORT void dl_FindFileFinish();
// Shows the page after the shown one; true while the list's last entry is
// still not on the shown page.
VORLAN_EXPORT bool dl_pb_FindFileNext();
// Shows the page sixteen entries before the shown one (from entry 0 at the
// least).
VORLAN_EXPORT int dl_pb_FindFilePrev();
// Shows the page from `entry`; `reload` loads its files again.
VORLAN_EXPORT void dl_FindFileSetCurrent(std::uint32_t entry, bool reload);
// The path of entry `entry` into `text` (at most 255 characters and the
// terminator) and the entry's state (2 found, 1 on the shown page); 4, with
// `text` untouched, when there is no such entry.
VORLAN_EXPORT std::int16_t dl_FindFileGetDesc(int entry, char* text);
// The first entry of the shown page.
VORLAN_EXPORT int dl_GetCurrentFileListNum();
// The item shown in cell 0..15 of the page; null for an empty cell.
VORLAN_EXPORT ImageHeaderType* dl_GetFindFileImagePtr(std::int16_t cell);
// The pointer at (x, y) in the finder window with the buttons (1 left, 2
// right, 4 middle): the entry under it. Hovering shows the entry's
// information; the left button opens its file.
VORLAN_EXPORT int dl_FindFile_VFS(std::int16_t x, std::int16_t y, std::int16_t buttons);
