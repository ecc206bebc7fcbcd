// Scanline seed fills of the inside of an outline: on a 16-bit mask (a
// drawn marker outline becomes a filled mask area with its pixel count and
// bounding rectangle) and on the current frame store's display, where the
// image pixels under the filled area are gathered into statistics. Both
// share one seed stack.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Left, top, right, bottom, inclusive.
struct MarkerRect {
  i32 left, top, right, bottom;
};

struct MaskFillRequest {
  i16 y;      // row of the seed
  u16* mask;  // width x height, row by row
  i32 width, height;
  u16 fillValue;               // the outline's value, written over the inside
  u32* count = nullptr;        // out, optional: pixels filled
  MarkerRect* rect = nullptr;  // optional: the filled area is merged into it
};

struct DisplayFillRequest {
  i16 y;                        // display row of the seed
  const ImageHeaderType* item;  // the image shown
  u32* count;                   // out: image pixels gathered
  f64* sum;                     // out: their sum and sum of squares
  f64* sumSquares;
  u32* minimum = nullptr;  // out, optional
  u32* maximum = nullptr;
  // Where the image is shown on the display (inclusive).
  i32 left, top, right, bottom;
};

// Fills the zeros around (x, request.y) up to the fill value; 65535 marks a
// pixel the area must not reach (a run that reaches it is not filled). A
// seed that is not 0 fills nothing and leaves the outputs alone. Always 1.
i32 DrawMaskArea(i16 x, MaskFillRequest* request);
// The smallest rectangle holding both.
void SetMarkerRect(MarkerRect* out, i32 left, i32 top, i32 right, i32 bottom, i32 rectLeft,
                   i32 rectTop, i32 rectRight, i32 rectBottom);
// Fills the display inside an outline of the drawing colour from (x,
// request.y) within the shown image's columns, drawing the spans, and
// gathers the image pixels under them. A seed of the drawing colour gives
// count 1 and nothing else. Always 1.
i32 FillDisplayArea(i16 x, DisplayFillRequest* request);
