// Line clipping against rectangles, without drawing.
#pragma once
#include "base/types.h"

// Outcode of a point: 1 below (y > bottom), 2 above (y < top), 4 right of
// (x > right), 8 left of (x < left).
int LineOutCode(i32 x, i32 y, i32 left, i32 top, i32 right, i32 bottom);
// Cohen-Sutherland on the line's end points, in place; 1 when a part of the
// line is inside the rectangle, 0 when it is rejected.
i16 ClipLine(f64* x0, f64* y0, f64* x1, f64* y1, f64 left, f64 top, f64 right, f64 bottom);
i16 ClipLineInt(i32* x0, i32* y0, i32* x1, i32* y1, i32 left, i32 top, i32 right, i32 bottom);
// The corner-sign form: line = x0, y0, x1, y1 in place; 1 when the line's
// course crosses the rectangle (ends moved onto its sides), 0 when not.
i16 ClipLineCorners(i32 line[4], i32 left, i32 top, i32 right, i32 bottom);
