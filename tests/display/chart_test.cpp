/*
 * Drives the chart library through ranges, tick labels, axes, bars, curves and array helpers, and
 * compares the results with known values. A drawing test first defines a numbered graph by its
 * pixel rectangle, may set margins, then gives ranges or axes, and plots last, since pixel
 * positions follow from the rectangle and the ranges. Results are read from two places: the
 * graph's record for areas, ranges and origins, and the frame's display list for the lines, texts
 * and rectangles drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/flavour.h"
#include "chart_test_support.h"

namespace {

using Charts = ChartFixture;

// In these cases the top ends one unit above its rounded value, 100 at 110 and 7 at 8; a bottom of
// -3 drops to -4 while 0 stays. The step is a fifth of the unit, as in 10 / 5 = 2.
TEST_F(Charts, NiceRangesWidenToWholeUnits) {
  struct Case {
    f32 min, max, niceMin, niceMax, step;
  };
  const Case cases[] = {
      {0.13f, 0.87f, 0.09f, 1.0f, 0.02f},
      {0.0f, 100.0f, 0.0f, 110.0f, 2.0f},
      {-3.0f, 7.0f, -4.0f, 8.0f, 0.2f},
  };
  for (const Case& c : cases) {
    // The call overwrites its arguments, so it works on copies and the messages can still show the
    // input.
    f32 min = c.min, max = c.max, step = 0;
    GraphNiceRange(&min, &max, &step);
    EXPECT_FLOAT_EQ(min, c.niceMin) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(max, c.niceMax) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(step, c.step) << c.min << ".." << c.max;
  }
  // A range of width 0 stays finite.
  f32 min = 5, max = 5, step = 0;
  GraphNiceRange(&min, &max, &step);
  EXPECT_TRUE(std::isfinite(min) && std::isfinite(max) && step > 0);
}

// Decimals follow the step measured in the letter's unit: 500 is 0.5K and gives two, 1e6 is 1M and
// gives one, 1e7 is 10M and gives none.
TEST_F(Charts, TickLabelsTakeUnitLetters) {
  struct Case {
    f64 value, low, high, step;
    bool log;
    const char* text;
  };
  const Case cases[] = {
      {12500, 0, 20000, 500, false, "12.50K"}, {0.25, 0, 1, 0.05, false, "0.250"},
      {3e6, 0, 5e6, 1e6, false, "3.0M"},       {3e6, 0, 5e6, 1e7, false, "3M"},
      {2e9, 0, 4e9, 1e9, false, "2.0B"},       {5e11, 0, 1e12, 1e11, false, "5.00e+11"},
      {1000.0001, 0, 0, 0, true, "1K"},        {0.01, 0, 0, 0, true, "0.01"},
  };
  for (const Case& c : cases) {
    char text[32];
    GraphFormatTick(c.value, c.low, c.high, c.step, c.log, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

// Margins are shares of the 200 x 200 rectangle: left 100 + 0.1 x 200 = 120, bottom 250 - 0.15 x
// 200 = 220. The plot is 170 x 130 pixels, so a world of 17 x 13 has 10 pixels to a unit, and the
// 20-pixel left margin puts the window's edge at -2.
TEST_F(Charts, AreasFollowTheMargins) {
  GraphDefine(100, 50, 300, 250, 3);
  GraphSetViewport(3, 0.1f, 0.2f, 0.05f, 0.15f);
  const ChartContext& c = GraphRecord(3);
  EXPECT_EQ(GraphCurrentNumber(), 3);
  EXPECT_EQ(c.plotArea.left, 120);
  EXPECT_EQ(c.plotArea.top, 90);
  EXPECT_EQ(c.plotArea.right, 290);
  EXPECT_EQ(c.plotArea.bottom, 220);
  GraphSetWorld(0, 0, 17, 13);
  EXPECT_FLOAT_EQ(c.window[0], -2.0f);
  EXPECT_FLOAT_EQ(c.window[2], 18.0f);
  EXPECT_FLOAT_EQ(c.window[1], -13 * 0.15f / 0.65f);
  EXPECT_FLOAT_EQ(c.data[2], 17.0f);
}

// The range 0.5 .. 500 becomes 1 .. 1000: three decades, four labels.
TEST_F(Charts, LogarithmicAxisCountsDecades) {
  GraphDefine(0, 0, 511, 511, 1);
  GraphSetViewport(1, 0.1f, 0.1f, 0.1f, 0.1f);
  GraphSetLogAxes(1, 0);
  GraphAxes(1, 0, 0, 30, 0, AxisSpec{0.5f, 500, 1, 0, 10, 1, &DisplayFonts[3], 1});
  const ChartContext& c = GraphCurrent();
  EXPECT_FLOAT_EQ(c.data[0], 1.0f);
  EXPECT_NEAR(c.data[2], 1000.0f, 0.001f);
  EXPECT_EQ(c.xCount, 3);
  const auto texts = Texts();
  ASSERT_GE(texts.size(), 4u);
  // The X labels are drawn after the Y labels, so they are the last four texts.
  const std::vector<std::string> x(texts.end() - 4, texts.end());
  EXPECT_EQ(x, (std::vector<std::string>{"1", "10", "100", "1K"}));
  // The Y axis line, its ticks at 1 .. 9 and 10 label ticks, then the X
  // axis: 30 decade ticks and an axis line after each decade.
  const auto lines = ItemsOf(kItemLine);
  int vertical = 0;
  for (const DrawItem* line : lines)
    if (line->x0 == line->x1 && line->y0 != line->y1) ++vertical;
  EXPECT_GE(vertical, 30);
}

TEST_F(Charts, EmptyRangeGetsATenthOnBothSides) {
  GraphDefine(0, 0, 511, 511, 1);
  GraphAxes(1, 0, 0, 30, 0, AxisSpec{0, 10, 1, 5, 5, 1, &DisplayFonts[3], 0});
  const ChartContext& c = GraphCurrent();
  EXPECT_FLOAT_EQ(c.data[1], 4.5f);
  EXPECT_FLOAT_EQ(c.data[3], 5.5f);
  // A tenth of 0 would leave the range empty, so here it becomes 0 .. 1.
  GraphAxes(1, 0, 0, 30, 0, AxisSpec{0, 10, 1, 0, 0, 1, &DisplayFonts[3], 1});
  EXPECT_FLOAT_EQ(c.data[1], 0.0f);
  EXPECT_FLOAT_EQ(c.data[3], 1.0f);
  EXPECT_FLOAT_EQ(c.yTickStep, 0.2f);
}

// With a first argument of 0 an axis stands at 0 if the range holds it, otherwise at the end
// nearer to 0, as 2 for 2 .. 3 and -1 for -5 .. -1. With 1 both stand at the lower ends.
TEST_F(Charts, AxesStandAtZeroOrAtTheEnds) {
  struct Case {
    f32 xmin, xmax, ymin, ymax, xOrigin, yOrigin;
  };
  const Case cases[] = {
      {-2, 3, 1, 5, 0, 1},
      {2, 3, -5, -1, 2, -1},
      {-4, -1, -1, 1, -1, 0},
  };
  GraphDefine(0, 0, 511, 511, 1);
  for (const Case& k : cases) {
    GraphAxes(0, 0, 0, 30, 0, AxisSpec{k.xmin, k.xmax, 1, k.ymin, k.ymax, 1, &DisplayFonts[3], 0});
    EXPECT_FLOAT_EQ(GraphCurrent().xOrigin, k.xOrigin);
    EXPECT_FLOAT_EQ(GraphCurrent().yOrigin, k.yOrigin);
  }
  GraphAxes(1, 0, 0, 30, 0, AxisSpec{-4, -1, 1, -1, 1, 1, &DisplayFonts[3], 0});
  EXPECT_FLOAT_EQ(GraphCurrent().xOrigin, -4);
  EXPECT_FLOAT_EQ(GraphCurrent().yOrigin, -1);
}

// The letter is chosen for the whole axis and not per label, which is why 0 reads 0.0K.
TEST_F(Charts, LinearLabelsCarryTheRightValues) {
  GraphDefine(0, 0, 511, 511, 1);
  GraphSetViewport(1, 0.1f, 0.1f, 0.1f, 0.1f);
  GraphAxes(1, 1, 1, 30, 0, AxisSpec{0, 20000, 500, -1, 1, 0.02f, &DisplayFonts[3], 1});
  // Y: label step 10 x 0.02 from the origin -1; X: 10 x 500 from 0 (the
  // plot area is wider than 400 pixels). Decimals follow the label step.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"-1.00", "-0.80", "-0.60", "-0.40", "-0.20", "0.00",
                                               "0.20", "0.40", "0.60", "0.80", "1.00", "0.0K",
                                               "5.0K", "10.0K", "15.0K", "20.0K"}));
}

TEST_F(Charts, BarsOfWidthZeroMeasureTheirNeighbours) {
  GraphDefine(0, 0, 500, 500, 2);
  GraphSetRanges(0, 0, 10, 10);
  const f32 x[3] = {1, 2, 4}, y[3] = {5, 5, 5};
  GraphPlotBars(x, y, 3, 0, 40, 1);
  const auto bars = ItemsOf(kItemFilledRect);
  ASSERT_EQ(bars.size(), 3u);
  // A width is 1.2 times the gap to a neighbour, 1 for the first two bars and 2 for the last. A
  // bar starts at its x and is not centred on it.
  const f64 widths[3] = {60, 60, 120};  // 1.2, 1.2, 2.4 at 50 pixels a unit
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bars[i]->x0, 50 * x[i]) << i;
    EXPECT_EQ(bars[i]->x1 - bars[i]->x0, widths[i]) << i;
    EXPECT_EQ(bars[i]->y0, 250);
    EXPECT_EQ(bars[i]->y1, 500);
  }
  if constexpr (vorlan::flavour::kRecordsLastCurveRect) {
    const GrRect r = gr_LastCurveRect();
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right, 200);
  }
  // The graph's window and viewport are back.
  EXPECT_FLOAT_EQ(GraphCurrent().data[2], 10.0f);
  i16 vx = -1, vy = -1;
  gr_GetViewportOrigin(&vx, &vy);
  EXPECT_EQ(vx, 0);
}

// The bar would run from 9.5 to 10.5, which is pixel 525, and is cut at 500.
TEST_F(Charts, BarsPastTheRangeAreCutAtItsEdge) {
  GraphDefine(0, 0, 500, 500, 2);
  GraphSetRanges(0, 0, 10, 10);
  const f32 x[1] = {9.5f}, y[1] = {5};
  GraphPlotBars(x, y, 1, 0, 40, 1);  // a lone bar is a tenth of the range wide
  const auto bars = ItemsOf(kItemFilledRect);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->x0, 475);
  EXPECT_EQ(bars[0]->x1, 500);
}

// Points are moved to the plot's edge before the line is drawn: (-5, 5) to x 0, (5, 20) to y 10.
// Clipping the segment itself would leave nothing, as it is already at y 12.5 where x reaches 0.
TEST_F(Charts, CurvesAndMarkersStayInsideThePlot) {
  GraphDefine(0, 0, 500, 500, 2);
  GraphSetRanges(0, 0, 10, 10);
  const f32 x[3] = {-5, 5, 50}, y[3] = {5, 20, 5};
  GraphPlotCurve(x, y, 3, 26, 27, 0, 0, 0);
  auto lines = ItemsOf(kItemLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->x0, 0);
  EXPECT_EQ(lines[0]->y1, 0);
  EXPECT_EQ(lines[1]->x1, 500);
  GraphPlotMarkers(x + 1, y, 1, 26, 0);
  // One marker adds four lines to the two of the curve.
  EXPECT_EQ(ItemsOf(kItemLine).size(), 6u);
}

TEST_F(Charts, MinMaxSkipsInvalidValues) {
  const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::nanf("");
  const f32 values[5] = {3, -inf, nan, -2, inf};
  f32 lo = 0, hi = 0;
  GetFloatMinMax(values, 5, &lo, &hi);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 3);
  const f32 none[2] = {nan, inf};
  GetFloatMinMax(none, 2, &lo, &hi);
  // Without a valid value the largest float and its negative come back, so lo above hi is the sign
  // of an empty result.
  EXPECT_EQ(lo, 3.4028235e38f);
  EXPECT_EQ(hi, -3.4028235e38f);
}

TEST_F(Charts, SortKeepsPairsAndOrder) {
  f32 x[5] = {3, 1, 2, 1, 5}, y[5] = {30, 10, 20, 11, 50};
  SortXYByX(x, y, 5, 1);
  EXPECT_EQ(std::vector<f32>(x, x + 5), (std::vector<f32>{1, 1, 2, 3, 5}));
  EXPECT_EQ(std::vector<f32>(y, y + 5), (std::vector<f32>{10, 11, 20, 30, 50}));
  // Descending order mirrors the ascending result, equal keys included: 10, 11 becomes 11, 10.
  SortXYByX(x, y, 5, 0);
  EXPECT_EQ(std::vector<f32>(x, x + 5), (std::vector<f32>{5, 3, 2, 1, 1}));
  EXPECT_EQ(std::vector<f32>(y, y + 5), (std::vector<f32>{50, 30, 20, 11, 10}));
  SortXYByY(x, y, 5, 1);
  EXPECT_EQ(std::vector<f32>(x, x + 5), (std::vector<f32>{1, 1, 2, 3, 5}));
}

}  // namespace
