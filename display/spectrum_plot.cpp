/*
 * Turns a spectrum item, or arrays given by the caller, into an X-Y graph in the current frame
 * store. The points are converted to physical units, the axis ranges are chosen from the data or
 * from the settings, and a logarithmic range is scaled by decades; then the axes are drawn and the
 * curve or bars put into them. SpecPlot holds the settings shared by these steps, and g_saved
 * keeps the few that a plot may change for itself. The order matters: save the state, settle the
 * ranges, draw the axes, draw the curve, restore the state.
 */
#include "display/spectrum_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/physical_values.h"
#include "display/chart.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/primitives.h"
#include "display/spec_axis_titles.h"

SpecPlotSettings SpecPlot;

namespace {

constexpr int kPlotFontFirst = 1;  // display fonts 1 to 3
constexpr int kAxisNumberFont = 3;
constexpr i16 kGraph = 1;
constexpr u16 kGridColour = 30;
constexpr i16 kAxesColour = 23, kXTitleColour = 24, kYTitleColour = 25, kCurveColour = 26;
constexpr i16 kSecondCurveColour = 27;
// Size of the Y title buffer, so a title has at most 199 characters.
constexpr int kTitleBytes = 200;

// The settings that SetSpecPlotRanges and PlotSpecXY may change for one plot. There is a single
// slot, not a stack: a second save before the restore overwrites the first. The defaults match
// those of SpecPlotSettings.
struct SavedState {
  i32 logX = 0, logY = 0, axisPosition = 0, autoScale = 3;
};
SavedState g_saved;

CVfs* CurrentList() {
  VFSType* current = CurrentVFS();
  return current ? current->displayList : nullptr;
}

// Raises the drawing counter and opens the display list for drawing.
void BeginPlotDrawing() {
  BeginFrameDrawing();
  if (CVfs* list = CurrentList()) list->PrepareForDrawing();
}

// Closes the display list; the outermost caller refreshes the rectangle.
void EndPlotDrawing(i32 x0, i32 y0, i32 width, i32 height) {
  if (CVfs* list = CurrentList()) list->FinishDrawing();
  // Only when the drawing counter is back at zero is the screen refreshed, so nested drawing
  // causes one update. The corners are inclusive: x0 = 512 with width 512 ends at 1023.
  if (EndFrameDrawing() == 0)
    FrameUpdateRect(u16(x0), u16(y0), u16(x0 + width - 1), u16(y0 + height - 1));
}

bool IsValidFloat(f32 v) { return std::isfinite(v); }

// X and Y of points first .. first + n - 1 of a spectrum: histograms (kind
// 4) convert X, everything else converts Y.
void ConvertedPoints(const ImageHeaderType* item, i32 first, i32 n, f32* x, f32* y) {
  // The Y values come first in specData, the X values start nx elements later.
  const f32* ys = item->specData;
  const f32* xs = item->specData + item->nx;
  const bool histogram = item->kind == kKindHistogram;
  for (i32 i = 0; i < n; ++i) {
    const f32 xv = xs[first + i], yv = ys[first + i];
    x[i] = histogram ? f32(ConvertPhysicalUnits(item, xv, 0)) : xv;
    y[i] = histogram ? yv : f32(ConvertPhysicalUnits(item, yv, 0));
  }
}

// The pair of arrays of a plot, released on every path.
struct Arrays {
  f32* x = nullptr;
  f32* y = nullptr;
  explicit Arrays(i32 n) {
    // At least one element is requested, so that an empty spectrum does not depend on what a
    // zero-byte allocation returns.
    if (n < 1) n = 1;
    x = static_cast<f32*>(emalloc(std::size_t(n) * sizeof(f32)));
    y = static_cast<f32*>(emalloc(std::size_t(n) * sizeof(f32)));
  }
  ~Arrays() {
    efree(x);
    efree(y);
  }
  // Must be checked before the arrays are used, as either allocation can fail.
  bool ok() const { return x && y; }
};

// Scales one logarithmic range so that its lower end lies from 1 to 10.
void ScaleDecades(f32* lo, f32* hi, f32* factor) {
  // The lower end must not be zero, which would stay zero and never leave the second loop;
  // AutoscaleSpec checks this. A range from 350 to 7000 becomes 3.5 to 70 with factor 0.01, and a
  // lower end of 0.03 becomes about 3 with factor 100.
  if (*lo >= 1) {
    while (*lo > 10) *lo /= 10, *hi /= 10, *factor /= 10;
  } else {
    while (i32(*lo) == 0) *lo *= 10, *hi *= 10, *factor *= 10;
  }
}

// Depending on the library flavour, the plotted item or the current data item decides. The second
// form also accepts frequency sweeps with a nonzero oscSetting3048.
bool IsLapSpectrum(const ImageHeaderType* plotted) {
  if constexpr (!vorlan::flavour::kLapSpectraJudgedByCurrentItem) {
    const ImageHeaderType* h = plotted;
    return h && (h->mode == acq::kForceCurve || h->mode == acq::kFrictionForceCurve ||
                 (h->mode == acq::kLmc && h->lmSubMode == acq::lmc::kForceCurve));
  } else {
    const ImageHeaderType* h = GetCurrentData();
    return h && (h->mode == acq::kForceCurve || h->mode == acq::kFrictionForceCurve ||
                 (h->mode == acq::kLmc && h->lmSubMode == acq::lmc::kForceCurve) ||
                 (h->mode == acq::kFrequencySweep && h->oscSetting3048 != 0));
  }
}

}  // namespace

void SetSpecPlotSettings(const wint_PlotParamType& r) {
  // These fields are taken over even if the ranges below are rejected.
  SpecPlot.plotWidth = i32(r.plotWidth);
  SpecPlot.plotHeight = i32(r.plotHeight);
  SpecPlot.logX = i32(r.logX);
  SpecPlot.logY = i32(r.logY);
  SpecPlot.autoScale = r.autoScale;
  SpecPlot.grid1 = r.grid1;
  SpecPlot.grid2 = r.grid2;
  SpecPlot.axisPosition = r.axisPosition;
  // Ranges and steps that are not numbers would reach the axis drawing's
  // loops: they are reported and the old ones kept.
  const f32 values[] = {r.xMin, r.xMax, r.yMin, r.yMax, r.xStep, r.yStep};
  // All six values are accepted or none: a single NaN or infinity keeps every old range and step.
  if (std::all_of(std::begin(values), std::end(values), IsValidFloat)) {
    SpecPlot.xMin = std::min(r.xMin, r.xMax);
    SpecPlot.xMax = std::max(r.xMin, r.xMax);
    SpecPlot.yMin = std::min(r.yMin, r.yMax);
    SpecPlot.yMax = std::max(r.yMin, r.yMax);
    // Uses the limits already put in order, so the span is not negative. A range of -3 to 3 with
    // step 0.01 gets 6 / 100 = 0.06, which bounds the number of ticks; a negative step is raised
    // the same way.
    SpecPlot.xStep = std::max(r.xStep, (SpecPlot.xMax - SpecPlot.xMin) / 100);
    SpecPlot.yStep = std::max(r.yStep, (SpecPlot.yMax - SpecPlot.yMin) / 100);
  } else {
    ReportError(kInternalError, "%s", "SetSpecPlotSettings range");
  }
  for (int i = 0; i < 3; ++i)
    TakeHostFont(DisplayFonts[kPlotFontFirst + i], r.fonts[i], r.fontValues[i]);
}

void GetSpecPlotSettings(wint_PlotParamType* r) {
  if (!r) return;
  // The host gets the values in force, which can differ from those it sent: limits may have been
  // swapped and steps raised.
  r->plotWidth = u32(SpecPlot.plotWidth);
  r->plotHeight = u32(SpecPlot.plotHeight);
  r->logX = u32(SpecPlot.logX);
  r->logY = u32(SpecPlot.logY);
  r->autoScale = i16(SpecPlot.autoScale);
  r->grid1 = i16(SpecPlot.grid1);
  r->grid2 = i16(SpecPlot.grid2);
  r->axisPosition = i16(SpecPlot.axisPosition);
  r->xMin = SpecPlot.xMin, r->yMin = SpecPlot.yMin;
  r->xMax = SpecPlot.xMax, r->yMax = SpecPlot.yMax;
  r->xStep = SpecPlot.xStep, r->yStep = SpecPlot.yStep;
  for (int i = 0; i < 3; ++i)
    GiveHostFont(DisplayFonts[kPlotFontFirst + i], r->fonts[i], &r->fontValues[i]);
}

// Has to run before SetSpecPlotRanges, which falls back on the saved axis position.
void SaveSpecPlotState() {
  g_saved = SavedState{SpecPlot.logX, SpecPlot.logY, SpecPlot.axisPosition, SpecPlot.autoScale};
}

void RestoreSpecPlotState() {
  SpecPlot.logX = g_saved.logX;
  SpecPlot.logY = g_saved.logY;
  SpecPlot.axisPosition = g_saved.axisPosition;
  SpecPlot.autoScale = g_saved.autoScale;
}

// Decides whether the requested logarithmic axes are possible for these points and adjusts the
// flags in SpecPlot; it does not touch the range limits. Without a logarithmic axis it changes
// nothing.
void SetSpecPlotRanges(ImageHeaderType* item, i32 first, i32 n) {
  if (!item || !CheckHeaderIsSpecType(item) || !item->specData) return;
  if (!SpecPlot.logX && !SpecPlot.logY) return;
  // Only points the spectrum holds.
  first = std::clamp(first, 0, std::max(0, i32(item->nx)));
  // With nx = 100, first = 90 and n = 20, only 10 points are left.
  n = std::clamp(n, 0, i32(item->nx) - first);
  Arrays a(n);
  if (!a.ok()) {
    ReportError(err::kNotEnoughMemory);
    // Without the converted values the range cannot be checked, so the plot falls back to linear
    // axes.
    SpecPlot.logX = SpecPlot.logY = 0;
    return;
  }
  ConvertedPoints(item, first, n, a.x, a.y);
  f32 xmin, xmax, ymin, ymax;
  GetFloatMinMax(a.x, n, &xmin, &xmax);
  GetFloatMinMax(a.y, n, &ymin, &ymax);
  // Written as a negation so that a NaN minimum also switches the logarithmic axis off.
  if (SpecPlot.logX && !(xmin > 0)) SpecPlot.logX = 0;
  if (SpecPlot.logY && !(ymin > 0)) SpecPlot.logY = 0;
  // A logarithmic axis must follow the data, whose minimum was just found positive; the limits in
  // the settings may be negative, as the default -3 is.
  if (SpecPlot.logX) SpecPlot.autoScale |= 1;
  if (SpecPlot.logY) SpecPlot.autoScale |= 2;
  // Zero does not exist on a logarithmic axis, so the axes cross at the minimum instead.
  SpecPlot.axisPosition = SpecPlot.logX || SpecPlot.logY ? 1 : g_saved.axisPosition;
}

// Scales the ranges, and the arrays in place, by the same power of ten, then gives the factors to
// the graphics library so that the numbers still show true values. Either array may be null, in
// which case only its range is scaled.
void AutoscaleSpec(i32 n, f32* x, f32* y, f32* x0, f32* x1, f32* y0, f32* y1) {
  f32 fx = 1, fy = 1;
  // Clears the factors of an earlier plot first, since the next line may return.
  gr_SetLogUnits(fx, fy);
  if (!SpecPlot.logX && !SpecPlot.logY) return;
  // A range that does not start above zero keeps factor 1, as ScaleDecades could not finish on
  // zero.
  if (SpecPlot.logX && *x0 > 0) ScaleDecades(x0, x1, &fx);
  if (SpecPlot.logY && *y0 > 0) ScaleDecades(y0, y1, &fy);
  if (x && fx != 1)
    for (i32 i = 0; i < n; ++i) x[i] *= fx;
  if (y && fy != 1)
    for (i32 i = 0; i < n; ++i) y[i] *= fy;
  gr_SetLogUnits(fx, fy);
}

// Prepares the plot area and draws axes, titles and frame. The curve is drawn later into the graph
// defined here, so this must run before DrawSpecCurve.
void DrawSpecAxes(f32 x0w, f32 x1w, f32 y0w, f32 y1w, const char* xTitle, const char* yTitle,
                  i16 phaseAxis) {
  BeginPlotDrawing();
  const i16 savedMode = GetDisplayMode(), savedOptions = GetDisplayOptions();
  SetDisplayMode(0);
  SetDisplayOptions(0);
  SetPenColour(0);
  gr_SetViewport(0, 0, 511, 511);
  gr_SetTextJustify(0, 2);
  gr_SetTextStyle(&DisplayFonts[0], 0, 1, 1, 1);

  i32 width = SpecPlot.plotWidth, height = SpecPlot.plotHeight;
  // Local copies, so that the changes below hold for this plot only.
  i32 logX = SpecPlot.logX, logY = SpecPlot.logY;
  if constexpr (vorlan::flavour::kQuarterPlotsInSmallFrameStores) {
    const VFSType* vfs = CurrentVFS();
    if (vfs && vfs->number >= 109 && vfs->number <= 111) width = height = 256;
  }
  if constexpr (vorlan::flavour::kSpectrumPlotKeepsHostAxes) {
    // A logarithmic axis needs a positive range.
    if (std::min(x0w, x1w) <= 0) logX = 0;
    if (std::min(y0w, y1w) <= 0) logY = 0;
  }
  // The area is prepared first and its offset read afterwards, because the graph is defined at
  // that position.
  PrepareImageDisplay(width, height, 1, nullptr);
  u16 ox = 0, oy = 0;
  GetDisplayOffset(&ox, &oy);
  const i32 x0 = ox, y0 = oy;
  GraphDefine(i16(x0), i16(y0), i16(x0 + width - 1), i16(y0 + height - 1), kGraph);
  if (x0w > x1w) std::swap(x0w, x1w);
  if (y0w > y1w) std::swap(y0w, y1w);
  GraphSetLogAxes(i16(logX), i16(logY));
  const AxisSpec spec{
      x0w, x1w, SpecPlot.xStep, y0w, y1w, SpecPlot.yStep, &DisplayFonts[kAxisNumberFont], 1};
  // Fixed margins, which the two phase labels further down rely on.
  if (phaseAxis) {
    GraphSetViewport(kGraph, 0.2f, 0.12f, 0.2f, 0.12f);
  } else {
    GraphSetViewport(kGraph, 0.1f, 0.1f, 0.1f, 0.1f);
    // A first pass with draw = 0 works out where the axes will cross; the margins are then chosen
    // from that and the axes drawn in a second pass.
    AxisSpec layout = spec;
    layout.draw = 0;
    GraphAxes(i16(SpecPlot.axisPosition), i16(SpecPlot.grid1), i16(SpecPlot.grid2), kGridColour,
              i16(SpecPlot.autoScale), layout);
    const ChartContext& c = GraphCurrent();
    const f32 X0 = c.data[0], Y0 = c.data[1], X1 = c.data[2], Y1 = c.data[3];
    const f32 cx = c.xOrigin, cy = c.yOrigin;
    // The side margin grows with the number font: a height of 90 gives 1. The sign of lfHeight is
    // dropped, as a font height may be given as a negative number.
    const f32 s = std::fabs(DisplayFonts[kAxisNumberFont].logFont.lfHeight / 90.0f);
    const f32 W = X1 - X0, H = Y1 - Y0;
    f32 left = 0.05f, right = 0.05f, top = 0.07f, bottom = 0.07f;
    // An axis within 5% of an edge has its numbers outside the data area, so that margin is
    // widened. For X from 0 to 10, a Y axis at 0.3 is closer than 0.5 and widens the left margin;
    // one at 5 leaves both at 0.05.
    if (cx - X0 < 0.05f * W)
      left = 0.13f * s;
    else if (X1 - cx < 0.05f * W)
      right = 0.13f * s;
    if (cy - Y0 < 0.05f * H)
      bottom = 0.13f;
    else if (Y1 - cy < 0.05f * H)
      top = 0.13f;
    GraphSetViewport(kGraph, left, top, right, bottom);
  }
  GraphSelect(kGraph);
  gr_SetColor(kAxesColour);
  GraphAxes(i16(SpecPlot.axisPosition), i16(SpecPlot.grid1), i16(SpecPlot.grid2), kGridColour,
            i16(SpecPlot.autoScale), spec);
  gr_SetColor(kXTitleColour);
  GraphTitleBottom(xTitle ? xTitle : "");
  gr_SetColor(kYTitleColour);
  GraphTitleSide(yTitle ? yTitle : "");
  // The frame of the width x height area prepared above, without scale bar.
  const i32 savedStyle = DisplaySettings().scaleBarStyle;
  SetScaleBarStyle(8);
  DisplayImageFrame();
  SetScaleBarStyle(savedStyle);
  SetDisplayMode(savedMode);
  SetDisplayOptions(savedOptions);
  DisplayState.imageShown = 0;
  if (phaseAxis) {
    gr_SetViewport(0, 0, 511, 511);
    gr_SetTextJustify(0, 1);
    gr_SetColor(kCurveColour);
    // Four pixels right of the plot's edge, which the 0.2 margin puts at 0.8 of the width: for 512
    // that is x0 + 413.6. The heights 0.12 and 0.88 match the other two margins.
    const f32 x = f32(x0 + 0.8 * width + 4);
    gr_OutTextXY(x, f32(511 - (y0 + 0.12 * height)), "-180[deg]");
    gr_OutTextXY(x, f32(511 - (y0 + 0.88 * height)), "   0[deg]");
  }
  EndPlotDrawing(x0, y0, width, height);
}

// Draws into the graph that DrawSpecAxes defined last. On a logarithmic axis the points must
// already carry the decade factor. A style other than 0 or 1 draws no data but still refreshes the
// area.
void DrawSpecCurve(ImageHeaderType* item, const f32* x, const f32* y, i16 n, i16 style, i16 width,
                   i16 colour) {
  if (!item) return;
  BeginPlotDrawing();
  if (!vorlan::flavour::kHasQuietOption || !QuietFlag) DisplayImageInformation(item);
  // Flavours that do not keep the pen width draw with width 1, whatever the caller passed.
  if (!vorlan::flavour::kLinesKeepPenWidth) width = 1;
  if (style == 0) {
    GraphPlotCurve(x, y, n, colour, kSecondCurveColour, width,
                   i16(item->kind == kKindFrequencySweep), i16(IsLapSpectrum(item)));
  } else if (style == 1) {
    GraphPlotBars(x, y, n, width, colour, 1);
  }
  u16 ox = 0, oy = 0;
  GetDisplayAreaOrigin(&ox, &oy);
  EndPlotDrawing(ox, oy, SpecPlot.plotWidth, SpecPlot.plotHeight);
}

void ShowSpectrum(ImageHeaderType* item) {
  if (!item) return;
  // A negative count is treated as an empty spectrum.
  const i32 n = item->nx > 0 ? item->nx : 0;
  Arrays a(n);
  if (!a.ok()) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  if (!CheckHeaderIsSpecType(item) || !item->specData) {
    ReportError(err::kNoSpectra);
    return;
  }
  char yTitle[kTitleBytes];
  GetSpecYTitle(item, yTitle, kTitleBytes);
  ConvertedPoints(item, 0, n, a.x, a.y);
  // This flavour changes no setting, so it needs no save and restore.
  if constexpr (vorlan::flavour::kSpectrumPlotKeepsHostAxes) {
    // Extremes only for the autoscaled axes, no decade scaling.
    f32 xmin = SpecPlot.xMin, xmax = SpecPlot.xMax, ymin = SpecPlot.yMin, ymax = SpecPlot.yMax;
    if (SpecPlot.autoScale & 1) GetFloatMinMax(a.x, n, &xmin, &xmax);
    if (SpecPlot.autoScale & 2) GetFloatMinMax(a.y, n, &ymin, &ymax);
    // Extremes that are not finite or are out of order give way to the limits in the settings.
    if (!IsValidFloat(xmin) || !IsValidFloat(xmax) || xmin > xmax)
      xmin = SpecPlot.xMin, xmax = SpecPlot.xMax;
    if (!IsValidFloat(ymin) || !IsValidFloat(ymax) || ymin > ymax)
      ymin = SpecPlot.yMin, ymax = SpecPlot.yMax;
    const i16 phase = i16(item->mode == acq::kFrequencySweep && item->oscSetting3048 != 0);
    DrawSpecAxes(xmin, xmax, ymin, ymax, GetSpecXTitle(i32(item->kind), item), yTitle, phase);
    DrawSpecCurve(item, a.x, a.y, i16(n), i16(item->kind == kKindHistogram ? 1 : 0), 0,
                  kCurveColour);
    SetFSContents(item, 0);
    return;
  }
  // From here to the restore, SpecPlot may differ from what the host set.
  SaveSpecPlotState();
  SetSpecPlotRanges(item, 0, n);
  f32 xmin, xmax, ymin, ymax;
  GetFloatMinMax(a.x, n, &xmin, &xmax);
  GetFloatMinMax(a.y, n, &ymin, &ymax);
  if (SpecPlot.logX || SpecPlot.logY)
    AutoscaleSpec(n, a.x, a.y, &xmin, &xmax, &ymin, &ymax);
  else
    gr_SetLogUnits(1, 1);
  if (!IsValidFloat(xmin) || !IsValidFloat(xmax) || xmin > xmax)
    xmin = SpecPlot.xMin, xmax = SpecPlot.xMax;
  if (!IsValidFloat(ymin) || !IsValidFloat(ymax) || ymin > ymax)
    ymin = SpecPlot.yMin, ymax = SpecPlot.yMax;
  // Comes after SetSpecPlotRanges, which has set the autoscale bit of each logarithmic axis, so
  // the fixed limits replace only linear ranges.
  if (!(SpecPlot.autoScale & 1)) xmin = SpecPlot.xMin, xmax = SpecPlot.xMax;
  if (!(SpecPlot.autoScale & 2)) ymin = SpecPlot.yMin, ymax = SpecPlot.yMax;
  const i16 phase = i16(item->mode == acq::kFrequencySweep && item->oscSetting3048 != 0);
  DrawSpecAxes(xmin, xmax, ymin, ymax, GetSpecXTitle(i32(item->kind), item), yTitle, phase);
  DrawSpecCurve(item, a.x, a.y, i16(n), i16(item->kind == kKindHistogram ? 1 : 0), 0, kCurveColour);
  SetFSContents(item, 0);
  RestoreSpecPlotState();
}

// Plots the caller's arrays as they are, without unit conversion. The item supplies the check for
// logarithmic axes and the information shown with the curve.
void PlotSpecXY(ImageHeaderType* item, f32* x, f32* y, i16 n, i16 logX, i16 logY, i16 style,
                f32 width, i16 colour, const char* xTitle, const char* yTitle, i16 phaseAxis) {
  SaveSpecPlotState();
  // The caller's choice replaces the host's for this plot only; the restore at the end brings the
  // host's back.
  SpecPlot.logX = logX;
  SpecPlot.logY = logY;
  SetSpecPlotRanges(item, 0, n);
  f32 xmin, xmax, ymin, ymax;
  GetFloatMinMax(x, n, &xmin, &xmax);
  GetFloatMinMax(y, n, &ymin, &ymax);
  if (SpecPlot.logX || SpecPlot.logY)
    AutoscaleSpec(n, x, y, &xmin, &xmax, &ymin, &ymax);
  else
    gr_SetLogUnits(1, 1);
  if (!(SpecPlot.autoScale & 1)) xmin = SpecPlot.xMin, xmax = SpecPlot.xMax;
  if (!(SpecPlot.autoScale & 2)) ymin = SpecPlot.yMin, ymax = SpecPlot.yMax;
  DrawSpecAxes(xmin, xmax, ymin, ymax, xTitle, yTitle, phaseAxis);
  // The width is in the data's X units (a histogram's bin width can be
  // 1e5): truncated, it saturates at the 16-bit pen range instead of
  // converting out of range.
  const i16 whole =
      std::isfinite(width) ? i16(std::clamp(std::trunc(width), -32768.0f, 32767.0f)) : i16(0);
  DrawSpecCurve(item, x, y, n, style, whole, colour);
  RestoreSpecPlotState();
}

void ResetSpecPlot() {
  // Leaves the display fonts as they are, although SetSpecPlotSettings changes them.
  SpecPlot = SpecPlotSettings{};
  g_saved = SavedState{};
  gr_SetLogUnits(1, 1);
}
