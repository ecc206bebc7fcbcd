// The memory side of the pixel wrappers: while FrameDrawingCount is above 0
// and the current frame store has an index buffer, pixel output goes into
// the frame store's own buffers (bottom-up rows; in true colour mirrored into
// the 24-bit buffer through the memory look-up tables, the low bytes of the
// last palette sent to the host) and not to the host. Every write is clipped
// to the frame.
#pragma once
#include "base/types.h"

// The pixel output of the display modules: into the frame store's buffers
// while drawing in memory, otherwise to the host. Coordinates, counts and
// values reach both as the library's host takes them (16-bit: scanlib's
// unsigned, proclib's signed).
void FramePutLine(const u8* pixels, int count, int x, int y);
void FrameFillLine(int value, int count, int x, int y);
void FramePutPixel(int value, int blend, int x, int y);
// Sends the palette to the host and keeps it as the memory look-up tables.
void FrameSetPalette(const u16* red, const u16* green, const u16* blue);
// The host refreshes the rectangle; then, while nothing is being drawn in
// memory, the display list is replayed over it.
void FrameUpdateRect(int x0, int y0, int x1, int y1);

// True when the current frame store is the thumbnail strip (number -1),
// whose output goes to the browser slots of scanlib's host.
bool CurrentFrameIsBrowser();

// Reads frame point (x, y) of the current index buffer into `value`; leaves
// it unchanged without a buffer or outside the frame. Never calls the host.
void ap_GetPixel(u16* value, i16 x, i16 y);
// Colour 0x00BBGGRR: while drawing in memory, the red byte into the index
// buffer and the colour (or with blend a third of it added) into the 24-bit
// buffer. Otherwise nothing.
void PutPixelRGB(u32 colour, u8 blend, i16 x, i16 y);
