// The point list of point spectroscopy during a scan: the `psps` record of
// the spectroscopy settings (stored with them in the user settings), kept
// sorted by row, then column, with -1 in the entries beyond the count.
#pragma once
#include "base/types.h"

class CSPSDisplay;

inline constexpr int kPSPSMaxPoints = 64;

// Pixels a side of an image-size code: 1, 2, 4, 8 give 64, 128, 256, 512;
// any other code gives 128 and the internal error "PSPSGetNp
// PSPSImageSize=%d".
i32 PSPSGetNp(u32 image_size);

// Orders the listed points by row, then column (insertion sort); a count
// outside 0..64 is taken as its nearest bound.
void SortPSPSPoints(CSPSDisplay& psps);

// Adds (x, y) when flags bit 0 is set; 1 while the count stays below 64
// after it, else 0. A full list or a point outside the rectangle reports
// the internal error and adds nothing. Sorted in every case.
i32 PSPS_AddPoint(CSPSDisplay& psps, u32 flags, i32 x, i32 y);
// Removes every point within a distance of 8 of (x, y) when flags bit 0 is
// set; 1 while points remain, else 0. An empty list or a point outside the
// rectangle reports the internal error. Sorted in every case.
i32 PSPS_RemovePoint(CSPSDisplay& psps, u32 flags, i32 x, i32 y);
