// Conversion of an image item to a square of n x n points: a new item linked
// after the source with a copy of its header (scan sizes kept) and the
// resampled pixels. Used by the interpolation operations, the drift
// correction, the full-window display, magnify, read-out and cross-sections,
// and by the scan engine.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The new item, or null (0x8300 for no item; allocation failures reported).
// With `show` set the display is prepared for n x n, every finished row is
// drawn, then the frame; the item is recorded in the current display
// rectangle and the conversion logged. No process code is appended and the
// current item does not change.
ImageHeaderType* ConvertImageSize(ImageHeaderType* item, u16 n, u32 show);
// The same with the mark-preserving resampling (overlay marks never blended).
ImageHeaderType* ConvertImageSizeRC(ImageHeaderType* item, u16 n, u32 show);

// The item resampled to a square of `side` points as grey palette indices
// (35 + the item's look-up entry of each point's high byte / 2, one of the
// 128 grey entries 35 to 162), rows in the item's order, into the first
// min(side, rows) rows and min(side, width) columns of `view`, a block
// `width` bytes wide. The resampled copy is freed (its shared attachments
// left to the item). False when the copy could not be made.
[[nodiscard]] bool ImageGreyIndices(ImageHeaderType* item, u16 side, u8* view, i32 width, i32 rows);
