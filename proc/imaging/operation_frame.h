// The steps every image operation shares: check the current item, draw the
// rows of the new item, make it current with its process code, and free a
// new item that will not be completed. The operations are in the modules
// beside this one.
#pragma once
#include <string>

#include "base/types.h"

struct ImageHeaderType;

// The current image, or null after "No images in memory"; with
// `refuseFftAndMapping` an item with FFT data or a mapping data set is
// refused with its own error too.
ImageHeaderType* CheckedCurrentImage(bool refuseFftAndMapping);
bool HasFftData(const ImageHeaderType* im);
bool HasMappingSet(const ImageHeaderType* im);

// A new item after `src` with a copy of its header (dates kept) and cleared
// pixels of nx x ny; null after a failure, nothing left behind.
ImageHeaderType* NewSizedCopy(ImageHeaderType* src, i32 nx, i32 ny);
// Frees a new item that will not be completed.
void DiscardNewItem(ImageHeaderType* im);
// Draws the rows of a finished new item with the display set-up of `src`
// (its colour flag and colour table).
void DrawNewRows(const ImageHeaderType* src, const ImageHeaderType* im);
// Makes the new item current with `code` in its history, draws its frame,
// records it in the display with its area and draws its information.
void MakeNewItemCurrent(ImageHeaderType* im, u8 code);
// The item's title as text (the field need not end in a zero).
std::string ItemTitle(const ImageHeaderType* im);
