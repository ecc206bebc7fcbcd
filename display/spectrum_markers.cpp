/*
 * Draws crosses, lines and short labels over an image at the places where spectra were taken. Both
 * entry points check the first point, fetch the current frame store's display list and scale
 * marker units to the display rectangle before drawing. Nothing is kept between calls; the marks
 * go straight into that list.
 */
#include "display/spectrum_markers.h"

#include "base/acquisition_modes.h"
#include "base/image_header.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/frame_store.h"
#include "display/primitives.h"

namespace {

// Marker geometry.
constexpr i32 kLastUnit = 1022;
constexpr i32 kArm = 8;        // half the cross
constexpr i32 kLabelGap = 10;  // label distance from its point
constexpr u32 kGreen = 0x00FF00;
constexpr int kLabelFont = 8;  // the graphics library's text style

bool OnImage(i32 x, i32 y) { return x >= 0 && x <= kLastUnit && y >= 0 && y <= kLastUnit; }

// Multiplying before dividing keeps the precision: 0 gives left and 1022 gives right exactly. With
// left 100 and right 611, x = 511 gives 100 + 255 = 355, the half pixel being cut off.
i32 ScreenX(i16 left, i16 right, i32 x) { return left + (right - left) * x / kLastUnit; }
i32 ScreenY(i16 top, i16 bottom, i32 y) { return top + (bottom - top) * y / kLastUnit; }

// Null for other modes; the caller then draws the cross without a label.
const char* ModeLabel(u32 mode) {
  switch (mode) {
    case acq::kIVCurve: return "I-V";
    case acq::kSVCurve: return "S-V";
    case acq::kISCurve: return "I-S";
    case acq::kForceCurve: return "F-C";
    case acq::kFrictionForceCurve: return "FFC";
    case acq::kFftAnalysisCurve: return "FFT Analysys";
    default: return nullptr;
  }
}

// Null when there is no current frame store, in which case the callers draw nothing.
CVfs* List() {
  VFSType* vfs = CurrentVFS();
  return vfs ? vfs->displayList : nullptr;
}

void Cross(CVfs* list, i32 x, i32 y, u32 colour, i32 width) {
  list->DrawLine(x - kArm, y - kArm, x + kArm, y + kArm, colour, width);
  list->DrawLine(x + kArm, y - kArm, x - kArm, y + kArm, colour, width);
}

// A label centred kLabelGap pixels above or below the point, in `colour` on
// the colour-table entry of the current pixel colour.
void Label(CVfs* list, i32 x, i32 y, bool above, const char* text, u32 colour) {
  static constexpr u8 kCentred[3] = {1, 4, 1};
  // A copy, so that the colour switch below does not alter the shared font table.
  DisplayFontType font = DisplayFonts[kLabelFont];
  font.useGivenColour = 1;
  list->DrawText(x, above ? y - kLabelGap : y + kLabelGap, font, nullptr, text, kCentred, colour,
                 ColourTableRgb(GetPixelColour()));
}

}  // namespace

void DrawSPSPointMarkers(i16 left, i16 top, i16 right, i16 bottom, i32 x, i32 y, u32 colour,
                         const ImageHeaderType* spectrum) {
  if (!OnImage(x, y)) return;
  CVfs* list = List();
  if (list == nullptr) return;
  const i32 px = ScreenX(left, right, x), py = ScreenY(top, bottom, y);
  SetPenColour(6);
  SetViewport(0, 0, 511, 511);
  Cross(list, px, py, colour, 2);
  // From pixel row 486 downwards the label goes above the point, to keep it clear of the lower
  // edge.
  if (const char* label = spectrum ? ModeLabel(spectrum->mode) : nullptr)
    Label(list, px, py, py >= 486, label, colour);
}

void DrawLineSPSMarkers(i16 left, i16 top, i16 right, i16 bottom, i32 x0, i32 y0, i32 x1, i32 y1) {
  if (!OnImage(x0, y0)) return;
  CVfs* list = List();
  if (list == nullptr) return;
  const i32 sx = ScreenX(left, right, x0), sy = ScreenY(top, bottom, y0);
  const i32 ex = ScreenX(left, right, x1), ey = ScreenY(top, bottom, y1);
  list->DrawLine(sx, sy, ex, ey, kGreen, 1);
  Cross(list, sx, sy, kGreen, 1);
  Cross(list, ex, ey, kGreen, 1);
  // The label sits on the side away from the line: above the start when the line runs down the
  // screen, otherwise below it.
  Label(list, sx, sy, sy < ey, "LINE", kGreen);
}
