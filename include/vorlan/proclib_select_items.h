// The selected-item list of the host's item dialog (group plot of spectra,
// reference spectra of the current image, common Z scale of images). The
// host's record and proclib's own copy (SelectItemStore) share this layout;
// the texts are the host framework's string objects, native pointer wide.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

inline constexpr std::size_t kSelectItemRows = 2000;

#pragma pack(push, 1)
struct wint_SelectItemCol {
  std::uint32_t count;  // rows listed, at most kSelectItemRows
  // Per row: label "%d %c:(%d)" (row from 1, kind letter, item id), title,
  // file name without its folder (empty for reference spectra).
  HostString text[kSelectItemRows][3];
  std::uint32_t colour[kSelectItemRows];  // of a selected row: red bits 0-7, green 8-15, blue 16-23
  std::uint32_t paletteEntry[kSelectItemRows];  // 7 to 14
  std::uint32_t addButton;                      // 1 enabled, 2 disabled
  std::uint32_t removeButton;                   // 1 enabled, 2 disabled
  std::uint32_t listKind;                       // 1 reference spectra, 3 otherwise
  std::uint32_t selected[kSelectItemRows];      // 1 row selected
  std::uint32_t item[kSelectItemRows];          // the row's data item (its item id)
  std::uint32_t allItems;                       // 0 lists only items matching the current one
  std::int32_t selectionIndex;                  // the row the user points at
};
#pragma pack(pop)

static_assert(sizeof(wint_SelectItemCol) == 4 + kSelectItemRows * 3 * sizeof(HostString) + 32020);
static_assert(sizeof(void*) != 8 || sizeof(wint_SelectItemCol) == 80024);
static_assert(offsetof(wint_SelectItemCol, count) == 0);
static_assert(offsetof(wint_SelectItemCol, text) == 4);
static_assert(offsetof(wint_SelectItemCol, colour) == 4 + kSelectItemRows * 3 * sizeof(HostString));
static_assert(offsetof(wint_SelectItemCol, paletteEntry) ==
              offsetof(wint_SelectItemCol, colour) + 8000);
static_assert(offsetof(wint_SelectItemCol, addButton) ==
              offsetof(wint_SelectItemCol, colour) + 16000);
static_assert(offsetof(wint_SelectItemCol, removeButton) ==
              offsetof(wint_SelectItemCol, colour) + 16004);
static_assert(offsetof(wint_SelectItemCol, listKind) ==
              offsetof(wint_SelectItemCol, colour) + 16008);
static_assert(offsetof(wint_SelectItemCol, selected) ==
              offsetof(wint_SelectItemCol, colour) + 16012);
static_assert(offsetof(wint_SelectItemCol, item) == offsetof(wint_SelectItemCol, colour) + 24012);
static_assert(offsetof(wint_SelectItemCol, allItems) ==
              offsetof(wint_SelectItemCol, colour) + 32012);
static_assert(offsetof(wint_SelectItemCol, selectionIndex) ==
              offsetof(wint_SelectItemCol, colour) + 32016);

// The item dialog's list, one of three kinds by the export that opened the
// dialog: 1 spectra for a group plot, 2 the current image's reference
// spectra, 3 images for a common Z scale. None of these exports traces.
//
// Fills the host's record (and the library's copy) with the items of the
// dialog's kind: rows still listed keep their selection and colour; with
// reset the list starts afresh (and lists only items matching the current
// one). With apply, kind 2 copies the selected reference spectra into data
// items and kind 3 rescales the selected images; the dialog's kind then
// ends. 0 filled, 1 without a current item ("No images in memory").
VORLAN_EXPORT int dl_GetSelectItemCol(wint_SelectItemCol* record, int reset, int apply);
// Selects the row at the selection index (clamped to the listed rows) in a
// colour no selected row has yet: palette entries 7 to 14 of the current
// colour table for a group plot (at most 8 rows), blue otherwise. An empty
// list is left alone. Always 0.
VORLAN_EXPORT int dl_pb_SelectItemCol_Add(wint_SelectItemCol* record);
// Clears the selection of the row at the selection index. Always 0.
VORLAN_EXPORT int dl_pb_SelectItemCol_Remove(wint_SelectItemCol* record);
// Takes the host's record and applies it: kind 1 draws the group plot of
// the selected spectra, kind 2 shows the selection row's reference
// spectrum, kind 3 shows the selection row's image in the full view.
// Always 0.
VORLAN_EXPORT int dl_SetSelectItemCol(wint_SelectItemCol* record);

// With the item dialog open for the current image's reference spectra:
// copies the spectrum of the record's selection row into a new data item
// (not made current). Always 0; no trace.
VORLAN_EXPORT int dl_pb_SelectItemCol_Pickup(const wint_SelectItemCol* record);
