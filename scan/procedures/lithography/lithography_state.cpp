/*
 * Holds the state shared by the lithography code and looks the parent item up in the data list at
 * each request, so one removed since gives null.
 */
#include "scan/procedures/lithography/lithography_state.h"

#include "base/data_items.h"
#include "scan/engine/start_scan.h"
#include "vorlan/image_record.h"

LithographyState Lithography;

void LithographyState::Reset() {
  // Freed first, because the assignment overwrites the pointer.
  if (mapImage) FreeScanImage(&mapImage);
  *this = LithographyState{};
}

void TakeParentImage() { Lithography.parent = GetCurrentData(); }

ImageHeaderType* ListedItem(const ImageHeaderType* item) {
  if (!item) return nullptr;
  // Only addresses are compared; `item` itself is not read.
  for (ImageHeaderType* im = GetDataListHead(); im; im = im->next)
    if (im == item) return im;
  return nullptr;
}

ImageHeaderType* ParentImage() { return ListedItem(Lithography.parent); }
