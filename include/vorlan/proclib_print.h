// Printing: the caption lines printed beside a display window, the list of
// data items the host's print editor can place on a page, and the redraw of
// one item at the full 512-pixel size while a page is drawn. None of these
// exports traces.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/proclib_select_items.h"

struct ImageHeaderType;

inline constexpr std::size_t kPrintStringLines = 64;

#pragma pack(push, 1)
struct wint_VFSPrintStringType {
  std::int16_t row;   // print row of the line
  std::int16_t zero;  // always 0
  char text[128];
};
#pragma pack(pop)
static_assert(sizeof(wint_VFSPrintStringType) == 132);
static_assert(offsetof(wint_VFSPrintStringType, zero) == 2);
static_assert(offsetof(wint_VFSPrintStringType, text) == 4);

// The caption of the first item shown in frame store `frame`: title, mode,
// size, height, bias, set-point and the scan parameters, each with its
// print row; an empty line at row 13 ends a shorter caption. All 64 entries
// empty when the frame shows no item.
VORLAN_EXPORT void dl_GetVFSPrintStrings(wint_VFSPrintStringType* lines, std::int16_t frame);
// Lists every data item (type 0) or every image (type 1) in the library's
// item list, no row selected, and copies it into `record`. 0 listed, 1
// without a current item ("No images in memory", nothing changed).
VORLAN_EXPORT std::int32_t dl_GetPrintEditItem(wint_SelectItemCol* record, std::int32_t type);
// Makes `item` (when given) the current item and the profile image and,
// with redraw, displays it at 512 pixels (images) or on a 512 x 512 plot
// (spectra); the display and plot sizes are then put back.
VORLAN_EXPORT void dl_PrintEditUpdateVFS(ImageHeaderType* item, std::int32_t redraw);
