// The host's item dialog over several data items: the group plot of spectra
// (kind 1), the reference spectra of the current image (kind 2) and the
// common Z scale of images (kind 3). The dialog fills its list through
// dl_GetSelectItemCol, selects rows with its add and remove buttons and
// applies the choice; the library keeps its own copy of the list
// (SelectItemStore). A selected row keeps its colour while it stays listed.
// Also the two exports that open the dialog for a group plot and for the
// Z scale.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "base/image_header.h"
#include "display/colour_tables.h"
#include "display/frame_store.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/library_records.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/z_scale_dialog.h"
#include "proc/spectra/group_plot.h"
#include "proc/spectra/reference_browser.h"
#include "proc/spectra/reference_spectra.h"
#include "vorlan/proclib_image_math.h"
#include "vorlan/proclib_select_items.h"
#include "vorlan/proclib_spectra.h"

namespace {

constexpr u32 kEnabled = 1, kDisabled = 2;
constexpr u32 kMostSelected = 8;
constexpr u32 kFirstPaletteEntry = 7;
constexpr u32 kBlue = 0xFF0000;  // red in bits 0-7, blue in 16-23

u32 Rows(const wint_SelectItemCol& list) { return std::min<u32>(list.count, u32(kSelectItemRows)); }

void EmptyRow(wint_SelectItemCol& list, std::size_t row) {
  for (HostString& text : list.text[row]) text.Clear();
  list.colour[row] = list.paletteEntry[row] = list.selected[row] = list.item[row] = 0;
}

// The selection index within 0 .. 1999 and then at most the last row; an
// empty list leaves it at 0.
void ClampSelectItemIndex(wint_SelectItemCol& list) {
  i32 index = std::clamp(list.selectionIndex, 0, i32(kSelectItemRows) - 1);
  if (Rows(list) != 0) index = std::min(index, i32(Rows(list)) - 1);
  list.selectionIndex = index;
}

// The record into the store, with a count no larger than the rows it has.
void Store(const wint_SelectItemCol& record) {
  SelectItemStore = record;
  SelectItemStore.count = Rows(record);
}

char KindLetter(const ImageHeaderType* item) {
  if (CheckHeaderIsSpecType(item)) return 'S';
  if (!CheckHeaderIsImageType(item)) return ' ';
  return item->mappingSetData ? 'C' : item->fftHandle ? 'F' : 'I';
}

void FillRow(wint_SelectItemCol& list, std::size_t row, const ImageHeaderType* item,
             bool withFile) {
  char label[48];
  std::snprintf(label, sizeof label, "%d %c:(%d)", int(row + 1), KindLetter(item),
                int(item->itemId));
  list.text[row][0].Assign(label);
  const std::string title(item->title, strnlen(item->title, sizeof item->title));
  list.text[row][1].Assign(title.c_str());
  const std::string path(item->path, strnlen(item->path, sizeof item->path));
  list.text[row][2].Assign(withFile ? SkipPathPart(path.c_str()) : "");
  list.item[row] = item->itemId;
}

// The rows of the dialog's kind; none (reported) for an unknown kind.
void ListItems(wint_SelectItemCol& list, i32 kind, bool allItems) {
  ImageHeaderType* current = GetCurrentData();
  std::size_t row = 0;
  switch (kind) {
    case kSelectGroupPlot:
    case kSelectZScale: {
      const bool spectra = kind == kSelectGroupPlot;
      for (; row < kSelectItemRows; ++row) {
        const ImageHeaderType* item =
            GetPtr2DataItem(int(row), false, spectra ? kItemsSpectra : kItemsImages, !allItems,
                            !spectra && !allItems, current);
        if (item == nullptr) break;
        FillRow(list, row, item, true);
      }
      break;
    }
    case kSelectReferenceSpectra:
      for (const ImageHeaderType* s = current->spsRefData; s != nullptr && row < kSelectItemRows;
           s = s->spsRefData)
        FillRow(list, row++, s, false);
      break;
    default:
      ReportError(kInternalError, "dl_GetSelectItemCol SelectItemCol_ProcessType=%d", kind);
      break;
  }
  list.count = u32(row);
}

// The colours a new selection may take: palette entries 7 to 14 of the
// current colour table for the group plot, blue for the other kinds.
void CandidateColours(u32 (&colours)[kMostSelected]) {
  for (u32 k = 0; k < kMostSelected; ++k)
    colours[k] = ItemSelectionRequest.kind == kSelectGroupPlot
                     ? ColourTableRgb(int(kFirstPaletteEntry + k))
                     : kBlue;
}

void Apply(wint_SelectItemCol* record, bool fromFill) {
  const i32 kind = ItemSelectionRequest.kind;
  switch (kind) {
    case kSelectGroupPlot:
      if (!fromFill) MultiPlotSpectra(*record);
      break;
    case kSelectReferenceSpectra:
      if (fromFill)
        ShowSPSRefSpec(record, 0, 1, 0);
      else
        ShowSPSRefSpec(record, 0, 0, 1);
      break;
    case kSelectZScale: FixImageZScale(record, 0, fromFill ? 1 : 0); break;
    default:
      ReportError(kInternalError,
                  fromFill ? "dl_GetSelectItemCol SelectItemCol_ProcessType=%d"
                           : "dl_SetSelectItemCol__SelectItemCol_ProcessType=%d",
                  kind);
      break;
  }
}

}  // namespace

int dl_GetSelectItemCol(wint_SelectItemCol* record, int reset, int apply) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (GetCurrentData() == nullptr || record == nullptr) {
    ReportError(err::kNoImages);
    return 1;
  }
  wint_SelectItemCol& store = SelectItemStore;
  // The dialog's "all items" choice, which a fresh list starts without.
  const bool allItems = reset == 0 && record->allItems != 0;
  if (reset != 0) {
    store.count = store.allItems = 0;
    for (std::size_t row = 0; row < kSelectItemRows; ++row) EmptyRow(store, row);
  }
  const auto former = std::make_unique<wint_SelectItemCol>(store);
  former->count = Rows(*former);
  for (std::size_t row = 0; row < kSelectItemRows; ++row) EmptyRow(store, row);
  store.allItems = allItems ? 1 : 0;
  store.selectionIndex = record->selectionIndex;
  const i32 kind = ItemSelectionRequest.kind;
  ListItems(store, kind, allItems);
  ClampSelectItemIndex(store);

  // Rows still listed keep their selection and colour.
  u32 selectedRows = 0;
  for (u32 row = 0; row < store.count; ++row) {
    for (u32 old = 0; old < former->count; ++old) {
      if (former->selected[old] == 0 || former->item[old] != store.item[row]) continue;
      store.selected[row] = 1;
      store.colour[row] = former->colour[old];
      store.paletteEntry[row] = former->paletteEntry[old];
      ++selectedRows;
      break;
    }
  }
  const u32 at = u32(store.selectionIndex);
  if (at < store.count && store.selected[at] != 0) {
    store.addButton = kDisabled;
    store.removeButton = kEnabled;
  } else {
    store.addButton = selectedRows >= kMostSelected ? kDisabled : kEnabled;
    store.removeButton = kDisabled;
  }
  store.listKind = kind == kSelectReferenceSpectra ? 1 : 3;
  *record = store;
  if (apply != 0) {
    Apply(record, true);
    ItemSelectionRequest.kind = -1;
  }
  return 0;
}

int dl_pb_SelectItemCol_Add(wint_SelectItemCol* record) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (record == nullptr) return 0;
  ClampSelectItemIndex(*record);
  // Nothing to add to an empty list.
  if (Rows(*record) == 0) return 0;
  const u32 n = u32(record->selectionIndex);
  if (n < Rows(SelectItemStore) && SelectItemStore.selected[n] != 0) {
    ReportError(kInternalError, "dl_pb_SelectItemCol_Add_n=%d_sel=%d", int(n),
                int(record->selected[n]));
  } else {
    u32 colours[kMostSelected];
    CandidateColours(colours);
    if (ItemSelectionRequest.kind != kSelectGroupPlot) {
      record->selected[n] = 1;
      record->colour[n] = colours[0];
      record->paletteEntry[n] = kFirstPaletteEntry;
    } else {
      for (u32 k = 0; k < kMostSelected; ++k) {
        bool used = false;
        for (u32 row = 0; row < Rows(*record) && !used; ++row)
          used = record->selected[row] != 0 && record->colour[row] == colours[k];
        if (used) continue;
        record->selected[n] = 1;
        record->colour[n] = colours[k];
        record->paletteEntry[n] = kFirstPaletteEntry + k;
        break;
      }
    }
  }
  Store(*record);
  return 0;
}

int dl_pb_SelectItemCol_Remove(wint_SelectItemCol* record) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (record == nullptr) return 0;
  ClampSelectItemIndex(*record);
  if (Rows(*record) == 0) return 0;
  const u32 n = u32(record->selectionIndex);
  if (n < Rows(SelectItemStore) && SelectItemStore.selected[n] != 0) {
    record->selected[n] = record->colour[n] = record->paletteEntry[n] = 0;
  } else {
    ReportError(kInternalError, "dl_pb_SelectItemCol_Remove_n=%d_sel=%d", int(n),
                int(record->selected[n]));
  }
  Store(*record);
  return 0;
}

int dl_SetSelectItemCol(wint_SelectItemCol* record) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (GetCurrentData() == nullptr || record == nullptr) {
    ReportError(kInternalError, "dl_SetSelectItemCol %p %p", static_cast<void*>(GetCurrentData()),
                static_cast<void*>(record));
    return 0;
  }
  ClampSelectItemIndex(*record);
  Store(*record);
  if (ItemSelectionRequest.kind == kSelectGroupPlot) SelectHostWindow(ItemSelectionRequest.frame);
  Apply(record, false);
  return 0;
}

void dl_GroupSpecPlot() {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_GroupSpecPlot          ");
  ap_OpenGraphWindow(768, 512, "Group Plot");
  OpenItemDialog(kSelectGroupPlot);
}

void dl_FixImageZScale() {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("dl_FixImageZScale         ");
  if (GetCurrentData() == nullptr) return;
  OpenItemDialog(kSelectZScale);
}

int dl_pb_SelectItemCol_Pickup(const wint_SelectItemCol* record) {
  if (!vorlan::proc::LibraryReady()) return 1;
  if (record == nullptr || ItemSelectionRequest.kind != kSelectReferenceSpectra) return 0;
  const std::int32_t row = record->selectionIndex;
  // The host's index is used only inside the rows it lists.
  if (row < 0 || static_cast<std::uint32_t>(row) >= record->count ||
      static_cast<std::size_t>(row) >= kSelectItemRows)
    return 0;
  if (const ImageHeaderType* spectrum = FindChainedSpectrum(GetCurrentData(), record->item[row]))
    CopySpecToNewData(spectrum);
  return 0;
}
