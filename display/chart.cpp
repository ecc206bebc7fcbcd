/*
 * Draws graphs with axes, grids, labels, curves, bars and markers through the `gr_` primitives,
 * from a fixed set of graph records of which one is current. GraphDefine sets up a record, then
 * GraphAxes picks the ranges and the origin and draws the axes, whose stored tick steps the grid
 * and label routines read afterwards. Axes are drawn with the graph area as viewport and a window
 * widened by the margins. A plot instead switches to the plot area with a window of exactly the
 * data range, works on a private copy of the data, and then calls GraphRestore. On a logarithmic
 * axis the first way spaces decades evenly in true units and the second uses log10 units; both put
 * a decade at the same place.
 */
#include "display/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/strings.h"
#include "display/display_list.h"
#include "display/graphics.h"

namespace {

ChartContext g_graphs[kChartGraphs];
i16 g_current = 0;

// The window and data range of the current graph while a plot has replaced
// them.
f32 g_savedWindow[4];
// There is one saved pair for all graphs, so plots cannot nest: a second GraphTransformData before
// GraphRestore would overwrite the first one's values.
f32 g_savedData[4];

// The base-10 logarithms of 1 to 10, rounded: where the minor ticks fall within a decade.
constexpr f32 kDecadeFractions[10] = {0.0f,    0.301f,  0.4771f, 0.6021f, 0.699f,
                                      0.7782f, 0.8451f, 0.9031f, 0.9542f, 1.0f};
// No axis gets more ticks, labels or grid lines than this, whatever step it
// is given.
constexpr int kMaxMarks = 10000;
constexpr int kLabelBytes = 32;
constexpr int kAxisPen = 1;

ChartContext& Cur() { return g_graphs[g_current]; }

// A range from a file may hold NaN or infinity: such a value has no decade.
i32 IntLog10(f64 v) {
  if (!std::isfinite(v)) return 0;
  // The sign is ignored, and zero counts as 1e-16, which gives -16. Rounding is downwards: 500
  // gives 2 and 0.05 gives -2.
  return i32(std::floor(std::log10(std::max(std::fabs(v), 1e-16))));
}

f64 Pow10(f64 x) { return std::pow(10.0, x); }

void SetGraphWindow(const ChartContext& c) {
  gr_SetWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
}

// The margins are fractions of the graph area's width and height: a left margin of 0.1 on a width
// of 200 moves the edge in by 20. Screen rows grow downwards, so the bottom margin is subtracted
// and the top one added.
void ComputePlotArea(ChartContext& c) {
  const ChartArea& a = c.graphArea;
  const f64 w = a.right - a.left, h = a.bottom - a.top;
  c.plotArea.left = i16(a.left + gr_NearestInt(w * c.marginLeft));
  c.plotArea.bottom = i16(a.bottom - gr_NearestInt(h * c.marginBottom));
  c.plotArea.right = i16(a.right - gr_NearestInt(w * c.marginRight));
  c.plotArea.top = i16(a.top + gr_NearestInt(h * c.marginTop));
}

// Whole decades around lo..hi, nudged inwards by a hair.
void LogRange(f32 min, f32 max, f32* lo, f32* hi) {
  // The nudge keeps a limit already on a decade from gaining another one: a maximum of 1000 is
  // looked up as 999, so the range ends at 1000 and not at 10000. A range of 3 to 500 becomes
  // about 1 to 1000.
  const f64 h = f64(max) - f64(max) / 1000, l = f64(min) + f64(min) / 1e7;
  *lo = f32(Pow10(IntLog10(l)) + l / 1e7);
  *hi = f32(Pow10(IntLog10(h) + 1) + h / 1e7);
}

// Position `v` decades (whole or fractional) along a logarithmic axis from
// `lo`; the last decade ends exactly at `hi`.
f32 DecadePosition(f32 lo, f32 hi, f32 step, f32 v, i32 count) {
  return v >= count ? hi : lo + v * step;
}

// A label value that is zero but for rounding.
f64 SnapZero(f64 value, f64 step) { return std::fabs(value) < std::fabs(step) * 1e-3 ? 0 : value; }

void Tick(f32 x, f32 y, f32 dx, f32 dy) {
  gr_MoveTo(x, y);
  gr_LineTo(x + dx, y + dy, kAxisPen);
}

void XTickAt(const ChartContext& c, f32 x, f32 y, f32 length) {
  // Marks outside the data range are dropped, as the window also covers the margins and would show
  // them there. A positive length points towards smaller y, away from the plot when the axis is at
  // the bottom.
  if (c.data[0] <= x && x <= c.data[2]) Tick(x, y, 0, -length);
}

void YTickAt(const ChartContext& c, f32 x, f32 y, f32 length) {
  if (c.data[1] <= y && y <= c.data[3]) Tick(x, y, -length, 0);
}

// Ticks of one decade of a logarithmic axis.
f32 DecadeTickLength(int fraction, f32 length) {
  // Fractions 0 and 9 are the two ends of a decade.
  if (vorlan::flavour::kLongDecadeEndTicks && (fraction == 0 || fraction == 9)) return 2 * length;
  return length;
}

void OneXLabel(const ChartContext& c, f32 x, f32 y, f64 value, f64 step, bool logarithmic,
               i16 reverse) {
  // Written as a negation so that a NaN position is dropped as well. `x` is where the label goes
  // and `value` what it says; on a logarithmic axis the two differ.
  if (!(c.data[0] <= x && x <= c.data[2])) return;
  const f32 range = c.data[3] - c.data[1];
  const f32 tick = 0.03f * range;
  Tick(x, y, 0, reverse ? tick : -tick);
  char text[kLabelBytes];
  if (!logarithmic) value = SnapZero(value, step);
  GraphFormatTick(value, c.data[0], c.data[2], step, logarithmic, text, sizeof text);
  // The text starts at 3.5% of the range, just beyond the 3% tick. `reverse` puts both on the
  // other side of the axis.
  gr_MoveTo(x, reverse ? y + 0.035f * range : y - 0.035f * range);
  gr_OutTextStr(text);
}

void OneYLabel(const ChartContext& c, f32 x, f32 y, f64 value, f64 step, bool logarithmic,
               i16 reverse) {
  if (!(c.data[1] <= y && y <= c.data[3])) return;
  const f32 range = c.data[2] - c.data[0];
  const f32 tick = 0.015f * range;
  Tick(x, y, reverse ? tick : -tick, 0);
  char text[kLabelBytes];
  if (!logarithmic) value = SnapZero(value, step);
  GraphFormatTick(value, c.data[1], c.data[3], step, logarithmic, text, sizeof text);
  gr_MoveTo(reverse ? x + 0.02f * range : x - 0.02f * range, y);
  gr_OutTextStr(text);
}

// Private copies of the data, limited to the data range (in log10 units on
// a logarithmic axis); then the plot area shows exactly that range.
struct Transformed {
  std::vector<f32> x, y;
  bool ok = false;
};

Transformed GraphTransformData(const f32* x, const f32* y, i32 n) {
  Transformed t;
  try {
    t.x.assign(x, x + n);
    t.y.assign(y, y + n);
  } catch (const std::bad_alloc&) {
    // Nothing has been saved or switched yet at this point, so after a failure the caller must not
    // call GraphRestore.
    ReportError(err::kNotEnoughMemory);
    return t;
  }
  ChartContext& c = Cur();
  std::memcpy(g_savedWindow, c.window, sizeof g_savedWindow);
  std::memcpy(g_savedData, c.data, sizeof g_savedData);
  auto transform = [](std::vector<f32>& v, bool logarithmic, f32 lo, f32 hi) {
    if (logarithmic) {
      const f32 llo = f32(std::log10(lo)), lhi = f32(std::log10(hi));
      // Zero and negative values have no logarithm and are drawn at the lower end of the axis.
      for (f32& a : v) a = a <= 0 ? llo : std::min(f32(std::log10(a)), lhi);
    } else {
      // std::clamp requires `lo` not to exceed `hi`, so the data range must be in ascending order.
      for (f32& a : v) a = std::clamp(a, lo, hi);
    }
  };
  const bool logX = c.logX == 1, logY = c.logY == 1;
  transform(t.x, logX, c.data[0], c.data[2]);
  transform(t.y, logY, c.data[1], c.data[3]);
  // The viewport shrinks to the plot area, so the window below must leave the margins out; with
  // `c.window` they would count twice.
  gr_SetViewport(c.plotArea.left, c.plotArea.top, c.plotArea.right, c.plotArea.bottom);
  const f32 x0 = logX ? f32(std::log10(c.data[0])) : c.data[0];
  const f32 x1 = logX ? f32(std::log10(c.data[2])) : c.data[2];
  const f32 y0 = logY ? f32(std::log10(c.data[1])) : c.data[1];
  const f32 y1 = logY ? f32(std::log10(c.data[3])) : c.data[3];
  gr_SetWindow(x0, y0, x1, y1);
  if (vorlan::flavour::kReadsLogAxesInTrueValues && (logX || logY)) gr_SaveLogTransform();
  t.ok = true;
  return t;
}

// Must follow every successful GraphTransformData, once the drawing is done. It brings back the
// graph area and the window with margins that the axis and text routines expect.
void GraphRestore() {
  ChartContext& c = Cur();
  std::memcpy(c.window, g_savedWindow, sizeof g_savedWindow);
  std::memcpy(c.data, g_savedData, sizeof g_savedData);
  GraphApplyArea();
  SetGraphWindow(c);
}

// The frame rectangle of two world points of the plot area in use.
void RecordRect(f32 xa, f32 ya, f32 xb, f32 yb) {
  // Works only between GraphTransformData and GraphRestore, as it relies on the plot's own window.
  // World y grows upwards and frame rows downwards, hence the flip: in a plot 200 high, a screen y
  // of 50 is row 150 from the top. The corners are then sorted, so the points may come in any
  // order.
  const ChartContext& c = Cur();
  const i32 height = c.plotArea.bottom - c.plotArea.top;
  auto fx = [&](f32 wx) { return i32(c.plotArea.left + gr_WorldToScreenX(wx)); };
  auto fy = [&](f32 wy) { return i32(c.plotArea.top + (height - gr_WorldToScreenY(wy))); };
  const i32 x0 = fx(xa), x1 = fx(xb), y0 = fy(ya), y1 = fy(yb);
  gr_SetLastCurveRect(
      GrRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
}

}  // namespace

// A number out of range gives graph 0 with no report, so the reference is always valid.
ChartContext& GraphRecord(i16 n) { return g_graphs[n >= 0 && n < kChartGraphs ? n : 0]; }
ChartContext& GraphCurrent() { return Cur(); }
i16 GraphCurrentNumber() { return g_current; }

namespace {
bool CheckGraph(i16 n, const char* routine) {
  if (n >= 0 && n < kChartGraphs) return true;
  ReportError(kInternalError, "%s n=%d", routine, int(n));
  return false;
}
}  // namespace

// Makes graph `n` current and starts it with linear axes and a range of 0 to 1000. The margins in
// the record are kept, so a GraphSetViewport made earlier still counts.
void GraphDefine(i16 left, i16 top, i16 right, i16 bottom, i16 n) {
  if (!CheckGraph(n, "GraphDefine")) return;
  g_current = n;
  ChartContext& c = Cur();
  c.logX = c.logY = 0;
  c.graphArea = ChartArea{left, bottom, right, top};
  ComputePlotArea(c);
  gr_SetFloatRect(c.data, 0, 0, 1000, 1000);
  gr_SetFloatRect(c.window, 0, 0, 1000, 1000);
  GraphApplyArea();
  GraphSetWorld(0, 0, 1000, 1000);
}

void GraphSetViewport(i16 n, f32 left, f32 top, f32 right, f32 bottom) {
  if (!CheckGraph(n, "GraphSetViewport")) return;
  ChartContext& c = g_graphs[n];
  c.marginLeft = left, c.marginTop = top, c.marginRight = right, c.marginBottom = bottom;
  // Only the plot area follows the new margins. The window still reflects the old ones until
  // GraphSetWorld or GraphSetRanges is called with this graph current.
  ComputePlotArea(c);
}

void GraphSelect(i16 n) {
  if (!CheckGraph(n, "GraphSelect")) return;
  g_current = n;
  GraphApplyArea();
}

void GraphApplyArea() {
  const ChartArea& a = Cur().graphArea;
  gr_SetViewport(a.left, a.top, a.right, a.bottom);
}

void GraphSetLogAxes(i16 logX, i16 logY) {
  // Exactly 1 turns the logarithm on; other values mean linear.
  Cur().logX = logX == 1;
  Cur().logY = logY == 1;
}

void GraphFrame(i16 colour) {
  gr_SetColor(colour);
  const ChartArea& a = Cur().graphArea;
  gr_Rectangle(1, 1, i16(a.right - a.left - 1), i16(a.bottom - a.top - 1));
}

void GraphSetWorld(f32 x0, f32 y0, f32 x1, f32 y1) {
  ChartContext& c = Cur();
  // `d` and `e` are the shares of the graph left for the data. With margins of 0.15 and 0.05 and x
  // from 0 to 1000, `d` is 0.8 and the window runs from -187.5 to 1062.5: of its 1250 units, 15%
  // lie left of the data and 5% right. Margins that use up everything would divide by zero, so 1
  // is used instead.
  f32 d = 1 - (c.marginLeft + c.marginRight), e = 1 - (c.marginBottom + c.marginTop);
  if (d == 0) d = 1;
  if (e == 0) e = 1;
  c.window[0] = x0 - (x1 - x0) * c.marginLeft / d;
  c.window[1] = y0 - (y1 - y0) * c.marginBottom / e;
  c.window[2] = x1 + (x1 - x0) * c.marginRight / d;
  c.window[3] = y1 + (y1 - y0) * c.marginTop / e;
  gr_SetFloatRect(c.data, x0, y0, x1, y1);
}

void GraphSetRanges(f32 xmin, f32 ymin, f32 xmax, f32 ymax) {
  ChartContext& c = Cur();
  // Each axis is set in turn while the other's range is carried over from `c.data`. Logarithmic
  // ranges are widened to whole decades first, since the axis routines count decades from the
  // stored limits.
  if (c.logX == 1) LogRange(xmin, xmax, &xmin, &xmax);
  GraphSetWorld(xmin, c.data[1], xmax, c.data[3]);
  if (c.logY == 1) LogRange(ymin, ymax, &ymin, &ymax);
  GraphSetWorld(c.data[0], ymin, c.data[2], ymax);
}

void GraphSetOrigin(f32 x, f32 y) {
  Cur().xOrigin = x;
  Cur().yOrigin = y;
}

// Also stores the tick count and step that GraphXLabels and GraphXGrid depend on, so it has to run
// before them. On a logarithmic axis `tickStep` is not used.
void GraphDrawXAxis(f32 tickStep, i16 reverse) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  f32 length = 0.015f * (ymax - ymin);
  if (reverse) length = -length;
  if (c.logX == 1) {
    // Limits within the same decade still count as one, which keeps the division below from
    // failing. A range of 1 to 1000 has three decades, each 333 units wide, with its ticks at the
    // logarithmic fractions.
    const i32 count = IntLog10(xmax) - IntLog10(xmin);
    c.xCount = i16(count != 0 ? count : 1);
    c.xTickStep = (xmax - xmin) / c.xCount;
    for (int k = 0; k < c.xCount && k < kMaxMarks; ++k) {
      for (int f = 0; f < 10; ++f)
        XTickAt(c, DecadePosition(xmin, xmax, c.xTickStep, k + kDecadeFractions[f], c.xCount), ymin,
                DecadeTickLength(f, length));
      gr_MoveTo(xmin, ymin);
      gr_LineTo(xmax, ymin, kAxisPen);
    }
    return;
  }
  const f32 s = tickStep != 0 ? tickStep : 1;
  // The limits are those of a 16-bit integer, so the conversion cannot wrap.
  c.xCount = i16(std::clamp(gr_NearestInt((xmax - xmin) / s), -32768, 32767));
  c.xTickStep = s;
  // The stored step keeps its sign, but the walk goes outwards from the origin in both directions
  // and needs a positive one. Multiplying by `k` avoids the drift of repeated addition, and the
  // cap on `k` ends the loop even when the step is too small to change the sum.
  const f32 step = std::fabs(s);
  for (int k = 1; k <= kMaxMarks && c.xOrigin + k * step <= xmax; ++k)
    XTickAt(c, c.xOrigin + k * step, c.yOrigin, length);
  for (int k = 1; k <= kMaxMarks && c.xOrigin - k * step >= xmin; ++k)
    XTickAt(c, c.xOrigin - k * step, c.yOrigin, length);
  gr_MoveTo(xmin, c.yOrigin);
  gr_LineTo(xmax, c.yOrigin, kAxisPen);
}

void GraphDrawYAxis(f32 tickStep, i16 reverse) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  f32 length = 0.01f * (xmax - xmin);
  if (reverse) length = -length;
  if (c.logY == 1) {
    // The y counterpart of GraphDrawXAxis, with the same duty: its count and step must be stored
    // before GraphYLabels and GraphYGrid run.
    gr_MoveTo(xmin, ymin);
    gr_LineTo(xmin, ymax, kAxisPen);
    const i32 count = IntLog10(ymax) - IntLog10(ymin);
    c.yCount = i16(count != 0 ? count : 1);
    c.yTickStep = (ymax - ymin) / c.yCount;
    for (int k = 0; k < c.yCount && k < kMaxMarks; ++k)
      for (int f = 0; f < 10; ++f)
        YTickAt(c, xmin, DecadePosition(ymin, ymax, c.yTickStep, k + kDecadeFractions[f], c.yCount),
                DecadeTickLength(f, length));
    return;
  }
  gr_MoveTo(c.xOrigin, ymin);
  gr_LineTo(c.xOrigin, ymax, kAxisPen);
  const f32 s = tickStep != 0 ? tickStep : 1;
  c.yCount = i16(std::clamp(gr_NearestInt((ymax - ymin) / s), -32768, 32767));
  c.yTickStep = s;
  const f32 step = std::fabs(s);
  for (int k = 1; k <= kMaxMarks && c.yOrigin + k * step <= ymax; ++k)
    YTickAt(c, c.xOrigin, c.yOrigin + k * step, length);
  for (int k = 1; k <= kMaxMarks && c.yOrigin - k * step >= ymin; ++k)
    YTickAt(c, c.xOrigin, c.yOrigin - k * step, length);
}

void GraphXLabels(f32 factor, i16 reverse) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  gr_SetTextJustify(1, reverse ? 2 : 0);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  const f64 unit = gr_GetLogUnitX();
  if (c.logX == 1) {
    for (int k = 0; k <= c.xCount && k <= kMaxMarks; ++k) {
      // Labels show true values while their positions are evenly spaced: on an axis of 1 to 1000,
      // `k` from 0 to 3 gives 1, 10, 100 and 1000. There is one label more than there are decades.
      const f64 value = Pow10(k) * xmin / unit;
      OneXLabel(c, DecadePosition(xmin, xmax, c.xTickStep, f32(k), c.xCount), ymin, value,
                c.xTickStep, true, reverse);
    }
  } else {
    // `factor` is the number of ticks per label: a tick step of 1 and a factor of 10 label every
    // tenth tick.
    c.xLabelStep = c.xTickStep * factor;
    const f32 step = std::fabs(c.xLabelStep);
    if (step > 0) {
      // The origin gets a label only if this axis lies on the edge of the plot; inside it, the
      // text would collide with the other axis.
      const bool withOrigin = c.yOrigin == (reverse ? ymax : ymin);
      for (int k = withOrigin ? 0 : 1; k <= kMaxMarks && c.xOrigin + k * step <= xmax; ++k)
        OneXLabel(c, c.xOrigin + k * step, c.yOrigin, (c.xOrigin + k * step) / unit, step / unit,
                  false, reverse);
      for (int k = 1; k <= kMaxMarks && c.xOrigin - k * step >= xmin; ++k)
        OneXLabel(c, c.xOrigin - k * step, c.yOrigin, (c.xOrigin - k * step) / unit, step / unit,
                  false, reverse);
    }
  }
  // Later text expects this justification; GraphText leaves the same one behind.
  gr_SetTextJustify(0, 1);
}

void GraphYLabels(f32 factor, i16 reverse) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  gr_SetTextJustify(reverse ? 2 : 0, 1);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  const f64 unit = gr_GetLogUnitY();
  if (c.logY == 1) {
    for (int k = 0; k <= c.yCount && k <= kMaxMarks; ++k) {
      const f64 value = Pow10(k) * ymin / unit;
      OneYLabel(c, xmin, DecadePosition(ymin, ymax, c.yTickStep, f32(k), c.yCount), value,
                c.yTickStep, true, reverse);
    }
  } else {
    c.yLabelStep = c.yTickStep * factor;
    const f32 step = std::fabs(c.yLabelStep);
    if (step > 0) {
      // As for x: the origin is labelled only when the y axis stands on the plot's edge.
      const bool withOrigin = c.xOrigin == (reverse ? xmax : xmin);
      for (int k = withOrigin ? 0 : 1; k <= kMaxMarks && c.yOrigin + k * step <= ymax; ++k)
        OneYLabel(c, c.xOrigin, c.yOrigin + k * step, (c.yOrigin + k * step) / unit, step / unit,
                  false, reverse);
      for (int k = 1; k <= kMaxMarks && c.yOrigin - k * step >= ymin; ++k)
        OneYLabel(c, c.xOrigin, c.yOrigin - k * step, (c.yOrigin - k * step) / unit, step / unit,
                  false, reverse);
    }
  }
  gr_SetTextJustify(0, 1);
}

void GraphXGrid(f32 factor) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  auto line = [&](f32 x) {
    gr_MoveTo(x, ymin);
    gr_LineTo(x, ymax, kAxisPen);
  };
  if (c.logX == 1) {
    // One line at the end of every decade.
    c.xLabelStep = c.xTickStep;
    for (int k = 1; k <= c.xCount && k <= kMaxMarks; ++k) line(c.xOrigin + k * c.xLabelStep);
    return;
  }
  f32 step = factor * c.xTickStep;
  const f32 screen = gr_WorldToScreenX(step);
  // A step that maps to less than 4 is multiplied by a whole number, so the lines stay on
  // multiples of the label step: for 1.5 the multiplier is 3, and from 4 upwards it is 1.
  if (step > 0 && screen > 0) step *= std::ceil(4 / std::fabs(screen));
  c.xLabelStep = step;
  step = std::fabs(step);
  // A zero step would draw the same line over and over up to the cap.
  if (step == 0) return;
  for (int k = 1; k <= kMaxMarks && c.xOrigin + k * step <= xmax; ++k) line(c.xOrigin + k * step);
  for (int k = 1; k <= kMaxMarks && c.xOrigin - k * step >= xmin; ++k) line(c.xOrigin - k * step);
}

void GraphYGrid(f32 factor) {
  ChartContext& c = Cur();
  SetGraphWindow(c);
  const f32 xmin = c.data[0], ymin = c.data[1], xmax = c.data[2], ymax = c.data[3];
  auto line = [&](f32 y) {
    gr_MoveTo(xmin, y);
    gr_LineTo(xmax, y, kAxisPen);
  };
  if (c.logY == 1) {
    c.yLabelStep = c.yTickStep;
    for (int k = 1; k <= c.yCount && k <= kMaxMarks; ++k) line(c.yOrigin + k * c.yLabelStep);
    return;
  }
  f32 step = factor * c.yTickStep;
  const f32 screen = gr_WorldToScreenY(step);
  // The same whole-number widening as in GraphXGrid.
  if (step > 0 && screen > 0) step *= std::ceil(4 / std::fabs(screen));
  c.yLabelStep = step;
  step = std::fabs(step);
  if (step == 0) return;
  for (int k = 1; k <= kMaxMarks && c.yOrigin + k * step <= ymax; ++k) line(c.yOrigin + k * step);
  for (int k = 1; k <= kMaxMarks && c.yOrigin - k * step >= ymin; ++k) line(c.yOrigin - k * step);
}

void GraphClearPlotArea() {
  const ChartArea& p = Cur().plotArea;
  // One pixel in on each side, so the lines on the border of the plot area survive.
  gr_SetViewport(i16(p.left + 1), i16(p.top + 1), i16(p.right - 1), i16(p.bottom - 1));
  gr_ClearViewport();
  GraphApplyArea();
}

void GraphNiceRange(f32* min, f32* max, f32* step) {
  const f64 oldMin = *min, oldMax = *max;
  // The unit is one decade below that of the range, so the range normally spans 10 to 100 units.
  // For 3 to 47 the unit is 1; 5% of room on both sides, then rounding, gives 0 to 55, and a step
  // of 1, a tenth of the label distance 10.
  f64 u = Pow10(IntLog10(oldMax - oldMin) - 1);
  if (u == 0) u = 1;
  const f64 H = oldMax / u, L = oldMin / u;
  // Whole numbers held in doubles: no overflow for any float range.
  f64 hi = std::ceil(H + 1e-6 + (H - L) * 0.05);
  // The added room must not carry a range that is wholly on one side of zero across it.
  if (hi > 0 && H <= 0) hi = 0;
  f64 lo = std::floor(L - 1e-6 - (H - L) * 0.05);
  if (lo < 0 && L >= 0) lo = 0;
  if (std::fabs(hi) >= 20)
    hi = std::fabs(hi) < 60 ? std::trunc(hi / 5) * 5 + 5 : std::trunc(hi / 10) * 10 + 10;
  if (std::fabs(lo) >= 10)
    lo = std::fabs(lo) < 60 ? std::trunc(lo / 5) * 5 : std::trunc(lo / 10) * 10;
  f64 newMin = lo * u, newMax = hi * u;
  const f64 n = std::fabs(hi - lo);
  f64 s;
  if (n < 10)
    s = std::trunc(n / 5);
  else if (n < 20)
    s = 2;
  else if (n < 50)
    s = 5;
  else if (n < 80)
    s = 10;
  else if (n < 151)
    s = 20;
  else if (n < 200)
    s = 50;
  else
    s = 100;
  // A tenth of the label distance, because GraphAxes puts a label on every tenth tick, or every
  // twentieth in a narrow plot.
  f64 newStep = s * u / 10;
  // Truncation goes towards zero and can cut into a negative range: for -74 to 0, -78 becomes -70,
  // which would lose data. Such a range is replaced by the old limits moved outwards by 1%, here
  // -74.74 to 0.
  if (f32(newMin) > f32(oldMin) || f32(newMax) < f32(oldMax)) {
    newMin = oldMin < 0 ? oldMin * 1.01 : oldMin * 0.99;
    newMax = oldMax < 0 ? oldMax * 0.99 : oldMax * 1.01;
  }
  if (newStep == 0) newStep = 1;
  // More than 1000 ticks would run together, so the range is split into 100.
  if (std::fabs(newMax - newMin) / newStep > 1000) newStep = std::fabs(newMax - newMin) / 100;
  *min = f32(newMin);
  *max = f32(newMax);
  *step = f32(newStep);
}

// Clears the viewport, settles range and origin, then draws axes, grids and labels. `spec` is a
// copy, so the adjustments do not reach the caller. Bit 1 of `autoScale` is for x and bit 2 for y.
// Without `spec.draw` the ranges are still set, ready for a plot.
void GraphAxes(i16 originAtMinimum, i16 xGrid, i16 yGrid, u16 gridColour, i16 autoScale,
               AxisSpec spec) {
  gr_ClearViewport();
  ChartContext& c = Cur();
  const bool logX = c.logX == 1, logY = c.logY == 1;
  if (logX && spec.xMin < 1e-5f) spec.xMin = 1.0f;
  if (logY && spec.yMin < 0.0001f) spec.yMin = 1.0f;
  const f32 oldXMin = spec.xMin, oldXMax = spec.xMax, oldYMin = spec.yMin, oldYMax = spec.yMax;
  if (autoScale & 1) GraphNiceRange(&spec.xMin, &spec.xMax, &spec.xStep);
  if (autoScale & 2) GraphNiceRange(&spec.yMin, &spec.yMax, &spec.yStep);
  // An empty range gets a tenth of its size on both sides and a fifth of
  // the result as its step.
  if (std::fabs(spec.yMin - spec.yMax) < 1e-10f) {
    // For y from 50 to 50 this gives 5, so the axis runs from 45 to 55 in steps of 2. If
    // everything is zero, the range becomes 0 to 1.
    const f32 half =
        std::fabs(oldYMax - oldYMin) > 0 ? (oldYMax - oldYMin) / 10 : std::fabs(oldYMax) / 10;
    spec.yMin = oldYMin - half;
    spec.yMax = oldYMax + half;
    if (spec.yMin == spec.yMax) spec.yMax = 1.0f;
    spec.yStep = (spec.yMax - spec.yMin) / 5;
  }
  if (std::fabs(spec.xMin - spec.xMax) < 1e-10f) {
    const f32 half =
        std::fabs(oldXMax - oldXMin) > 0 ? (oldXMax - oldXMin) / 10 : std::fabs(oldXMax) / 10;
    spec.xMin = oldXMin - half;
    spec.xMax = oldXMax + half;
    spec.xStep = (spec.xMax - spec.xMin) / 5;
  }
  f32 xOrigin, yOrigin;
  i16 xAtMax = 0, yAtMax = 0;
  // Picks where the other axis crosses: at the minimum of a positive range, at zero if the range
  // includes it, otherwise at the maximum. For -8 to -2 that is -2, and `atMax` then turns ticks
  // and labels to the other side, out of the plot.
  auto origin = [&](f32 lo, f32 hi, i16* atMax) {
    if (lo >= 0 && hi >= 0) return lo;
    if (lo < 0 && 0 <= hi) return 0.0f;
    *atMax = 1;
    return hi;
  };
  if (originAtMinimum) {
    xOrigin = spec.xMin;
    yOrigin = spec.yMin;
  } else {
    xOrigin = origin(spec.xMin, spec.xMax, &xAtMax);
    yOrigin = origin(spec.yMin, spec.yMax, &yAtMax);
  }
  // A logarithmic axis starts at 1, whatever minimum or origin was chosen above.
  if (logX) xOrigin = spec.xMin = 1.0f;
  if (logY) yOrigin = spec.yMin = 1.0f;
  GraphSetRanges(spec.xMin, spec.yMin, spec.xMax, spec.yMax);
  GraphSetOrigin(xOrigin, yOrigin);
  if (spec.draw) {
    // The flags are crossed on purpose: the y axis stands at the x origin, so the x range decides
    // to which side its marks point. The axes come first because grids and labels use the steps
    // they store.
    GraphDrawYAxis(spec.yStep, xAtMax);
    GraphDrawXAxis(spec.xStep, yAtMax);
  }
  const f32 yFactor = 10;
  // A plot 400 pixels wide or less gets half as many x labels, to keep them from overlapping.
  const f32 xFactor = c.plotArea.right - c.plotArea.left < 401 ? 20 : 10;
  if (!spec.draw) return;
  if (xGrid) {
    const i16 colour = gr_GetColor();
    gr_SetColor(gridColour);
    GraphXGrid(xFactor);
    gr_SetColor(colour);
  }
  if (yGrid) {
    const i16 colour = gr_GetColor();
    gr_SetColor(gridColour);
    GraphYGrid(yFactor);
    gr_SetColor(colour);
  }
  // A copy of the style in use, put back after the labels so that the caller's font is unchanged.
  const DisplayFontType previous = gr_TextStyle();
  gr_SetTextStyle(spec.font, -1, -1, -1, 65535);
  GraphYLabels(yFactor, xAtMax);
  GraphXLabels(xFactor, yAtMax);
  gr_SetTextStyle(&previous, -1, -1, -1, 65535);
}

void GraphPlotCurve(const f32* x, const f32* y, i32 n, i16 colour, i16 colour2, i32 width,
                    i16 split, i16 secondColour) {
  if (n < 1 || !x || !y) return;
  const i16 previous = gr_GetColor();
  gr_SetColor(colour);
  Transformed t = GraphTransformData(x, y, n);
  if (!t.ok) {
    // The failed transform switched nothing, so the colour is all there is to put back.
    gr_SetColor(previous);
    return;
  }
  gr_MoveTo(t.x[0], t.y[0]);
  gr_PlotPolyline(t.x.data(), t.y.data(), n, colour, colour2, width, split, secondColour);
  GraphRestore();
  gr_SetColor(previous);
}

void GraphPlotBars(const f32* x, const f32* y, i32 n, i16 width, i16 colour, i16 fillStyle) {
  if (n < 1 || !x || !y) return;
  gr_SetFillStyle(fillStyle, colour);
  Transformed t = GraphTransformData(x, y, n);
  if (!t.ok) return;
  const ChartContext& c = Cur();
  const bool logX = c.logX == 1, logY = c.logY == 1;
  const f32 ymin = g_savedData[1], ymax = g_savedData[3];
  // Bars stand on zero if the range includes it, otherwise on the limit nearest to it: the minimum
  // for 5 to 20, the maximum for -20 to -5.
  f32 base = ymin >= 0 ? ymin : (ymax >= 0 ? 0.0f : ymax);
  if (logY) base = f32(std::log10(base));
  const f32 xLo = logX ? f32(std::log10(g_savedData[0])) : g_savedData[0];
  const f32 xHi = logX ? f32(std::log10(g_savedData[2])) : g_savedData[2];
  f32 barWidth = width;
  if (logX) {
    // On a logarithmic x axis `width` is ignored and the bars share the decades with a tenth to
    // spare: 10 bars over 3 decades get 0.27 each. The whole-decade flavour truncates that to 0,
    // which selects the automatic width below.
    const f64 span = std::log10(f64(g_savedData[2])) - std::log10(f64(g_savedData[0]));
    barWidth = vorlan::flavour::kLogBarWidthsInWholeDecades ? f32(i32(span / (n * 1.1)))
                                                            : f32(span / (n * 1.1));
  }
  for (i32 i = 0; i < n; ++i) {
    f32 w = barWidth;
    // A width of zero means automatic: 1.2 times the distance to the previous point, or to the
    // next for the first bar. With descending x it is negative, which the min and max below allow
    // for.
    if (w == 0) {
      if (n > 1)
        w = 1.2f * (i == 0 ? t.x[1] - t.x[0] : t.x[i] - t.x[i - 1]);
      else  // A lone bar is a tenth of the plot wide.
        w = (c.data[2] - c.data[0]) / 10;
    }
    // A bar reaching past the plotted range is cut at its edge.
    const f32 left = std::max(std::min(t.x[i], t.x[i] + w), xLo);
    const f32 right = std::min(std::max(t.x[i], t.x[i] + w), xHi);
    // A bar wholly outside the range has no width left and is skipped.
    if (right > left) gr_BarWorld(left, base, t.y[i] - base, right - left, 0, 0);
  }
  // Has to come before GraphRestore, which takes away the window these points are measured in.
  if (vorlan::flavour::kRecordsLastCurveRect) RecordRect(t.x[0], t.y[0], t.x[n - 1], t.y[n - 1]);
  GraphRestore();
}

void GraphPlotMarkers(const f32* x, const f32* y, i32 n, i16 colour, i16 shape) {
  if (n < 1 || !x || !y) return;
  gr_SetColor(colour);
  Transformed t = GraphTransformData(x, y, n);
  if (!t.ok) return;
  const ChartContext& c = Cur();
  const f32 sx = 0.02f * (c.data[2] - c.data[0]) / 1.5f, sy = 0.02f * (c.data[3] - c.data[1]);
  // Relative steps for a square, a triangle and a diamond: the first leads from the data point to
  // a corner, the rest go round and close the outline.
  static constexpr f32 kPaths[3][2][5] = {
      {{-0.5f, 0, 1, 0, -1}, {-0.5f, 1, 0, -1, 0}},
      {{-0.5f, 0.5f, 0.5f, -1, 0}, {-0.5f, 1, -1, 0, 0}},
      {{0, -0.5f, 0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f, -0.5f, -0.5f}},
  };
  // An unknown shape becomes the square.
  const int s = shape >= 0 && shape <= 2 ? shape : 0;
  f32 px[5], py[5];
  for (int k = 0; k < 5; ++k) {
    px[k] = kPaths[s][0][k] * sx;
    py[k] = kPaths[s][1][k] * sy;
  }
  for (i32 i = 0; i < n; ++i) {
    gr_MoveTo(t.x[i], t.y[i]);
    gr_PolylineRel(px, py, 5);
  }
  GraphRestore();
}

void GraphText(f32 x, f32 y, const char* text, u16 justifyH, u16 justifyV, int font) {
  const DisplayFontType previous = gr_TextStyle();
  // Text is placed in thousandths of the whole graph area, independent of the data: (500, 15) is
  // the middle near the bottom. The graph's own window is put back at the end.
  GraphApplyArea();
  gr_SetWindow(0, 0, 1000, 1000);
  gr_SetTextJustify(justifyH, justifyV);
  gr_SetTextStyle(&DisplayFonts[font], -1, -1, -1, 65535);
  gr_MoveTo(x, y);
  gr_OutTextStr(text);
  gr_SetTextStyle(&previous, -1, -1, -1, 65535);
  SetGraphWindow(Cur());
  gr_SetTextJustify(0, 1);
}

void GraphTitleBottom(const char* text) { GraphText(500, 15, text, 1, 0, 2); }
void GraphTitleSide(const char* text) { GraphText(500, 980, text, 1, 2, 1); }

void GraphFormatTick(f64 value, f64 low, f64 high, f64 step, bool logarithmic, char* buffer,
                     int size) {
  if (!buffer || size < 1) return;
  i32 m, d;
  if (logarithmic) {
    m = d = IntLog10(value);
  } else {
    // `m` chooses the unit and comes from the larger end of the range, so all labels of a linear
    // axis share it. `d` is one decade below the step and sets the decimals. With a range of 0 to
    // 2000 and a step of 500, `m` is 3 and `d` is 1; in thousands `d` becomes -2, so 1500 reads
    // 1.50K.
    m = IntLog10(std::max(std::fabs(low), std::fabs(high)));
    d = IntLog10(step) - 1;
  }
  const char* unit = "";
  f64 shown = value;
  if (m >= 3 && m <= 5) {
    d -= 3, shown = value / 1e3, unit = "K";
  } else if (m >= 6 && m <= 8) {
    d -= 6, shown = value / 1e6, unit = "M";
  } else if (m >= 9 && m <= 11) {
    d -= 9, shown = value / 1e9, unit = "B";
  } else if (m < -4 || m > 11) {
    // Magnitudes outside -4 to 11 are written with an exponent and no unit: 0.00002 reads
    // 2.00e-05.
    std::snprintf(buffer, size_t(size), "%*.*e", 1, 2, value);
    return;
  }
  const int decimals = d >= 0 ? 0 : -d;
  std::snprintf(buffer, size_t(size), "%*.*f", 1, decimals, shown);
  strncat0(buffer, unit, size);
}

void GetFloatMinMax(const f32* values, i32 n, f32* min, f32* max) {
  // If there is no finite value, these starting values come back with the minimum above the
  // maximum, which a caller can test for.
  f32 lo = std::numeric_limits<f32>::max(), hi = -std::numeric_limits<f32>::max();
  for (i32 i = 0; values && i < n; ++i) {
    if (!std::isfinite(values[i])) continue;
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  if (min) *min = lo;
  if (max) *max = hi;
}

void SortXY(f32* key, f32* carried, i32 n, i16 ascending) {
  if (n < 2 || !key || !carried) return;
  // Insertion sort, quick on data already nearly in order. Only larger keys are shifted, so equal
  // keys keep their order, and each carried value moves with its key.
  for (i32 i = 1; i < n; ++i) {
    const f32 k = key[i], v = carried[i];
    i32 j = i - 1;
    for (; j >= 0 && key[j] > k; --j) {
      key[j + 1] = key[j];
      carried[j + 1] = carried[j];
    }
    key[j + 1] = k;
    carried[j + 1] = v;
  }
  // Descending order is the ascending one reversed, so equal keys then come out in the opposite of
  // their original order.
  if (!ascending) {
    std::reverse(key, key + n);
    std::reverse(carried, carried + n);
  }
}

void SortXYByX(f32* x, f32* y, i32 n, i16 ascending) { SortXY(x, y, n, ascending); }
// The arrays swap roles: `y` is the key and `x` is carried along.
void SortXYByY(f32* x, f32* y, i32 n, i16 ascending) { SortXY(y, x, n, ascending); }

void GraphReset() {
  // Margins, axis kinds and stored steps also return to their defaults, so GraphDefine has to be
  // called again before drawing.
  for (ChartContext& c : g_graphs) c = ChartContext{};
  g_current = 0;
  std::memset(g_savedWindow, 0, sizeof g_savedWindow);
  std::memset(g_savedData, 0, sizeof g_savedData);
}
