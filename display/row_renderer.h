// The image row renderer: turns 16-bit pixel rows into rows of palette
// indices in the current frame store at the zoom and in the render mode that
// PrepareImageDisplay set up, one source row per call. It magnifies by
// replicating and interpolating, reduces by summing blocks (whole powers of
// two), and renders by look-up, shaded relief or one of three contour
// styles. Rows of one image come in order after one reset (row -1).
//
// Every write is clipped to the displayed area and the 512 x 512 frame.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

inline constexpr int kRendererWorkPoints = 4128;

// The source image the next rows belong to (points per row and rows), so
// that no read goes past a row and no row past the displayed area. Set by
// PrepareImageDisplay.
void SetRendererSource(i32 nx, i32 ny);
// Averaging shift of the reduction (log2 of the block size).
void SetAveragingShift(i16 shift);
i16 GetAveragingShift();
// The averaging, bands, source size and zoom notice back at their load-time
// values.
void ResetRowRenderer();

// Builds the translation table of the display state: the item's own palette
// indices (directPalette), the 32 x 32 shading table (render mode 1) or the
// grey rule 35 + level / 2 through the item's lut (identity without one).
void BuildTranslationTable(i32 directPalette, const ImageHeaderType* header, u32 renderMode);

// Draws one source row (row -1 or 65535 with null pixels resets).
void DisplayImageLine(i32 row, const u16* values);
// xs: first display column relative to the origin; n: display pixels;
// vertical: draw the row as a column (1:1 only).
void DisplayImageDataTypeLine1(i32 row, const u16* pixels, i32 xs, i32 n, i16 vertical);

// out[k] = table[pixels[k] >> 8].
void MapThroughLUT(u8* out, i32 n, const u16* pixels, const u8* table);
// Light direction for the angles in degrees.
void LightDirection(f64 azimuth, f64 verticalAngle, f64* x, f64* y, f64* z);
