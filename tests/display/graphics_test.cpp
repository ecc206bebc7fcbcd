/*
 * Exercises the gr_ drawing layer by setting a window, colour or text style, drawing, and reading
 * back converted points, display-list items or logged host calls. Callers count y upward from the
 * bottom while stored items count it downward, so expected heights appear as 511 - y. The settings
 * stay in force between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/flavour.h"
#include "chart_test_support.h"

namespace {

using Graphics = ChartFixture;

TEST_F(Graphics, WorldPointsMapOntoTheUpwardScreen) {
  gr_SetWindow(0, 0, 1, 1);
  gr_MoveTo(0.5f, 0.5f);
  f64 x = 0, y = 0;
  GetCurrentPoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 255.5);
  EXPECT_DOUBLE_EQ(y, 255.5);
  gr_MoveTo(0.25f, 0.0f);
  GetCurrentPoint(&x, &y);
  EXPECT_DOUBLE_EQ(x, 127.75);
  EXPECT_DOUBLE_EQ(y, 511.0);

  // In a window one unit wide 1e6 would map to 511e6, so positions are held to 0..1000 and
  // distances to -1000..1000.
  EXPECT_EQ(gr_WorldToScreenX(1e6f), 1000.0f);
  EXPECT_EQ(gr_WorldToScreenX(-1e6f), 0.0f);
  EXPECT_EQ(gr_WorldDeltaY(-1e6f), -1000.0f);
  // A NaN from a file's values lands at the screen's edge, never in a cast.
  EXPECT_EQ(gr_WorldToScreenX(std::nanf("")), 0.0f);
  EXPECT_EQ(gr_WorldDeltaX(std::nanf("")), -1000.0f);

  gr_SetWindow(5, 0, 5, 2);  // no X extent: one screen unit per world unit
  EXPECT_EQ(gr_WorldToScreenX(7), 2.0f);
  EXPECT_EQ(gr_WorldToScreenY(1), 255.5f);
  EXPECT_FLOAT_EQ(ScreenToWorldY(511 - 255.5f), 1.0f);
}

TEST_F(Graphics, SwitchesColoursAndLimits) {
  gr_SetColor(300);
  EXPECT_EQ(gr_GetColor(), 255);
  gr_SetColor(23);
  EXPECT_EQ(gr_GetColor(), 23);
  i16 x = 0, y = 0;
  gr_GetMaxXY(&x, &y);
  EXPECT_EQ(x, 511);
  EXPECT_EQ(y, 511);
  // Switching graphics off changes the reported limits, resets the colour to 0 and makes a drawn
  // bar leave no item.
  gr_GraphicsOff();
  gr_GetMaxXY(&x, &y);
  EXPECT_EQ(x, 10365);
  EXPECT_EQ(y, 7962);
  EXPECT_EQ(gr_GetColor(), 0);
  gr_Bar(10, 10, 100, 100);
  EXPECT_TRUE(Items().empty());
  gr_GraphicsOn();

  // Both ties land on the even neighbour, 2.5 on 2 and -1.5 on -2, while 2.51 is past the tie and
  // goes up.
  EXPECT_EQ(gr_NearestInt(2.5), 2);
  EXPECT_EQ(gr_NearestInt(2.51), 3);
  EXPECT_EQ(gr_NearestInt(-1.5), -2);
  EXPECT_TRUE(gr_BitSet(0x80, 0));
  EXPECT_FALSE(gr_BitSet(0x80, 1));
}

TEST_F(Graphics, BarsFlipAndSkipEmptyOnes) {
  gr_SetColor(40);
  gr_Bar(10, 20, 30, 20);  // no height
  EXPECT_TRUE(ItemsOf(kItemFilledRect).empty());
  gr_Bar(10, 20, 30, 60);
  const auto bars = ItemsOf(kItemFilledRect);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->x0, 10);
  // The corners keep the order they were given in: y0 is 491 and y1 is 451, so y1 is the upper
  // edge.
  EXPECT_EQ(bars[0]->y0, 511 - 20);
  EXPECT_EQ(bars[0]->x1, 30);
  EXPECT_EQ(bars[0]->y1, 511 - 60);
  EXPECT_EQ(bars[0]->colour, ColourTableRgb(40));
}

TEST_F(Graphics, SplitPolylineDrawsTwoCurves) {
  gr_SetWindow(0, 0, 10, 10);
  f32 x[10], y[10];
  // x runs 0..4 twice, so the ten points form two curves of five: 4 + 4 = 8 segments, where one
  // curve would give 9.
  for (int i = 0; i < 10; ++i) x[i] = f32(i % 5), y[i] = f32(i);
  gr_PlotPolyline(x, y, 10, 26, 27, 1, 1, 0);
  const auto lines = ItemsOf(kItemLine);
  ASSERT_EQ(lines.size(), 8u);
  for (const DrawItem* line : lines) {
    // No segment joins point 4 (x 4) to point 5 (x 0).
    EXPECT_FALSE(line->x0 == gr_WorldToScreenX(4) && line->x1 == gr_WorldToScreenX(0));
  }
}

TEST_F(Graphics, SecondColourTakesTheForwardSegments) {
  gr_SetWindow(0, 0, 10, 10);
  // The segments run right (1 to 2), left (2 to 1) and right (1 to 3), so colour 27 goes to the
  // first and third.
  const f32 x[4] = {1, 2, 1, 3}, y[4] = {1, 2, 3, 4};
  gr_PlotPolyline(x, y, 4, 26, 27, 1, 0, 1);
  auto lines = ItemsOf(kItemLine);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->colour, ColourTableRgb(27));
  EXPECT_EQ(lines[1]->colour, ColourTableRgb(26));
  EXPECT_EQ(lines[2]->colour, ColourTableRgb(27));
  // The rectangle spans point 0 and point n / 2 - 1.
  if constexpr (vorlan::flavour::kRecordsLastCurveRect) {
    // One world unit is 51.1 screen units. For n = 4 the corners are points 0 and 1, cut to 51 and
    // 102.
    const GrRect r = gr_LastCurveRect();
    EXPECT_EQ(r.left, i32(gr_WorldToScreenX(1)));
    EXPECT_EQ(r.right, i32(gr_WorldToScreenX(2)));
    EXPECT_LE(r.top, r.bottom);
  }

  gr_SetSingleColour(1);
  gr_PlotPolyline(x, y, 4, 26, 27, 1, 0, 1);
  // The list still holds the first three segments, so the new ones are 3 to 5 and index 4 is the
  // leftward one. With the single-colour setting the three take 26.
  lines = ItemsOf(kItemLine);
  ASSERT_EQ(lines.size(), 6u);
  for (int i = 3; i < 6; ++i)
    EXPECT_EQ(lines[i]->colour, !vorlan::flavour::kHasSingleColourSetting && i != 4
                                    ? ColourTableRgb(27)
                                    : ColourTableRgb(26));
}

TEST_F(Graphics, TextsTakeJustificationStyleAndColours) {
  gr_SetColor(24);
  SetPenColour(0);
  gr_SetTextJustify(2, 0);
  gr_SetTextStyle(&DisplayFonts[3], 0, 1, 1, 2);
  gr_OutTextXY(100, 50, "Bias");
  auto texts = ItemsOf(kItemText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "Bias");
  EXPECT_EQ(texts[0]->x0, 100);
  EXPECT_EQ(texts[0]->y0, 511 - 50);
  EXPECT_EQ(texts[0]->hAlign, 2);
  EXPECT_EQ(texts[0]->vAlign, 0);
  EXPECT_EQ(texts[0]->bkMode, 2);
  EXPECT_EQ(texts[0]->colour, ColourTableRgb(24));
  EXPECT_EQ(texts[0]->font.logFont.lfHeight, DisplayFonts[3].logFont.lfHeight);

  // A label forces the given colour for one call only.
  gr_TextStyle().useGivenColour = 0;
  gr_MoveToScreen(10.7f, 20);
  gr_DrawLabel("x", 5, 0);
  texts = ItemsOf(kItemText);
  ASSERT_EQ(texts.size(), 2u);
  // The label starts at the current point, whose 10.7 is cut to 10, not rounded to 11.
  EXPECT_EQ(texts[1]->x0, 10);
  EXPECT_EQ(texts[1]->font.useGivenColour, 1u);
  EXPECT_EQ(texts[1]->colour, ColourTableRgb(5));
  EXPECT_EQ(gr_TextStyle().useGivenColour, 0u);

  // Keep-values leave the stored style alone; a null font takes font 0.
  gr_SetTextStyle(nullptr, -1, -1, -1, 65535);
  EXPECT_EQ(gr_TextStyle().logFont.lfHeight, DisplayFonts[0].logFont.lfHeight);
  gr_OutTextStr("y");
  EXPECT_EQ(ItemsOf(kItemText).back()->bkMode, 2);
}

TEST_F(Graphics, GlyphNeedsRoomInTheViewport) {
  // One byte a row, top row first, highest bit leftmost. The given y is the bottom row, so the two
  // set bits land at (10, 20 - 7) and (10 + 7, 20).
  const u8 rows[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
  gr_DrawGlyph(rows, 10, 20, 1, 7, 0);
  std::vector<std::string> pixels;
  for (const std::string& call : Host().calls)
    if (call.rfind("pixel", 0) == 0) pixels.push_back(call);
  EXPECT_EQ(pixels, (std::vector<std::string>{"pixel 7 0 10 13", "pixel 7 0 17 20"}));
  Host().calls.clear();
  // 508 + 7 = 515 is past 511, so the whole glyph is left out and the eight calls counted below
  // come from the second one.
  gr_DrawGlyph(rows, 508, 20, 1, 7, 0);  // its right edge is outside
  gr_DrawGlyph(rows, 10, 20, 0, 7, 3);
  ASSERT_EQ(Host().calls.size(), 8u);
  EXPECT_EQ(Host().calls[0], "line 8 10 13");
}

}  // namespace
