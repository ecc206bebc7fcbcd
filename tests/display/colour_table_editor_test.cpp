// The colour-table editor: control points by mouse, the curves joining them,
// the live palette, the end of an edit, the cursor information, and the
// natural spline under the curves.
#include "display/colour_table_editor.h"

#include <algorithm>

#include "base/flavour.h"
#include "display/lut_spline.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display_test_support.h"
#include "platform/keys.h"

namespace {

// The editor's text windows and end notices.
struct TextWindow {
  int opened = 0, closed = 0, ended = 0;
};
TextWindow& Text() {
  static TextWindow window;
  return window;
}

class ColourTableEditor : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    Text() = TextWindow{};
    ColourEditorHost editor{
        .OpenTextWindow = [](u16, u16, const char*) -> u32 {
          ++Text().opened;
          return 7;
        },
        .CloseTextWindow = [](u32) { ++Text().closed; },
        .EditEnded = [] { ++Text().ended; },
    };
    InstallColourEditorHost(&editor);
    ASSERT_EQ(Open(1, nullptr), 0);
    VFS_set_current_vfs(1);
    SetColourTable(6);
  }
  void TearDown() override {
    ResetColourTableEditor();
    InstallColourEditorHost(nullptr);
    vorlan::platform::ReleaseAllKeys();
    DisplayTest::TearDown();
  }

  // Opens an edit as the host's button does: the host starts the pick.
  static void StartEdit(i16 newTable) {
    ASSERT_EQ(DefineLUT(newTable), 0);
    ASSERT_TRUE(ColourTableEditActive());
  }

  // The text at a row and column of the editor's window (handle 7).
  static std::string Cell(int row, int column) { return Host().infoTexts[{7u, row, column}]; }

  static std::vector<u16> Palette(int entry) {
    return {Host().red[entry], Host().green[entry], Host().blue[entry]};
  }

  // The frame x of table index i and the y of intensity v in graph k, by
  // the editor's mapping of the mouse (the first found).
  static i16 XOfIndex(int i) {
    for (int x = 0; x < 420; ++x)
      if (std::clamp(int((x - 50.399998) / 348.6000008136034 * 260), 0, 255) == i) return i16(x);
    ADD_FAILURE() << "no x for index " << i;
    return 0;
  }
  static i16 YOf(int k, int v) {
    for (int y = 0; y < 160; ++y)
      if (std::clamp(int(260 - (y - 17.6) / 126.39999985694885 * 260), 0, 255) == v)
        return i16(160 * (k - 1) + y);
    ADD_FAILURE() << "no y for intensity " << v;
    return 0;
  }
};

TEST_F(ColourTableEditor, ANewTableGrowsARampFromItsFirstPoint) {
  StartEdit(1);
  EXPECT_EQ(Text().opened - Text().closed, 1);
  EXPECT_EQ(Cell(3, 2), "Right button                   Set colour table & exit");
  EXPECT_EQ(Palette(1), (std::vector<u16>{255, 0, 0})) << "the graph colours";
  EXPECT_EQ(Palette(100), (std::vector<u16>{0, 0, 0})) << "no curve yet";

  // The first click anywhere in the red graph is the point at index 0.
  EXPECT_EQ(DoDefineLUT(1, 300, YOf(1, 100)), 0);
  EXPECT_EQ(Palette(35), (std::vector<u16>{0, 0, 0})) << "one point is no curve";
  EXPECT_EQ(DoDefineLUT(1, XOfIndex(100), YOf(1, 201)), 0);
  EXPECT_EQ(Palette(35), (std::vector<u16>{100, 0, 0}));
  EXPECT_EQ(Palette(60), (std::vector<u16>{150, 0, 0})) << "half-way along the ramp";
  EXPECT_EQ(Palette(85), (std::vector<u16>{201, 0, 0}));
  EXPECT_EQ(Palette(86), (std::vector<u16>{0, 0, 0})) << "black beyond the last point";
  EXPECT_EQ(Palette(162), (std::vector<u16>{0, 0, 0}));

  // A third point makes a spline through all three.
  EXPECT_EQ(DoDefineLUT(1, XOfIndex(255), YOf(1, 0)), 0);
  EXPECT_EQ(Host().red[85], 201);
  EXPECT_EQ(Host().red[162], 0);
  EXPECT_GT(Host().red[70], 175) << "a curve, not a straight line";
  DoDefineLUT(0, 10, 10);
  EXPECT_EQ(Cell(7, 2), "Red finished");
}

TEST_F(ColourTableEditor, ClickingAnExistingPointKeepsItAndDeletesTheRest) {
  const u16 before = ColourTables[6].red[60];
  StartEdit(0);
  DoDefineLUT(1, XOfIndex(50), YOf(1, 0));
  EXPECT_EQ(Host().red[60], before) << "the point keeps its value";
  EXPECT_EQ(Host().red[59], ColourTables[6].red[59]);
  EXPECT_EQ(Host().red[61], 0) << "every point after it is gone";
  EXPECT_EQ(Host().green[61], ColourTables[6].green[61]) << "other channels stay";
}

TEST_F(ColourTableEditor, TheRightButtonNeedsACompleteChannel) {
  StartEdit(1);
  // Nothing complete: the edit goes on after the error.
  EXPECT_EQ(DoDefineLUT(4, 10, 10), 0);
  EXPECT_TRUE(ColourTableEditActive());
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().text.find("Must completely specify at least one look up table"),
            std::string::npos);

  // Green alone, made grey on Yes.
  DoDefineLUT(1, 10, YOf(2, 0));
  DoDefineLUT(1, XOfIndex(255), YOf(2, 255));
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdYes);
  EXPECT_EQ(DoDefineLUT(4, 10, 10), 1);
  EXPECT_FALSE(ColourTableEditActive());
  EXPECT_EQ(Boxes().back().text, "Generate white lut ?  ");
  for (int e : {35, 100, 162}) {
    EXPECT_EQ(ColourTables[6].red[e], ColourTables[6].green[e]) << e;
    EXPECT_EQ(ColourTables[6].blue[e], ColourTables[6].green[e]) << e;
  }
  EXPECT_EQ(ColourTables[6].green[162], 255);
  EXPECT_EQ(ColourTables[6].green[35], 0);
  EXPECT_EQ(Palette(162), (std::vector<u16>{255, 255, 255})) << "the stored table is shown";
  EXPECT_EQ(ColourTables[6].red[1], 0u) << "the reserved colours are back";
  EXPECT_EQ(Text().opened, Text().closed);
  EXPECT_EQ(Text().ended, vorlan::flavour::kTellsHostOfEndedColourEdit ? 1 : 0);
}

TEST_F(ColourTableEditor, EscapeEndsTheEditLikeTheRightButton) {
  StartEdit(0);  // every channel complete
  vorlan::platform::SetKeyDown(vorlan::platform::kKeyEscape, true);
  EXPECT_EQ(DoDefineLUT(0, 100, 100), 1);
  EXPECT_FALSE(ColourTableEditActive());
}

TEST_F(ColourTableEditor, CursorInformationUnderTheMouse) {
  StartEdit(1);
  // Before the first green point the index is held at 0.
  DoDefineLUT(0, 225, 240);
  EXPECT_EQ(Cell(6, 2), "LUT index   0   Intensity 131      ");
  DoDefineLUT(1, 20, 240);
  DoDefineLUT(0, 225, 240);
  EXPECT_EQ(Cell(6, 2), "LUT index 130   Intensity 131      ");
  DoDefineLUT(0, 450, 240);
  EXPECT_EQ(Cell(6, 0), std::string(65, ' ')) << "outside the graphs";
}

// The host's pointer reaches the editor through the pick callback: the
// editor asks for a direct-tracking pick over the whole frame, a held button
// places no second point, and the abort event ends a complete edit.
TEST_F(ColourTableEditor, ThePickCallbackDrivesTheEdit) {
  auto event = [](i16 x, i16 y, i16 buttons) {
    return SelectPointInVFS_Callback(kPickDefineLUT, x, y, buttons, 0);
  };
  StartEdit(1);
  EXPECT_EQ(Host().picks, (std::vector<std::string>{"0 0 511 511 17 2"}));
  EXPECT_EQ(event(300, YOf(1, 100), 1), 0);
  EXPECT_EQ(event(XOfIndex(100), YOf(1, 201), 1), 0) << "held: dropped";
  EXPECT_EQ(Palette(35), (std::vector<u16>{0, 0, 0}));
  EXPECT_EQ(event(XOfIndex(100), YOf(1, 201), 0), 0);
  EXPECT_EQ(event(XOfIndex(100), YOf(1, 201), 1), 0);
  EXPECT_EQ(Palette(35), (std::vector<u16>{100, 0, 0}));
  EXPECT_EQ(Palette(85), (std::vector<u16>{201, 0, 0}));
  event(XOfIndex(255), YOf(1, 0), 0);
  event(XOfIndex(255), YOf(1, 0), 1);
  event(XOfIndex(255), YOf(1, 0), 0);
  vorlan::platform::DefaultUi().QueueAnswer(vorlan::platform::kIdNo);
  EXPECT_EQ(event(10, 10, 4), 1);
  EXPECT_FALSE(ColourTableEditActive());
  EXPECT_EQ(ColourTables[6].red[85], 201);
}

// A pick the host cannot start ends the edit with the palette as it was.
TEST_F(ColourTableEditor, APickTheHostRefusesAbandonsTheEdit) {
  const std::vector<u16> before = Palette(100);
  Host().pickAnswer = 1;
  EXPECT_EQ(DefineLUT(1), 1);
  EXPECT_FALSE(ColourTableEditActive());
  EXPECT_EQ(Palette(100), before);
  EXPECT_EQ(Text().opened, Text().closed);
}

TEST(LutSpline, KnownCurvesAndTheRefusedOnes) {
  // Points on a line: the natural spline is that line.
  const f32 x[] = {0, 10, 30, 60}, line[] = {5, 25, 65, 125};
  f32 y2[4], work[4];
  ASSERT_TRUE(SplineSecondDerivatives(x, line, 4, y2, work));
  for (f32 v : y2) EXPECT_NEAR(v, 0.0f, 1e-6f);
  EXPECT_NEAR(SplineEvaluate(x, line, y2, 4, 45), 95.0f, 1e-4f);
  EXPECT_EQ(SplineEvaluate(x, line, y2, 4, -3), 5.0f) << "before the first point";
  EXPECT_EQ(SplineEvaluate(x, line, y2, 4, 70), 125.0f) << "beyond the last point";

  // Three points of a tent: y2 = -0.3 in the middle (h = 10, slopes +-1).
  const f32 tx[] = {0, 10, 20}, ty[] = {0, 10, 0};
  ASSERT_TRUE(SplineSecondDerivatives(tx, ty, 3, y2, work));
  EXPECT_FLOAT_EQ(y2[1], -0.3f);
  EXPECT_FLOAT_EQ(SplineEvaluate(tx, ty, y2, 3, 5), 6.875f);

  // One point, or two at the same place, would divide by zero.
  y2[0] = 42;
  EXPECT_FALSE(SplineSecondDerivatives(x, line, 1, y2, work));
  EXPECT_EQ(y2[0], 42.0f);
  const f32 twice[] = {0, 10, 10};
  EXPECT_FALSE(SplineSecondDerivatives(twice, ty, 3, y2, work));
}

}  // namespace
