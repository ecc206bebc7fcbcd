// The pen-and-pixel layer over the current frame store: a viewport with its
// origin, a current point, two colour indices, lines, points, rectangles,
// arcs, a seed fill, quadrilateral spans and the save-under drawing of the
// cross-hair cursor. Coordinates are relative to the viewport origin unless
// said otherwise; frame coordinates run 0 to 511 both ways, y downwards.
//
// Lines, points and rectangle outlines go to the current frame store's
// display list; spans, single pixels, save-under, seed fill and the fills of
// filled rectangles go through the pixel wrappers, which write the frame
// store's buffers while FrameDrawingCount is above 0.
#pragma once
#include <cstddef>

#include "base/types.h"
#include "platform/device_context.h"

struct DPoint {
  f64 x = 0, y = 0;
  DPoint() = default;
  explicit DPoint(f64 v) : x(v), y(v) {}
  DPoint(f64 ax, f64 ay) : x(ax), y(ay) {}
};

struct ModeInfoType {
  u16 maxX;          // 511
  u16 maxY;          // 511
  u16 unused1;       // 0
  u16 unused2;       // 0
  u16 colours;       // 256
  u16 bitsPerPixel;  // 8
  u16 pages;         // 2
};

// Viewport and current point.
i32 SetViewportRect(i32 left, i32 top, i32 right, i32 bottom);
i32 SetViewport(i32 left, i32 top, i32 right, i32 bottom);
i32 SetViewportOrg(i32 left, i32 top, i32 right, i32 bottom);
// The viewport as an inclusive rectangle (left, top, right, bottom).
void GetViewportRect(vorlan::platform::Rect* out);
DPoint MoveToPoint(f64 x, f64 y);
void SetCurrentPoint(f64 x, f64 y);
void GetCurrentPoint(f64* x, f64* y);
DPoint GetCurrentPointRel();
bool InViewportAbs(f64 x, f64 y);
bool InViewportRel(f64 x, f64 y);
bool InFrame(f64 x, f64 y);

// Colours and settings.
i16 SetPixelColour(i16 index);
i16 GetPixelColour();
i16 SetPenColour(i16 index);
i16 GetPenColour();
void SetLinePattern(u16 pattern);
u16 GetLinePattern();
void SetFillPattern(const u8 pattern[8]);
i16 NoOpSetting(i16 value);
ModeInfoType* GetModeInfo(ModeInfoType* info);
i16 InitGraphicsMode(i16 mode);

// Drawing.
i16 LineToDouble(f64 x, f64 y, i32 penWidth);
i16 DrawMarker(f64 x, f64 y, u32 colour, i32 penWidth);
i16 LineToPixels(f64 x, f64 y);
i16 PutPixel(f64 x, f64 y);
i16 PutPixelMode(f64 x, f64 y, i16 mode);
i32 GetPixelXY(f64 x, f64 y);
// mode 2 outline, any other mode filled.
i16 DrawRectangle(i16 mode, f64 x0, f64 y0, f64 x1, f64 y1);
// 0 the whole frame, 1 the viewport.
void ClearGraphics(i16 what);
void DrawArc(i32 centreY, i32 centreX, i32 angle);
// 1 when something was filled.
i16 FloodFill(i32 x, i32 y, i16 connectivity);

// Save-under drawing: restore 0 saves the pixels beneath and draws in the
// drawing colour, restore 1 puts them back. `capacity` is the number of
// bytes `saved` holds; pixels beyond it are neither saved nor drawn.
void SaveUnderPixel(i16 restore, i32 x, i32 y, u8* saved);
void SaveUnderLine(i16 restore, i32 x, i32 y, u8* saved, std::size_t capacity);
inline constexpr std::size_t kSaveUnderRectBytes = 2048;  // 512 an edge
void SaveUnderRect(i16 restore, i32 x0, i32 y0, i32 x1, i32 y1, u8* saved);
void SaveUnderFill(i16 restore, i32 x0, i32 y0, i32 x1, i32 y1, u8* saved, std::size_t capacity);

// Quadrilaterals over the edge table of at least kQuadLines lines of four
// x values (0x8080 = empty) that its user supplies.
inline constexpr int kQuadLines = 384;
inline constexpr i16 kQuadEmpty = i16(0x8080);
void SetQuadEdgeTable(i16 (*table)[4]);
void SetQuad(const i32 x[5], const i32 y[5]);
void FillQuadSpans();
void DrawQuad(const i32 x[5], const i32 y[5], i16 outline, i16 fill);

// Back to the state at load.
void ResetPrimitives();
