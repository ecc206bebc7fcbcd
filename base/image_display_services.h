// What the image operations and size conversions need from the display
// module beyond the frame stores: preparing the image display, drawing rows
// and the frame. The display defines them. CheckDistinctPoints is this
// module's own.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Sets up the display of an nx x ny image in the current display rectangle
// with the display table of `item` (its own table when colourImage is set).
void PrepareImageDisplay(i32 nx, i32 ny, i32 colourImage, const ImageHeaderType* item);
// Draws one row of the prepared image.
void DisplayImageLine(i32 row, const u16* values);
// Draws the frame of the displayed image.
void DisplayImageFrame();
// Records `item` as shown in the display area of the current frame store
// (with the area's bounds when keepArea is non-zero).
void SetFSContents(ImageHeaderType* item, u32 keepArea);
// True when the `count` points differ from one another; otherwise, with
// `report`, "Invalid data entry" (0x800E) is reported.
bool CheckDistinctPoints(const i16* x, const i16* y, i32 count, bool report);
