// The item dialog's copy button: while the dialog lists the reference
// spectra of the current image, the spectrum of the row the user points at
// becomes an ordinary data item.
#include "base/data_items.h"
#include "proc/interface/library_records.h"
#include "proc/spectra/reference_browser.h"
#include "proc/spectra/reference_spectra.h"

int dl_pb_SelectItemCol_Pickup(const wint_SelectItemCol* record) {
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
