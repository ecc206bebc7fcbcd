// Axis titles of the spectrum plot, taken from the data item itself: the Y
// title from the item's title and data unit, wrapped in derivative notation
// for every derivative step of its history; the X title from the spectrum
// kind, the acquisition mode and the data source. A spectrum's own axis
// titles, typed by the user, win over the derived ones.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The Y title into `buffer` (at most size - 1 characters); an empty text for
// no item.
void GetSpecYTitle(const ImageHeaderType* item, char* buffer, i16 size);
// The X title for a kind (the item's own, 4 for a histogram computed from an
// image, 1 for spectra taken from a mapping image). A title from the item's
// override lives in one library-wide buffer, valid until the next call.
const char* GetSpecXTitle(i32 kind, const ImageHeaderType* item);
// The X unit alone for a kind (no override applies).
const char* GetSpecXTitleForType(i32 kind, const ImageHeaderType* item);
