// The full view of the current image in the current frame store: the image
// at 400 x 400 in the frame's top-left corner, its colour bar, its histogram,
// a value scale with ticks and labels and a compact information block; and
// the smaller variant drawn beside the contrast, brightness and gamma
// sliders (the image at 384 x 384, colour bar, scale, no histogram). Both
// draw a temporary 400 (384) pixel copy that is released before they return,
// record the item that was current for the whole frame, and ask the host to
// refresh the whole frame.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The clip marks of the contrast and brightness preview: 16-bit palette
// indices; a colour-bar row whose index lies above the high mark or below
// the low one is shown marked. 0 turns a mark off. Each preview sets them
// afresh; applying the adjustment puts them back to 255 and 0.
struct ContrastClipMarks {
  u16 ContrastClipHigh = 255;
  u16 ContrastClipLow = 0;
};
extern ContrastClipMarks ContrastClip;

// 1 when the full view was drawn, 0 when the current item is no image or
// its copy could not be made (reported there). With information 0 the
// information block is left out. The frame is refreshed in every case.
i16 FullDisplay(i16 information);
// The slider variant: 1 when drawn. The sliders open only then.
[[nodiscard]] i16 DisplayFullViewScale(i16 information);
// The information block of an image item: title centred on x (at y + 10),
// measurement mode, size, height range, set-point and bias from x = 5, and
// the comment lines at x + 34 from y 432 with a bar at x + 26 beside them.
void DrawFullViewInfo(const ImageHeaderType* item, i16 x, i16 y);
