// The XY chart library: eleven numbered graphs, each a rectangle of the
// display with margins, a data range, linear or logarithmic axes with
// ticks, grid lines and formatted tick labels, and plots of X/Y data as
// curves, bars or markers, plus titles. Drawn through the graphics layer
// (display/graphics.h). Every drawing operation works on the current graph.
#pragma once
#include <cstddef>

#include "base/types.h"

struct DisplayFontType;

inline constexpr int kChartGraphs = 11;

#pragma pack(push, 1)
struct ChartArea {
  i16 left, bottom, right, top;  // pixels; bottom has the larger value
};

struct ChartContext {
  f32 window[4];  // x0, y0, x1, y1: the data range widened by the margins
  f32 data[4];    // xmin, ymin, xmax, ymax
  f32 marginLeft, marginBottom, marginRight, marginTop;  // fractions of the graph area
  ChartArea plotArea;
  ChartArea graphArea;
  u8 logX, logY;
  i16 xCount, yCount;    // linear: ticks over the range; logarithmic: decades
  f32 xOrigin, yOrigin;  // where the Y axis and the X axis stand
  f32 xLabelStep, yLabelStep;
  f32 xTickStep, yTickStep;  // logarithmic: the width of one decade
};
#pragma pack(pop)
static_assert(sizeof(ChartArea) == 8);
static_assert(sizeof(ChartContext) == 94);
static_assert(offsetof(ChartContext, data) == 16);
static_assert(offsetof(ChartContext, marginLeft) == 32);
static_assert(offsetof(ChartContext, marginBottom) == 36);
static_assert(offsetof(ChartContext, marginRight) == 40);
static_assert(offsetof(ChartContext, marginTop) == 44);
static_assert(offsetof(ChartContext, plotArea) == 48);
static_assert(offsetof(ChartContext, graphArea) == 56);
static_assert(offsetof(ChartContext, logX) == 64);
static_assert(offsetof(ChartContext, logY) == 65);
static_assert(offsetof(ChartContext, xCount) == 66);
static_assert(offsetof(ChartContext, yCount) == 68);
static_assert(offsetof(ChartContext, xOrigin) == 70);
static_assert(offsetof(ChartContext, yOrigin) == 74);
static_assert(offsetof(ChartContext, xLabelStep) == 78);
static_assert(offsetof(ChartContext, yLabelStep) == 82);
static_assert(offsetof(ChartContext, xTickStep) == 86);
static_assert(offsetof(ChartContext, yTickStep) == 90);

// The axes of GraphAxes, passed by value.
struct AxisSpec {
  f32 xMin, xMax, xStep;
  f32 yMin, yMax, yStep;
  const DisplayFontType* font;  // tick-label font
  u8 draw;                      // 0: lay the axes out without drawing
};

// The graph records and the current graph.
ChartContext& GraphRecord(i16 n);
ChartContext& GraphCurrent();
i16 GraphCurrentNumber();

void GraphDefine(i16 left, i16 top, i16 right, i16 bottom, i16 n);
void GraphSetViewport(i16 n, f32 left, f32 top, f32 right, f32 bottom);
void GraphSelect(i16 n);
void GraphApplyArea();
void GraphSetLogAxes(i16 logX, i16 logY);
void GraphFrame(i16 colour);
void GraphSetWorld(f32 x0, f32 y0, f32 x1, f32 y1);
void GraphSetRanges(f32 xmin, f32 ymin, f32 xmax, f32 ymax);
void GraphSetOrigin(f32 x, f32 y);
void GraphDrawXAxis(f32 tickStep, i16 reverse);
void GraphDrawYAxis(f32 tickStep, i16 reverse);
void GraphXLabels(f32 factor, i16 reverse);
void GraphYLabels(f32 factor, i16 reverse);
void GraphXGrid(f32 factor);
void GraphYGrid(f32 factor);
void GraphClearPlotArea();
void GraphNiceRange(f32* min, f32* max, f32* step);
void GraphAxes(i16 originAtMinimum, i16 xGrid, i16 yGrid, u16 gridColour, i16 autoScale,
               AxisSpec spec);

void GraphPlotCurve(const f32* x, const f32* y, i32 n, i16 colour, i16 colour2, i32 width,
                    i16 split, i16 secondColour);
void GraphPlotBars(const f32* x, const f32* y, i32 n, i16 width, i16 colour, i16 fillStyle);
// Shape 0 square, 1 triangle, 2 diamond; other values a square.
void GraphPlotMarkers(const f32* x, const f32* y, i32 n, i16 colour, i16 shape);

// A text at a point of a 0..1000 window over the graph area, with display
// font `font`.
void GraphText(f32 x, f32 y, const char* text, u16 justifyH, u16 justifyV, int font);
void GraphTitleBottom(const char* text);
void GraphTitleSide(const char* text);

// A tick label: "12.50K", "1M", "3.00e+12" and so on, within `size` bytes.
void GraphFormatTick(f64 value, f64 low, f64 high, f64 step, bool logarithmic, char* buffer,
                     int size);

// Extremes of the finite values; without one, min stays 3.4028235e38 and
// max -3.4028235e38.
void GetFloatMinMax(const f32* values, i32 n, f32* min, f32* max);
// Stable ascending insertion sort of `key`, `carried` moved alike; with
// ascending 0 both are then reversed.
void SortXY(f32* key, f32* carried, i32 n, i16 ascending);
void SortXYByX(f32* x, f32* y, i32 n, i16 ascending);
void SortXYByY(f32* x, f32* y, i32 n, i16 ascending);

// Back to the state at load: every record zero, graph 0 current.
void GraphReset();
