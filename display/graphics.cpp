/*
 * Turns plot values into drawing on the current frame store: world coordinates are scaled to
 * viewport pixels counted upwards, flipped to the frame's downward y, and handed to the line,
 * rectangle and display-list primitives. One shared state record links the calls, so each result
 * depends on the settings made before it. The viewport must be set before the window, because the
 * window's scale is worked out from the viewport size at that moment. Text takes its place from
 * the current point and its font from one reserved slot of the font table. With the graphics flag
 * off, lines and bars are skipped, but viewport and window are still recorded and coordinates can
 * still be converted.
 */
#include "display/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/flavour.h"
#include "base/levelling_kernels.h"
#include "display/chart.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/primitives.h"

namespace {

constexpr int kTextStyle = 8;  // the display font that is the current text style

// The zero scales mean that no window has been set yet; the screen-to-world functions test for
// them before dividing.
struct GraphicsState {
  u8 graphicsOn = 1;
  u8 clipOn = 1;
  i16 viewport[4] = {0, 0, 0, 0};
  i16 offsetX = 0, offsetY = 0;
  i16 width = 0, height = 0;
  f32 originX = 0, originY = 0;
  f32 worldWidth = 0, worldHeight = 0;
  f32 scaleX = 0, scaleY = 0;
  // A second transform, in powers of ten, used for logarithmic axes. It survives later
  // gr_SetWindow calls until gr_SaveLogTransform overwrites it.
  f32 savedScaleX = 0, savedScaleY = 0, savedOriginX = 0, savedOriginY = 0;
  // Factors between a true value and the one whose logarithm is plotted: log10(value * unit). They
  // are divided out again on reading, so they must not be 0.
  f32 logUnitX = 1.0f, logUnitY = 1.0f;
  u16 justifyH = 1, justifyV = 1;
  i16 charSizeX = 1, charSizeY = 1;
  i16 fontNumber = 0;
  u16 backgroundMode = 1;
  GrRect lastCurve{0, 0, 0, 0};
  i32 singleColour = 0;
};
GraphicsState gs;

constexpr u16 kLineStyles[5] = {0xFFFF, 0x5555, 0x6666, 0xBDBD, 0xFF00};
constexpr u8 kFillPatterns[10][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},
    {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87},
    {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xC3, 0x66, 0x3C, 0x18, 0x3C, 0x66, 0xC3, 0x81},
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
};

// Plot values come from files: a NaN or a value past the int range must
// not reach the cast.
i32 Trunc(f64 v) { return TruncateToI32(v); }

// Null when no frame store is current, so callers have to test the result.
CVfs* CurrentList() {
  VFSType* current = CurrentVFS();
  return current ? current->displayList : nullptr;
}

// The current graph's logarithmic flags and its plot area on the frame.
struct GraphPlace {
  bool logX = false, logY = false;
  i32 left = 0, top = 0, bottom = 0;
};
GraphPlace CurrentGraphPlace() {
  const ChartContext& c = GraphCurrent();
  return GraphPlace{c.logX == 1, c.logY == 1, c.plotArea.left, c.plotArea.top, c.plotArea.bottom};
}

// Does not look at the graphics flag; gr_OutTextStr adds that test for its callers. Without a
// current frame store nothing is drawn and the result is 0.
i32 DrawTextAtCurrent(const char* text, const DisplayFontType& font, u32 colour, u32 background,
                      bool wholePixels) {
  CVfs* list = CurrentList();
  if (!list) return 0;
  f64 x = 0, y = 0;
  GetCurrentPoint(&x, &y);
  // Drops the fractions so that a label starts on a whole pixel.
  if (wholePixels) x = Trunc(x), y = Trunc(y);
  const u8 align[3] = {u8(gs.justifyH), u8(gs.justifyV), u8(gs.backgroundMode)};
  return list->DrawText(x, y, font, nullptr, text, align, colour, background);
}

}  // namespace

void gr_GraphicsOn() { gs.graphicsOn = 1; }
void gr_GraphicsOff() { gs.graphicsOn = 0; }
// The clip flag is read only by gr_SetViewport, so switching it leaves the present clipping as it
// is until the next viewport is set.
void gr_ClipOn() { gs.clipOn = 1; }
void gr_ClipOff() { gs.clipOn = 0; }

void gr_InitGraph(i16 mode) {
  gs.offsetX = gs.offsetY = 0;
  // This size lasts only with graphics off; otherwise the gr_SetViewport call below replaces it
  // with 511 x 511.
  gs.width = 720;
  gs.height = 348;
  if (gs.graphicsOn) {
    InitGraphicsMode(mode);
    i16 maxX = 0, maxY = 0;
    gr_GetMaxXY(&maxX, &maxY);
    gr_SetViewport(0, 0, maxX, maxY);
  }
  gs.justifyH = 0;
  gs.justifyV = 1;
  gr_SetTextStyle(nullptr, 0, 1, 1, 1);
}

void gr_GraphDefaults() { InitGraphicsMode(0); }

void gr_GetMaxXY(i16* x, i16* y) {
  const bool on = gs.graphicsOn != 0;
  if (x) *x = on ? 511 : 10365;
  if (y) *y = on ? 511 : 7962;
}

// Leaves the world scale untouched, so gr_SetWindow has to follow whenever the size changes.
void gr_SetViewport(i16 x0, i16 y0, i16 x1, i16 y1) {
  if (gs.graphicsOn) {
    SetViewportRect(x0, y0, x1, y1);
    if (gs.clipOn) SetViewport(x0, y0, x1, y1);
  }
  gs.viewport[0] = x0, gs.viewport[1] = y0, gs.viewport[2] = x1, gs.viewport[3] = y1;
  gs.offsetX = gs.offsetY = 0;
  // The distance between the edges, not the pixel count: 0 to 511 gives 511, so that height - y
  // takes y = 0 to the bottom row 511 and y = 511 to row 0.
  gs.width = i16(x1 - x0);
  gs.height = i16(y1 - y0);
}

void gr_GetViewportOrigin(i16* x, i16* y) {
  if (x) *x = gs.viewport[0];
  if (y) *y = gs.viewport[1];
}

void gr_ClearViewport() {
  if (gs.graphicsOn) ClearGraphics(1);
}

// A viewport 511 wide showing 0 to 10 gives a scale of 51.1 pixels per unit. An empty range gets
// scale 1 to avoid dividing by zero. Reversed limits give a negative scale, which mirrors the
// axis.
void gr_SetWindow(f32 wx0, f32 wy0, f32 wx1, f32 wy1) {
  gs.originX = wx0;
  gs.originY = wy0;
  gs.worldWidth = wx1 - wx0;
  gs.worldHeight = wy1 - wy0;
  gs.scaleX = gs.worldWidth != 0 ? f32(gs.width) / gs.worldWidth : 1.0f;
  gs.scaleY = gs.worldHeight != 0 ? f32(gs.height) / gs.worldHeight : 1.0f;
}

// Call this while the window set by gr_SetWindow is in powers of ten; the logarithmic branches
// raise 10 to what they read through this copy.
void gr_SaveLogTransform() {
  gs.savedScaleX = gs.scaleX;
  gs.savedScaleY = gs.scaleY;
  gs.savedOriginX = gs.originX;
  gs.savedOriginY = gs.originY;
}

void gr_SetLogUnits(f32 x, f32 y) {
  gs.logUnitX = x;
  gs.logUnitY = y;
}
f32 gr_GetLogUnitX() { return gs.logUnitX; }
f32 gr_GetLogUnitY() { return gs.logUnitY; }

// Limits only the upper end, and only in a 256-colour mode: 300 becomes 255 there. Other modes
// just narrow the number to 16 bits.
i16 gr_ClampColour(i32 colour) {
  if (!gs.graphicsOn) return 0;
  ModeInfoType info{};
  GetModeInfo(&info);
  if (info.colours == 256) return i16(colour <= 255 ? colour : 255);
  return i16(colour);
}

void gr_SetColor(i32 colour) {
  if (gs.graphicsOn) SetPixelColour(gr_ClampColour(colour));
}

i16 gr_GetColor() { return gs.graphicsOn ? GetPixelColour() : 0; }

i16 gr_SetLineStyle(i16 style, u16, i16 thickness) {
  // A style outside the table leaves the current pattern in force.
  if (gs.graphicsOn && style >= 0 && style < 5) SetLinePattern(kLineStyles[style]);
  return thickness;
}

void gr_SetFillStyle(i16 pattern, i32 colour) {
  gr_SetColor(colour);
  if (gs.graphicsOn && pattern >= 0 && pattern < 10) SetFillPattern(kFillPatterns[pattern]);
}

// The limit of 1000 lies beyond the 512-pixel frame, so points moderately off the right edge keep
// their true place and line slopes stay correct.
f32 gr_WorldToScreenX(f32 wx) {
  return gr_Clamp((wx - gs.originX) * gs.scaleX + gs.offsetX, 0, 1000);
}
// Counts upwards from the viewport's bottom; gr_MoveToScreen and gr_LineToScreen do the flip.
f32 gr_WorldToScreenY(f32 wy) {
  return gr_Clamp((wy - gs.originY) * gs.scaleY + gs.offsetY, 0, 1000);
}
// A distance needs no origin or offset, and its limits are symmetric so that moves to the left or
// down keep their sign.
f32 gr_WorldDeltaX(f32 dx) { return gr_Clamp(dx * gs.scaleX, -1000, 1000); }
f32 gr_WorldDeltaY(f32 dy) { return gr_Clamp(dy * gs.scaleY, -1000, 1000); }

f32 ScreenToWorldX(f32 sx) {
  if constexpr (vorlan::flavour::kReadsLogAxesInTrueValues) {
    const GraphPlace place = CurrentGraphPlace();
    if (place.logX) {
      // On a logarithmic axis sx is a frame column, hence the subtraction of the plot area's left
      // edge. With left 50, saved scale 100, saved origin 0 and unit 1, column 250 gives v = 2 and
      // the value 100.
      const f32 v = gs.savedScaleX != 0
                        ? ((sx - place.left) - gs.offsetX) / gs.savedScaleX + gs.savedOriginX
                        : 0;
      return f32(std::pow(10.0, v) / gs.logUnitX);
    }
  }
  return gs.scaleX != 0 ? (sx - gs.offsetX) / gs.scaleX + gs.originX : 0;
}

f32 ScreenToWorldY(f32 sy) {
  if constexpr (vorlan::flavour::kReadsLogAxesInTrueValues) {
    const GraphPlace place = CurrentGraphPlace();
    if (place.logY) {
      const f32 v = gs.savedScaleY != 0
                        ? ((place.bottom - sy) - gs.offsetY) / gs.savedScaleY + gs.savedOriginY
                        : 0;
      return f32(std::pow(10.0, v) / gs.logUnitY);
    }
  }
  // Takes y counted downwards, so it undoes both the scaling and the flip. A zero scale gives 0.
  return gs.scaleY != 0 ? (gs.height - sy - gs.offsetY) / gs.scaleY + gs.originY : 0;
}

// base is used only on a logarithmic axis, where it moves the result from the plot area's bottom
// to the caller's own base line.
f32 WorldToScreenYLog(f32 wy, f32 base) {
  if constexpr (vorlan::flavour::kReadsLogAxesInTrueValues) {
    const GraphPlace place = CurrentGraphPlace();
    if (place.logY) {
      if (gs.savedScaleY == 0) return 0;
      return f32(gs.savedScaleY * std::log10(f64(wy) * gs.logUnitY) - gs.savedOriginY + gs.offsetY +
                 (base - place.bottom));
    }
  }
  return gr_WorldToScreenY(wy);
}

void gr_MoveTo(f32 wx, f32 wy) { gr_MoveToScreen(gr_WorldToScreenX(wx), gr_WorldToScreenY(wy)); }

void gr_LineTo(f32 wx, f32 wy, i32 penWidth) {
  gr_LineToScreen(gr_WorldToScreenX(wx), gr_WorldToScreenY(wy),
                  vorlan::flavour::kLinesKeepPenWidth ? penWidth : 1);
}

void gr_MoveRel(f32 dx, f32 dy) { gr_MoveRelScreenUp(gr_WorldDeltaX(dx), gr_WorldDeltaY(dy)); }
void gr_LineRel(f32 dx, f32 dy) { gr_LineRelScreenUp(gr_WorldDeltaX(dx), gr_WorldDeltaY(dy)); }

// The arrays hold steps, not positions: the first pair moves without drawing and each later pair
// draws on from the point reached.
void gr_PolylineRel(const f32* x, const f32* y, i32 n) {
  if (n < 1) return;
  gr_MoveRel(x[0], y[0]);
  for (i32 i = 1; i < n; ++i) gr_LineRel(x[i], y[i]);
}

// Can draw two curves stored one after the other: with split set and n = 8, the pen is lifted
// before point 4, leaving points 0 to 3 and 4 to 7 unconnected.
void gr_PlotPolyline(const f32* x, const f32* y, i32 n, i16 colour1, i16 colour2, i32 penWidth,
                     i16 split, i16 useColour2) {
  if (n < 1) return;
  gr_MoveTo(x[0], y[0]);
  f32 previous = x[0];
  const bool secondColour =
      useColour2 != 0 && (!vorlan::flavour::kHasSingleColourSetting || gs.singleColour == 0);
  for (i32 i = 1; i < n; ++i) {
    // The colour follows the direction of travel: segments going right or straight up or down take
    // colour2 when it is enabled, those going back take colour1.
    gr_SetColor(x[i] >= previous && secondColour ? colour2 : colour1);
    if (split && i == n / 2)
      gr_MoveTo(x[i], y[i]);
    else
      gr_LineTo(x[i], y[i], penWidth);
    previous = x[i];
  }
  if constexpr (!vorlan::flavour::kRecordsLastCurveRect) return;
  // A there-and-back curve ends its first half at n / 2 - 1, so n = 8 gives point 3; max keeps n =
  // 1 at point 0. The rectangle spans just the first and this last point, so peaks between them
  // may lie outside it.
  const i32 last = useColour2 && !split ? std::max(n / 2 - 1, 0) : n - 1;
  // Frame pixels: the primitives' y runs downwards from the plot area's top.
  const GraphPlace place = CurrentGraphPlace();
  auto frameX = [&](f32 wx) { return Trunc(place.left + gr_WorldToScreenX(wx)); };
  auto frameY = [&](f32 wy) { return Trunc(place.top + (gs.height - gr_WorldToScreenY(wy))); };
  const i32 x0 = frameX(x[0]), x1 = frameX(x[last]);
  const i32 y0 = frameY(y[0]), y1 = frameY(y[last]);
  gs.lastCurve = GrRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The upper edge goes first because gr_Bar takes its first y as the top.
void gr_BarWorld(f32 wx, f32 wy, f32 height, f32 width, f32, f32) {
  gr_Bar(gr_WorldToScreenX(wx), gr_WorldToScreenY(wy + height), gr_WorldToScreenX(wx + width),
         gr_WorldToScreenY(wy));
}

void gr_MoveToScreen(f32 x, f32 y) {
  if (gs.graphicsOn) MoveToPoint(x, gs.height - y);
}

void gr_LineToScreen(f32 x, f32 y, i32 penWidth) {
  if (gs.graphicsOn) LineToDouble(x, gs.height - y, penWidth);
}

// Here dy already runs downwards, so no flip by the height is needed; the Up variants negate it
// first.
void gr_MoveRelScreen(f32 dx, f32 dy) {
  if (!gs.graphicsOn) return;
  const DPoint p = GetCurrentPointRel();
  MoveToPoint(p.x + dx, p.y + dy);
}

void gr_LineRelScreen(f32 dx, f32 dy) {
  if (!gs.graphicsOn) return;
  const DPoint p = GetCurrentPointRel();
  LineToDouble(p.x + dx, p.y + dy, 1);
}

void gr_MoveRelScreenUp(f32 dx, f32 dy) { gr_MoveRelScreen(dx, -dy); }
void gr_LineRelScreenUp(f32 dx, f32 dy) { gr_LineRelScreen(dx, -dy); }

void gr_Bar(f32 x0, f32 y0, f32 x1, f32 y1) {
  if (!gs.graphicsOn) return;
  const i16 top = i16(Trunc(gs.height - y0)), bottom = i16(Trunc(gs.height - y1));
  // The edges are compared after truncation, so a bar within one pixel row vanishes: with height
  // 511, 10.6 and 10.2 both give row 500.
  if (Trunc(x1) < 0 || top == bottom) return;
  DrawRectangle(3, Trunc(x0), top, Trunc(x1), bottom);
}

void gr_Rectangle(i16 x0, i16 y0, i16 x1, i16 y1) {
  if (gs.graphicsOn) DrawRectangle(2, x0, y0, x1, y1);
}

void gr_StoreTextJustify(u16 h, u16 v) {
  gs.justifyH = h;
  gs.justifyV = v;
}

void gr_SetTextJustify(u16 h, u16 v) {
  if (gs.graphicsOn) gr_StoreTextJustify(h, v);
}

void gr_GetTextJustify(u16* h, u16* v) {
  if (h) *h = gs.justifyH;
  if (v) *v = gs.justifyV;
}

// -1, or 65535 for the background mode, keeps the stored setting. The font has no such value: null
// selects font 0, and the slot is overwritten on every call.
void gr_SetTextStyle(const DisplayFontType* font, i16 fontNumber, i16 sizeX, i16 sizeY,
                     u16 backgroundMode) {
  if (fontNumber != -1) gs.fontNumber = fontNumber;
  if (sizeX != -1) gs.charSizeX = sizeX;
  if (sizeY != -1) gs.charSizeY = sizeY;
  if (backgroundMode != 65535) gs.backgroundMode = backgroundMode;
  const DisplayFontType copy = font ? *font : DisplayFonts[0];
  DisplayFonts[kTextStyle] = copy;
}

void gr_SetTextFont(const DisplayFontType* font, i16 fontNumber, i16 sizeX, i16 sizeY) {
  if (gs.graphicsOn) gr_SetTextStyle(font, fontNumber, sizeX, sizeY, 1);
}

// A reference to the live slot: changes made through it affect the next text and last until the
// style is set again.
DisplayFontType& gr_TextStyle() { return DisplayFonts[kTextStyle]; }

i32 gr_OutText(const char* text) {
  return DrawTextAtCurrent(text, DisplayFonts[kTextStyle], ColourTableRgb(GetPixelColour()),
                           ColourTableRgb(GetPenColour()), false);
}

i32 gr_OutTextStr(const char* text) { return gs.graphicsOn ? gr_OutText(text) : 0; }

i32 gr_OutTextXY(f32 x, f32 y, const char* text) {
  gr_MoveToScreen(x, y);
  return gr_OutTextStr(text);
}

i32 gr_DrawLabel(const char* text, i16 colour, i16 background) {
  DisplayFontType& style = DisplayFonts[kTextStyle];
  // The font slot is shared, so the flag is put back after drawing; otherwise later gr_OutText
  // calls would inherit it.
  const u32 saved = style.useGivenColour;
  style.useGivenColour = 1;
  const i32 result =
      DrawTextAtCurrent(text, style, ColourTableRgb(colour), ColourTableRgb(background), true);
  DisplayFonts[kTextStyle].useGivenColour = saved;
  return result;
}

void gr_DrawGlyph(const u8 rows[8], i32 x, i32 y, i16 mode, i16 foreground, i16 background) {
  vorlan::platform::Rect view{};
  GetViewportRect(&view);
  // y names the glyph's bottom row: y = 7 puts its top row on the viewport's top edge.
  const i32 left = view.left + x, top = view.top + y - 7;
  // A glyph is drawn whole or not at all. The right-hand test needs one column beyond the eight
  // that are drawn.
  if (!InViewportAbs(left, top) || !InViewportAbs(left + 8, top + 7)) return;
  for (i32 r = 0; r < 8; ++r) {
    // Mode 1 sets only the foreground pixels and keeps what lies behind; other modes write full
    // rows including the background.
    if (mode == 1) {
      for (i32 c = 0; c < 8; ++c)
        if (gr_BitSet(rows[r], c)) FramePutPixel(foreground, 0, left + c, top + r);
    } else {
      u8 line[8];
      for (i32 c = 0; c < 8; ++c) line[c] = u8(gr_BitSet(rows[r], c) ? foreground : background);
      FramePutLine(line, 8, i16(left), i16(top + r));
    }
  }
}

GrRect gr_LastCurveRect() { return gs.lastCurve; }
void gr_SetLastCurveRect(const GrRect& rect) { gs.lastCurve = rect; }
void gr_SetSingleColour(i32 on) { gs.singleColour = on; }

// Exact halves go down: 2.5 gives 2 and -2.5 gives -3, while 2.6 gives 3.
i32 gr_NearestInt(f64 v) { return Trunc(std::floor(v + 0.49999)); }
// A NaN (from a file's values) has no place on the screen: it goes to lo.
f32 gr_Clamp(f32 v, f32 lo, f32 hi) {
  if (std::isnan(v)) return lo;
  return v < lo ? lo : (v > hi ? hi : v);
}
// Bit 0 is the highest bit, which gr_DrawGlyph places leftmost.
bool gr_BitSet(u8 byte, i32 bit) { return (byte & (0x80 >> bit)) != 0; }
void gr_SetFloatRect(f32* record, f32 a, f32 b, f32 c, f32 d) {
  record[0] = a, record[1] = b, record[2] = c, record[3] = d;
}
f32 gr_IntToFloat(i32 v) { return f32(v); }
i32 gr_FloatToInt(f32 v) { return Trunc(v); }
f64 gr_FloatToDouble(f32 v) { return v; }

// Graphics and clipping are on again afterwards, but the scales are 0, so a window must be set
// before world coordinates are used. Of the font table only the text style slot is restored.
void gr_Reset() {
  gs = GraphicsState{};
  DisplayFonts[kTextStyle] = DisplayFonts[0];
  DisplayFonts[kTextStyle].logFont.lfHeight = 0;
}
