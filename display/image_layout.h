// Image display: places an image data item in the current frame store
// (small images tiled side by side), scales it by whole-number factors,
// renders its rows (display/row_renderer.h), draws the outline, the size
// annotation, the scale bar and the positions of spectra taken on it,
// records it in the contents map and asks the host to refresh the area.
// Also the display state's layout accessors and coordinate helpers.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Display of items: 0 drawn, 1 not.
i16 DisplayImageInWindow(ImageHeaderType* header, u32 useMappingSet, u32 infoPanel);
i16 DisplayImage(ImageHeaderType* header, u32 useMappingSet);
i16 DisplayCurrentImage(u32 useMappingSet);
i16 RedisplayCurrentImage();
// The full view when the full-display option asks for it and the item
// allows it, else the redisplay.
void RedisplayOrFullDisplay();
void DisplayCurrentData();
void ClearDisplayWindow();

// Building blocks, called in the order prepare, rows, frame.
void PrepareImageDisplay(i32 nx, i32 ny, i32 directPalette, const ImageHeaderType* header);
// Status of the colour set-up of the last PrepareImageDisplay (0 done).
u16 LastPrepareStatus();
// No image prepared, as at load.
void ResetImageLayout();
void DisplayImageFrame();
void DisplayAxisLabels(i16 left, i16 top, i16 right, i16 bottom, const ImageHeaderType* header);
void DrawDisplayAreaOutline(u16 colour, i16 left, i16 top, i16 right, i16 bottom);

// Layout accessors. SetDisplayMode refuses sizes outside 0 to 512 (0x8003).
void SetDisplayOffset(u16 x, u16 y);
void GetDisplayOffset(u16* x, u16* y);
void GetDisplayAreaOrigin(u16* x, u16* y);
bool SetDisplayMode(i16 size);
i16 GetDisplayMode();
void SetDisplayOptions(i16 packed);
i16 GetDisplayOptions();

// Coordinate helpers over the displayed area and its points.
void ImageToDisplayCoords(i16 ix, i16 iy, u16* dx, u16* dy);
void ImageToDisplayCoordsRounded(f64 fx, f64 fy, u16* dx, u16* dy);
f64 DisplayToImageX(i32 dx);
f64 DisplayToImageY(i32 dy);
// Signed angle in degrees at P0 from the line P0-P2 to P0-P1; 0 unless the
// three points are distinct.
f32 AngleBetweenLines(const i16* xs, const i16* ys);
void DrawCrossMarker(u32 x, u32 y, u32 r, u8 colour);
