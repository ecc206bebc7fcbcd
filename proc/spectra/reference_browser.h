// The reference-spectrum browser behind the host's item dialog for the
// spectra attached to the current image: the image at 256 x 256 with the
// chosen spectrum's graph below it and the spectra's positions marked on
// the image; on closing, the flagged spectra become ordinary data items.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_select_items.h"

struct ImageHeaderType;

// One step of the browser. start: clear the window, draw the current image
// and remember where; update (no flags): redraw the image, the selection
// row's spectrum and the markers of the listed rows (only the selection
// row's when `selectedOnly`); finish: copy every flagged row's spectrum
// into a new data item. Both flags: internal error. The rows' items are the
// item ids of the current image's chained spectra.
void ShowSPSRefSpec(const wint_SelectItemCol* list, u8 start, u8 finish, u8 selectedOnly);

// The chained spectrum of `image` with this item id, or null.
ImageHeaderType* FindChainedSpectrum(const ImageHeaderType* image, u32 itemId);
