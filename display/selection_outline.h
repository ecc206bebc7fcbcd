// The rubber-band outline of a pick: a line, rectangle, parallelogram,
// lattice cell, angle triangle or circle drawn over the image in the drawing
// colour with save-under, so that each move puts back the pixels the last
// outline covered before the new one is drawn. One outline is remembered at
// a time, as copies of its points, so that it can be erased exactly however
// the pick's own arrays change.
#pragma once
#include <cstddef>

#include "base/types.h"

// The save buffer of a pick: four segments of 768 bytes, one an edge; the
// circle uses it as one run of at most 3070 pixels.
inline constexpr std::size_t kSelectionBufferBytes = 3072;
inline constexpr std::size_t kSelectionSegmentBytes = 768;
inline constexpr int kSelectionCirclePixels = 3070;

// Region types.
inline constexpr i16 kRegionLine = 1;
inline constexpr i16 kRegionRectangle = 2;
inline constexpr i16 kRegionParallelogram = 3;
inline constexpr i16 kRegionLatticeCell = 4;
inline constexpr i16 kRegionAngle = 5;
inline constexpr i16 kRegionCircle = 6;

// Modes of ShowSelectedRegion.
inline constexpr i32 kOutlineErase = 1;
inline constexpr i32 kOutlineDraw = 2;

// Points are relative to the viewport (the pick area); `count` is the index
// of the last point to draw. Mode 1 erases the remembered outline; mode 2
// erases it and draws and remembers the new one. Nothing happens for a count
// below 1 or another mode.
void ShowSelectedRegion(const i16* x, const i16* y, i16 count, i16 type, u8* buffer, i32 mode);
// Draws one shape (restore 0) or puts back what its drawing covered
// (restore 1).
void DrawRegionOutline(const i16* x, const i16* y, i16 count, i16 type, u8* buffer, i16 restore);
// The circle about point 0 through point 1.
void DrawSelectionCircle(i16 restore, const i16* x, const i16* y, u8* buffer);

// Forgets the remembered outline without erasing it (a finished pick's last
// outline stays until the display is redrawn).
void ForgetSelectedRegion();
