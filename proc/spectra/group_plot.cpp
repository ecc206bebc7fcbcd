/*
 * Draws several spectra on one pair of axes from converted copies of their values. SelectedCurves
 * gathers the copies, a first pass over them finds the common ranges, and a second pass draws
 * axes, curves and legend between BeginFrameDrawing and EndFrameDrawing. The plot settings in
 * SpecPlot are shared global state, so a PlotStateHold is made before anything alters them and
 * puts them back on return.
 */
#include "proc/spectra/group_plot.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/physical_values.h"
#include "display/chart.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/spec_axis_titles.h"
#include "display/spectrum_plot.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_processing.h"

namespace {

constexpr i32 kGraphSize = 512;
constexpr i32 kLegendWidth = 256;
constexpr i16 kCurveColour = 26;
constexpr u32 kFirstRowColour = 7, kLastRowColour = 14;
constexpr int kTitleBytes = 200;

// A selected row's spectrum with its values converted to physical units:
// X for a grey-level histogram, Y for everything else.
struct Curve {
  ImageHeaderType* item = nullptr;
  i16 colour = kCurveColour;
  std::vector<f32> x, y;
};

// Palette entries 7 to 14 are used as they are and others fall back to the curve colour: 9 gives
// 9, 20 gives 26.
i16 RowColour(u32 entry) {
  return entry >= kFirstRowColour && entry <= kLastRowColour ? i16(entry) : kCurveColour;
}

// The selected rows whose items are spectra with values, in row order.
bool SelectedCurves(const wint_SelectItemCol& list, std::vector<Curve>* curves) {
  // The count is capped at the length of the row arrays, so a larger value cannot index past them.
  const u32 rows = std::min<u32>(list.count, u32(kSelectItemRows));
  for (u32 row = 0; row < rows; ++row) {
    if (list.selected[row] == 0) continue;
    ImageHeaderType* item = GetDataItemFromId(list.item[row]);
    if (item == nullptr || !CheckHeaderIsSpecType(item) || item->specData == nullptr ||
        item->nx < 1)
      continue;
    const i32 n = item->nx;
    Curve c;
    c.item = item;
    c.colour = RowColour(list.paletteEntry[row]);
    try {
      // specData holds the n Y values first and the n X values after them: with n = 100, Y is 0 to
      // 99 and X is 100 to 199.
      c.x.assign(item->specData + n, item->specData + 2 * n);
      c.y.assign(item->specData, item->specData + n);
      curves->push_back(std::move(c));
    } catch (const std::bad_alloc&) {
      ReportError(err::kNotEnoughMemory);
      return false;
    }
    Curve& added = curves->back();
    const bool histogram = item->kind == kKindHistogram;
    for (i32 i = 0; i < n; ++i) {
      if (histogram)
        added.x[i] = f32(ConvertPhysicalUnits(item, added.x[i], 0));
      else
        added.y[i] = f32(ConvertPhysicalUnits(item, added.y[i], 0));
    }
  }
  return true;
}

// Restores the plot settings and the graph size on every path.
class PlotStateHold {
 public:
  PlotStateHold() : width_(SpecPlot.plotWidth), height_(SpecPlot.plotHeight) {
    SaveSpecPlotState();
  }
  ~PlotStateHold() {
    SpecPlot.plotWidth = width_;
    SpecPlot.plotHeight = height_;
    RestoreSpecPlotState();
  }
  // A copy would restore the settings a second time when it is destroyed.
  PlotStateHold(const PlotStateHold&) = delete;
  PlotStateHold& operator=(const PlotStateHold&) = delete;

 private:
  i32 width_, height_;
};

}  // namespace

void MultiPlotSpectra(const wint_SelectItemCol& list) {
  PlotStateHold hold;
  std::vector<Curve> curves;
  if (!SelectedCurves(list, &curves)) return;

  // The common ranges: the data's where the axis follows it, else fixed.
  f32 x0 = 3.4028235e38f, x1 = -3.4028235e38f, y0 = 3.4028235e38f, y1 = -3.4028235e38f;
  for (Curve& c : curves) {
    const i32 n = i32(c.x.size());
    // Runs for each curve, so the SpecPlot settings read after the loop are those left by the last
    // one.
    SetSpecPlotRanges(c.item, 0, n);
    f32 lo, hi;
    GetFloatMinMax(c.x.data(), n, &lo, &hi);
    x0 = std::min(x0, lo), x1 = std::max(x1, hi);
    GetFloatMinMax(c.y.data(), n, &lo, &hi);
    y0 = std::min(y0, lo), y1 = std::max(y1, hi);
  }
  // Bit 0 of autoScale covers X and bit 1 covers Y. Without curves the start values stay reversed
  // (x0 > x1), so the negated test picks the fixed limits.
  if (!(SpecPlot.autoScale & 1) || !(x0 <= x1)) x0 = SpecPlot.xMin, x1 = SpecPlot.xMax;
  if (!(SpecPlot.autoScale & 2) || !(y0 <= y1)) y0 = SpecPlot.yMin, y1 = SpecPlot.yMax;

  SpecPlot.plotWidth = SpecPlot.plotHeight = kGraphSize;
  ClearDisplayWindow();
  BeginFrameDrawing();
  const i32 legendX = (CurrentVFS() ? CurrentFrameWidth() : kGraphSize) - 2;
  f32 fx = 1, fy = 1;
  i32 counter = 0;
  for (Curve& c : curves) {
    const i32 n = i32(c.x.size());
    if (counter == 0) {
      SetSpecPlotRanges(c.item, 0, n);
      // The first curve fixes the decade factors of logarithmic axes.
      AutoscaleSpec(n, c.x.data(), c.y.data(), &x0, &x1, &y0, &y1);
      fx = gr_GetLogUnitX();
      fy = gr_GetLogUnitY();
      char yTitle[kTitleBytes];
      GetSpecYTitle(c.item, yTitle, kTitleBytes);
      DrawSpecAxes(x0, x1, y0, y1, GetSpecXTitle(i32(c.item->kind), c.item), yTitle, 0);
    } else {
      // Later curves are scaled by the first curve's factors; the first has been through
      // AutoscaleSpec instead.
      for (f32& v : c.x) v *= fx;
      for (f32& v : c.y) v *= fy;
    }
    // The count is passed in 16 bits, so a longer curve is drawn up to its first 32767 points.
    DrawSpecCurve(c.item, c.x.data(), c.y.data(), i16(std::min<i32>(n, 32767)),
                  i16(c.item->kind == kKindHistogram ? 1 : 0), 0, c.colour);
    char title[41];
    char legend[96];
    std::snprintf(legend, sizeof legend, "         Plot%d:  %s", counter,
                  SpectrumTitle(c.item, title));
    // Legend lines lie 20 apart: curve 0 at 20, curve 1 at 40.
    WriteGraphText(legendX, 20 * (counter + 1), legend, c.colour, 0);
    ++counter;
  }
  if (counter == 0) ClearDisplayWindow();
  if (EndFrameDrawing() == 0)
    FrameUpdateRect(0, 0, kGraphSize + kLegendWidth - 1, SpecPlot.plotHeight - 1);
}
