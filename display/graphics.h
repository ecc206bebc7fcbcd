// The device-independent graphics layer of the charts and axes: a graphics
// switch, a screen viewport whose y axis runs upwards from its bottom edge, a
// world window mapped onto it (with logarithmic axes for the charts), world
// and screen moves and lines, bars, rectangles, line and fill styles, text
// justification and text styles. It draws through the primitives into the
// current frame store; texts go to its display list.
//
// Screen y runs upwards: a screen point (x, y) is the primitives' point
// (x, screen height - y).
#pragma once
#include "base/types.h"

struct DisplayFontType;

// Mode and viewport.
void gr_GraphicsOn();
void gr_GraphicsOff();
void gr_ClipOn();
void gr_ClipOff();
void gr_InitGraph(i16 mode);
void gr_GraphDefaults();
void gr_GetMaxXY(i16* x, i16* y);
void gr_SetViewport(i16 x0, i16 y0, i16 x1, i16 y1);
void gr_GetViewportOrigin(i16* x, i16* y);
void gr_ClearViewport();
void gr_SetWindow(f32 wx0, f32 wy0, f32 wx1, f32 wy1);
// Keeps the current scales and world origin for the logarithmic read-backs.
void gr_SaveLogTransform();
// Divisors of the logarithmic read-backs (the spectrum plot's data scale
// factors); both 1.0 at load.
void gr_SetLogUnits(f32 x, f32 y);
f32 gr_GetLogUnitX();
f32 gr_GetLogUnitY();

// Colours and styles.
i16 gr_ClampColour(i32 colour);
void gr_SetColor(i32 colour);
i16 gr_GetColor();
i16 gr_SetLineStyle(i16 style, u16 pattern, i16 thickness);
void gr_SetFillStyle(i16 pattern, i32 colour);

// Transforms.
f32 gr_WorldToScreenX(f32 wx);
f32 gr_WorldToScreenY(f32 wy);
f32 gr_WorldDeltaX(f32 dx);
f32 gr_WorldDeltaY(f32 dy);
f32 ScreenToWorldX(f32 sx);
f32 ScreenToWorldY(f32 sy);
f32 WorldToScreenYLog(f32 wy, f32 base);

// Drawing in world coordinates.
void gr_MoveTo(f32 wx, f32 wy);
void gr_LineTo(f32 wx, f32 wy, i32 penWidth);
void gr_MoveRel(f32 dx, f32 dy);
void gr_LineRel(f32 dx, f32 dy);
void gr_PolylineRel(const f32* x, const f32* y, i32 n);
// Colour 2 takes the segments that run towards larger x when useColour2 is
// set (and the single-colour switch is off); with split the arrays hold two
// curves, the second from n / 2 on.
void gr_PlotPolyline(const f32* x, const f32* y, i32 n, i16 colour1, i16 colour2, i32 penWidth,
                     i16 split, i16 useColour2);
void gr_BarWorld(f32 wx, f32 wy, f32 height, f32 width, f32 unused1, f32 unused2);

// Drawing in screen coordinates (y upwards).
void gr_MoveToScreen(f32 x, f32 y);
void gr_LineToScreen(f32 x, f32 y, i32 penWidth);
void gr_MoveRelScreen(f32 dx, f32 dy);
void gr_LineRelScreen(f32 dx, f32 dy);
void gr_MoveRelScreenUp(f32 dx, f32 dy);
void gr_LineRelScreenUp(f32 dx, f32 dy);
void gr_Bar(f32 x0, f32 y0, f32 x1, f32 y1);
void gr_Rectangle(i16 x0, i16 y0, i16 x1, i16 y1);

// Text. Justification: horizontal 0 left, 2 right, other centred; vertical
// 0 bottom, 2 top, other centred.
void gr_StoreTextJustify(u16 h, u16 v);
void gr_SetTextJustify(u16 h, u16 v);
void gr_GetTextJustify(u16* h, u16* v);
// -1 keeps a number or size, 65535 the background mode; a null font takes
// display font 0.
void gr_SetTextStyle(const DisplayFontType* font, i16 fontNumber, i16 sizeX, i16 sizeY,
                     u16 backgroundMode);
void gr_SetTextFont(const DisplayFontType* font, i16 fontNumber, i16 sizeX, i16 sizeY);
// The current text style (display font 8).
DisplayFontType& gr_TextStyle();
i32 gr_OutText(const char* text);
i32 gr_OutTextStr(const char* text);
i32 gr_OutTextXY(f32 x, f32 y, const char* text);
i32 gr_DrawLabel(const char* text, i16 colour, i16 background);
void gr_DrawGlyph(const u8 rows[8], i32 x, i32 y, i16 mode, i16 foreground, i16 background);

// The frame rectangle of the first and last point of the last curve
// plotted (left <= right, top <= bottom).
struct GrRect {
  i32 left, top, right, bottom;
};
GrRect gr_LastCurveRect();
void gr_SetLastCurveRect(const GrRect& rect);
// Set by the multi-spectra plots: suppresses the second curve colour.
void gr_SetSingleColour(i32 on);

// Helpers.
i32 gr_NearestInt(f64 v);
f32 gr_Clamp(f32 v, f32 lo, f32 hi);
bool gr_BitSet(u8 byte, i32 bit);
void gr_SetFloatRect(f32* record, f32 a, f32 b, f32 c, f32 d);
f32 gr_IntToFloat(i32 v);
i32 gr_FloatToInt(f32 v);
f64 gr_FloatToDouble(f32 v);

// Back to the state at load.
void gr_Reset();
