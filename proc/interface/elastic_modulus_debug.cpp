// The elastic-modulus calculator's debug plots (only under the debug
// option): the reference curve with the two sensitivity fits after
// Calculate, and any pixel's deflection or force-deformation curve after
// Apply1 and Apply2, the pixel asked for until the user escapes. Each opens
// a 768 x 512 graph window, writes its texts right of the plot frame and
// leaves the window that was current before selected again.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/elastic_modulus_state.h"
#include "proc/interface/prompts.h"
#include "proc/spectra/spectrum_analysis.h"

namespace {

// Draws the calculator's curves with the points and lines it derived from them, and returns at
// once while DebugFlag is 0. DebugDeformationPlot is reached through the calculator's debugPlot
// pointer and loops over prompt, plot and texts; DebugSlopePlot draws once. In both, PlotCurve has
// to run before Line or Cross, because these draw in the curve's own units through the world
// window it sets.
constexpr i16 kCurveColour = 10;
constexpr i16 kMarkColour = 12;
constexpr i16 kTextColour = 15;

// The result is -1 when no window is current. Callers read it before opening a graph window and
// later hand it to SelectHostWindow.
i32 CurrentWindowNumber() {
  const VFSType* vfs = CurrentVFS();
  return vfs != nullptr ? vfs->number : -1;
}

// The curve in a 512 x 512 plot with its axis title, its range from the
// data; the world window stays set for the marks.
void PlotCurve(const f32* x, const f32* y, i32 n, const char* xTitle) {
  f32 x0 = FLT_MAX, x1 = -FLT_MAX, y0 = FLT_MAX, y1 = -FLT_MAX;
  for (i32 i = 0; i < n; ++i) {
    x0 = std::min(x0, x[i]), x1 = std::max(x1, x[i]);
    y0 = std::min(y0, y[i]), y1 = std::max(y1, y[i]);
  }
  // Constant data would give an axis of zero length, so it is widened by one unit: a curve that is
  // 3 everywhere is plotted from 3 to 4.
  if (!(x0 < x1)) x1 = x0 + 1;
  if (!(y0 < y1)) y1 = y0 + 1;
  // SpecPlot is shared plot state, so the size and the linear axes set below must be undone by
  // RestoreSpecPlotState before returning.
  SaveSpecPlotState();
  SpecPlot.plotWidth = SpecPlot.plotHeight = 512;
  SpecPlot.logX = SpecPlot.logY = 0;
  gr_SetLogUnits(1, 1);
  ClearDisplayWindow();
  DrawSpecAxes(x0, x1, y0, y1, xTitle, "", 0);
  gr_PlotPolyline(x, y, std::min<i32>(n, 32767), kCurveColour, kCurveColour, 1, 0, 0);
  RestoreSpecPlotState();
}

// A small cross at a world point, a tenth of a hundredth of the plot wide.
void Cross(f32 x, f32 y) {
  // Taking the difference of two conversions cancels the plot's origin and leaves the world length
  // of 4 screen units, so the arms look equally long whatever the axis scales are.
  const f32 dx = ScreenToWorldX(4) - ScreenToWorldX(0);
  const f32 dy = ScreenToWorldY(4) - ScreenToWorldY(0);
  gr_SetColor(kMarkColour);
  gr_MoveTo(x - dx, y);
  gr_LineTo(x + dx, y, 1);
  gr_MoveTo(x, y - dy);
  gr_LineTo(x, y + dy, 1);
}

void Line(f32 x0, f32 y0, f32 x1, f32 y1) {
  gr_SetColor(kMarkColour);
  gr_MoveTo(x0, y0);
  gr_LineTo(x1, y1, 1);
}

void Text(i32 row, const char* text) {
  WriteGraphText(CurrentFrameWidth() + 10, row, text, kTextColour, 0);
}

// The curve's Y at the point nearest to X.
f32 NearestY(const f32* x, const f32* y, i32 n, f32 at) {
  // A linear scan, so X need not be sorted; on a tie the earlier point wins, and an empty curve
  // gives 0.
  i32 best = 0;
  for (i32 i = 1; i < n; ++i)
    if (std::fabs(x[i] - at) < std::fabs(x[best] - at)) best = i;
  return n > 0 ? y[best] : 0.0f;
}

void DebugDeformationPlot(const char* title, i32 set) {
  if (DebugFlag.load() == 0) return;
  const ContactCalculator& c = TheContactCalculator();
  const ImageHeaderType* im = GetCurrentData();
  const CITSHeaderType* data = im != nullptr ? im->mappingSetData : nullptr;
  if (data == nullptr || im->nx < 1 || im->ny < 1) return;
  const f32* xs = set == 0 ? c.DeflectionX() : c.DeformationX();
  const f32* ys = set == 0 ? c.DeflectionY() : c.ForceY();
  if (xs == nullptr || ys == nullptr) return;
  const i32 previous = CurrentWindowNumber();
  bool opened = false;
  for (;;) {
    i32 x = 0, y = 0;
    if (PromptNumber(0, "X coordinate (ESC to exit):", title, &x, 3) == 0) break;
    if (PromptNumber(0, "Y coordinate (ESC to exit):", title, &y, 3) == 0) break;
    // The pixel must exist in both the image and the data set, so the smaller size limits it: with
    // nx 256 and SizeX 128, an entry of 200 becomes 127.
    x = std::clamp(x, 0, std::min<i32>(im->nx, data->SizeX) - 1);
    y = std::clamp(y, 0, std::min<i32>(im->ny, data->SizeY) - 1);
    // The window opens once, at the first pixel entered, so escaping from the first prompts leaves
    // the screen as it was.
    if (!opened) ap_OpenGraphWindow(768, 512, "DEBUG: Deformation / Deflection");
    opened = true;
    const ContactResultRecord& r = c.Result(x, y);
    // Curves lie pixel after pixel in row order, ImageCount values apart. With SizeX 64 and
    // ImageCount 100, pixel (3, 2) starts at (2 * 64 + 3) * 100 = 13100.
    const std::size_t at = (std::size_t(y) * data->SizeX + x) * std::size_t(data->ImageCount);
    const i32 n = set == 0 ? r.points : r.deformPoints;
    // A pixel without points in this curve draws nothing and leads back to the prompts.
    if (n < 1) continue;
    BeginFrameDrawing();
    PlotCurve(xs + at, ys + at, n, set == 0 ? "DEFLECTION" : "DEFORMATION");
    if (set == 0) {
      // The levels in nm of the converted curve: the baseline at 0, the
      // minimum deflection where the retract crosses it.
      Line(xs[at], 0.0f, r.baselineX, 0.0f);
      Cross(r.baselineX, 0.0f);
      Cross(r.minimumX, r.minimumDeflection);
      Cross(r.retractCrossingX, r.minimumDeflection);
    } else {
      Cross(r.deform0, 0.0f);
      Cross(r.deform1, r.fmin);
    }
    char text[96];
    std::snprintf(text, sizeof text, "Z0=%12.5f, Fv0=%12.5f", f64(r.baselineX), f64(r.baselineY));
    Text(20, text);
    std::snprintf(text, sizeof text, "Zc=%12.5f, Fv1=%12.5f", f64(r.minimumX), f64(r.minimumY));
    Text(35, text);
    std::snprintf(text, sizeof text, "Zc_io=%12.5f, Def0=%12.5f", f64(r.retractCrossingX),
                  f64(r.minimumDeflection));
    Text(50, text);
    std::snprintf(text, sizeof text, "Zc=%12.5f, Def0=%12.5f", f64(r.minimumX),
                  f64(r.minimumDeflection));
    Text(65, text);
    std::snprintf(text, sizeof text, "n=%d, n1=%d, n_deform %d", int(r.points),
                  int(r.retractPoints), int(r.deformPoints));
    Text(80, text);
    // A zero in one of these three values counts as no usable fit, and the modulus texts are left
    // out.
    if (r.deform0 != 0 && r.deform1 != 0 && r.fmin != 0) {
      std::snprintf(text, sizeof text, "(Deform0,0) = (%12.5f, 0).", f64(r.deform0));
      Text(110, text);
      std::snprintf(text, sizeof text, "(Deform1,Fmin)=(%12.5f, %12.5f)", f64(r.deform1),
                    f64(r.fmin));
      Text(125, text);
      // The modulus is computed again from the record and printed beside the stored one, so that a
      // difference between them shows.
      std::snprintf(text, sizeof text, "Elastic Modulus: calc/save=%12.5f/%12.5f",
                    f64(c.CalcModulusJKR(r)), f64(r.modulus));
      Text(140, text);
      std::snprintf(text, sizeof text, "Elastic Modulus = %12.5f", f64(r.modulus));
      Text(155, text);
    }
    if (EndFrameDrawing() == 0) HostUpdateRect(0, 0, 767, 511);
  }
  if (opened) SelectHostWindow(previous);
}

}  // namespace

void InstallElasticModulusDebugPlot(ContactCalculator& c) { c.debugPlot = &DebugDeformationPlot; }

void DebugSlopePlot(const ContactCalculator& c, const wint_ElasticModulusType& p) {
  if (DebugFlag.load() == 0) return;
  ImageHeaderType* curve = GetDataItemFromId(static_cast<u32>(c.selectedCurve));
  if (curve == nullptr || curve->specData == nullptr || curve->nx < 2) return;
  const i32 n = curve->nx;
  // specData holds the nx Y values first and the nx X values after them.
  const f32* y = curve->specData;
  const f32* x = curve->specData + n;
  const i32 previous = CurrentWindowNumber();
  ap_OpenGraphWindow(768, 512, "DEBUG: Out->In & In->Out slopes");
  BeginFrameDrawing();
  PlotCurve(x, y, n, "");
  for (int half = 0; half < 2; ++half) {
    const f32 x0 = c.slopeRangeX[half][0], x1 = c.slopeRangeX[half][1];
    const f32 y0 = NearestY(x, y, n, x0);
    // Only the gradient comes from the fit; the line is anchored on the curve at the start of the
    // range. From x0 = 10, y0 = 2 with gradient 0.5 to x1 = 30 it ends at y = 12.
    Line(x0, y0, x1, y0 + c.slopeLineY[half][0] * (x1 - x0));
  }
  char text[96];
  const f64 slopes[2] = {p.outInSlope, p.inOutSlope};
  const char* names[2] = {"Out->In:", "In->Out:"};
  for (int half = 0; half < 2; ++half) {
    // Each half takes three text rows, the second 60 lower: 20, 35, 50 and then 80, 95, 110.
    Text(20 + 60 * half, names[half]);
    std::snprintf(text, sizeof text, "         Slope = %.3f V/nm", slopes[half]);
    Text(35 + 60 * half, text);
    std::snprintf(text, sizeof text, "         Displacement = %.1f ... %.1f nm",
                  f64(c.slopeRangeX[half][0]), f64(c.slopeRangeX[half][1]));
    Text(50 + 60 * half, text);
  }
  std::snprintf(text, sizeof text, "Data width = %d", int(p.derivativePoints));
  Text(140, text);
  if (EndFrameDrawing() == 0) HostUpdateRect(0, 0, 767, 511);
  SelectHostWindow(previous);
}
