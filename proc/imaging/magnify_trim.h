// Two area operations of the mesh overlay: magnifying an axis-parallel
// rectangle of the current image to the next standard square size, and
// trimming the image to a parallelogram (pixels outside it cleared).
#pragma once
#include "base/types.h"

inline constexpr u8 kCodeMagnify = 46;
inline constexpr u8 kCodeTrim = 84;

// The two corners of the rectangle to magnify, in image pixels, in either
// order; the mesh overlay stores them before it calls MagnifyArea.
extern i16 MagnifyPointsX[2], MagnifyPointsY[2];

// Cuts the rectangle out of the current image (parts outside the image stay
// 0) and enlarges it to n x n, n the larger side rounded up to 128, 256,
// ..., 4096; the enlarged item becomes current.
void MagnifyArea();
// Keeps the pixels of the current image inside the parallelogram P0, P1,
// P2 (fourth corner P1 + P2 - P0) in a new current item; two equal corners
// make nothing.
void TrimImage(i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2);
