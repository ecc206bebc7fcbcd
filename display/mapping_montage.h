// The montage of a spectroscopy-mapping set: voltage images as tiles on the
// 512 x 512 frame, optionally the topography in the first tile, voltage
// labels, and (proclib) differences between neighbouring voltages. Both
// libraries draw a set item through it; scanlib's live display of a mapping
// scan lays its plane lines out with the same tiling.
#pragma once
#include "base/types.h"

struct ImageHeaderType;
struct CITSHeaderType;

// How n tiles of an edge of `tile` pixels lie on the frame: tiles per
// montage row (512 / tile, fewer when fewer tiles), and slot k's column and
// row.
struct CITSMontageTiling {
  i32 tile = 0;
  i32 across = 1;
  i32 Column(i32 slot) const { return slot % across; }
  i32 Row(i32 slot) const { return slot / across; }
};
CITSMontageTiling MontageTiling(i32 tile, i32 count);

// The tile edge for `count` tiles of planes `width` wide: tile size 0
// chooses by the count (1: 512, 2-4: 256, 5-16: 128, 17-64: 64, more: 32;
// at most the width); 64 and 128 are taken as given; any other size is
// reported (0x8003) and gives 0.
i32 MontageTileSize(i32 tileSize, i32 count, i32 width);

// The scale of the set's voltages in texts: the factor (1, 1e3 or 1e6, by
// the larger of the lowest and highest voltage's magnitude) and its unit,
// a voltage's or, when the set's axis is not a voltage, a length's.
f64 CITSVoltageScale(const ImageHeaderType* image, const char** unit);

// Draws the montage of the image's set by its display parameters (Count is
// lowered to the image count, and to 64 in montage mode 4, in the set).
void DisplayCITSDataSet1(ImageHeaderType* image, i32 tileSize);

// The grey level (35 to 162) of a plain plane value, and of the absolute
// difference of two raw values.
inline u8 MontageLevel(u32 value) { return static_cast<u8>(35 + (value >> 9)); }
