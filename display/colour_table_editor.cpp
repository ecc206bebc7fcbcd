/*
 * Edits a colour table through mouse events. DefineLUT makes the first DoDefineLUT call itself,
 * which allocates the EditState and draws the graphs, and then starts the pick that delivers the
 * later events. A click changes control points, ComputeChannelCurve turns them into a work curve,
 * and SetLUT packs the three curves into the table and sends it to the palette. The right button
 * goes through CheckLUTComplete to EndEdit, which stores the result, while AbandonEdit puts the
 * backup back. All of them share g_editor, whose state exists only from set-up until FreeEdit.
 */
#include "display/colour_table_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/host_services.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/physical_values.h"
#include "display/board.h"
#include "display/chart.h"
#include "display/colour_tables.h"
#include "display/display_list.h"
#include "display/display_settings.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/lut_spline.h"
#include "display/mode_texts.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/primitives.h"

namespace {

// Lies outside the component range 0 to 255, so it cannot be mistaken for a real intensity of 0.
constexpr u16 kNoPoint = 0xFFFF;
constexpr int kFirstLevel = 35;  // the 128 display levels
constexpr int kLastLevel = 162;
constexpr int kLevels = kLastLevel - kFirstLevel + 1;
constexpr int kMarkerEntry = 33;   // the selected colour
constexpr int kOverlayEntry = 34;  // the host's overlay colour
constexpr int kFrameColour = 4;    // white in the table under construction
constexpr i16 kPickDirect = 2;     // host code of a direct-tracking pick
constexpr u16 kTextRows = 9, kTextColumns = 65;
constexpr const char* kChannelNames[3] = {"Red", "Green", "Blue"};

using Plane = u16[256];

// The work memory of one edit.
struct EditState {
  // Points and curves are indexed by palette entry, not by level, so the first level sits at index
  // 35.
  Plane control[3];  // control points, kNoPoint where none
  Plane work[3];     // interpolated curves, kNoPoint where undefined
  Plane table[3];    // the table under construction
  Plane backup[3];   // the output table as it was when the edit started
  // The colour of entry 33, refreshed by SetLUT(true) and written into the finished table by
  // EndEdit.
  u16 selected[3] = {255, 255, 255};
  // One slot per level is enough, because a channel has at most one control point on each of the
  // 128 levels.
  f32 splineX[kLevels], splineY[kLevels], splineY2[kLevels], splineWork[kLevels];
  f32 gridX[kLevels], values[kLevels];
  u32 textWindow = 0;
};

struct Editor {
  bool active = false;       // the colour bar is drawn only while set
  bool initialised = false;  // the first event has set the edit up
  i16 newTable = 0;
  std::unique_ptr<EditState> state;
};
Editor g_editor;
ColourEditorHost g_host{};

// Dereferences without a check, so call it only while g_editor.state is set.
EditState& S() { return *g_editor.state; }

// Reports a table other than 6 or 7; the callers here ignore the result and carry on.
bool UserTableCurrent(const char* what) {
  if (ColourTableNo == 6 || ColourTableNo == 7) return true;
  ReportError(kInternalError, "%s ColourTableNo=%d", what, ColourTableNo);
  return false;
}

i16 CurrentTable() { return static_cast<i16>(ColourTableNo & (kColourTables - 1)); }

// A work value as a colour component: undefined and negative values are 0.
u16 Component(u16 v) { return static_cast<i16>(v) < 0 ? 0 : v; }

// Replaces the planes of the current colour table for the drawing and puts
// them back; without memory the drawing uses the table unchanged.
class ColourTableCopy {
 public:
  // Copies can nest: InitialiseLUTGraphics holds one while ComputeChannelCurve makes another. The
  // inner one saves and restores the outer one's planes, and the outer one then brings back the
  // real table, so the current table must not change in between.
  explicit ColourTableCopy(const Plane* replacement) {
    saved_.reset(new (std::nothrow) ColourTableType(ColourTables[CurrentTable()]));
    // A null saved_ also tells the destructor that nothing was replaced.
    if (!saved_) return;
    ColourTableType& t = ColourTables[CurrentTable()];
    std::copy(replacement[0], replacement[0] + 256, t.red);
    std::copy(replacement[1], replacement[1] + 256, t.green);
    std::copy(replacement[2], replacement[2] + 256, t.blue);
  }
  ~ColourTableCopy() {
    if (saved_) ColourTables[CurrentTable()] = *saved_;
  }
  ColourTableCopy(const ColourTableCopy&) = delete;
  ColourTableCopy& operator=(const ColourTableCopy&) = delete;

 private:
  std::unique_ptr<ColourTableType> saved_;
};

// Updates the screen only once no frame drawing is open, so a DrawColourBar inside a larger
// drawing leaves the update to the outermost caller.
void RefreshIfDone(int left, int top, int right, int bottom) {
  if (FrameDrawingCount.Value() == 0) HostUpdateRect(left, top, right, bottom);
}

// The table under construction from the work curves (SetLUT); the palette
// shows it.
void SetLUT(bool takeSelected) {
  UserTableCurrent("SetLUT");
  EditState& s = S();
  Plane* t = s.table;
  // Entries not set below stay black while the edit runs; EndEdit builds the full table
  // separately.
  for (int c = 0; c < 3; ++c) std::fill(t[c], t[c] + 256, u16{0});
  // The graph colours.
  t[0][1] = 255;
  // Entries 1, 2 and 3 are red, green and blue, matching graph numbers 1 to 3, so a channel's
  // number doubles as the colour of its curve.
  t[1][2] = 255;
  t[2][3] = 255;
  t[0][4] = t[1][4] = t[2][4] = 255;
  const i16 table = CurrentTable();
  // Entries 33 and 34 are carried over from the output table, since the clearing above would
  // otherwise lose them when the table is sent back.
  GetOutputLUTEntry(table, kMarkerEntry, &t[0][kMarkerEntry], &t[1][kMarkerEntry],
                    &t[2][kMarkerEntry]);
  if (takeSelected)
    for (int c = 0; c < 3; ++c) s.selected[c] = t[c][kMarkerEntry];
  GetOutputLUTEntry(table, kOverlayEntry, &t[0][kOverlayEntry], &t[1][kOverlayEntry],
                    &t[2][kOverlayEntry]);
  // Levels beyond a channel's last control point hold kNoPoint, which Component turns into 0, so
  // the unfinished part of a curve shows as black in that channel.
  for (int c = 0; c < 3; ++c)
    for (int e = kFirstLevel; e <= kLastLevel; ++e) t[c][e] = Component(s.work[c][e]);
  SetOutputLUT(table, t[0], t[1], t[2]);
  if (GetTrueColourFlag()) DrawColourBar();
}

void DefineGraph(int k) {
  const i16 top = static_cast<i16>(kLutGraphHeight * (k - 1));
  // Stacks the graphs 160 pixels high: graph 1 covers rows 0 to 159, graph 3 rows 320 to 479.
  GraphDefine(0, top, kLutGraphRight, static_cast<i16>(kLutGraphHeight * k - 1),
              static_cast<i16>(k));
  // ShowLUTCursorInfo inverts these margins with fixed numbers: 0.12 * 420 = 50.4 is its left
  // edge, and 0.11 * 160 = 17.6 its top edge. Change both together, along with the axis range of
  // 260.
  GraphSetViewport(static_cast<i16>(k), 0.12f, 0.11f, 0.05f, 0.1f);
  GraphSelect(static_cast<i16>(k));
  gr_SetColor(kFrameColour);
  GraphAxes(1, 0, 0, kFrameColour, 0, AxisSpec{0, 260, 5, 0, 260, 10, nullptr, 1});
}

// The curve of channel k (1 to 3) from its control points, plotted in its
// graph.
void ComputeChannelCurve(int k) {
  EditState& s = S();
  const int c = k - 1;
  ColourTableCopy copy(s.table);
  GraphSelect(static_cast<i16>(k));
  GraphClearPlotArea();
  // Wiping the curve first means that every early return below leaves the channel undefined rather
  // than showing its old curve.
  std::fill(s.work[c], s.work[c] + 256, kNoPoint);
  int n = 0;
  for (int e = kFirstLevel; e <= kLastLevel; ++e) {
    if (s.control[c][e] == kNoPoint) continue;
    // A level covers two table indices, so X is the even index: entry 35 gives 0 and entry 162
    // gives 254.
    s.splineX[n] = static_cast<f32>(2 * (e - kFirstLevel));
    s.splineY[n] = static_cast<f32>(s.control[c][e]);
    ++n;
  }
  if (n < 2) return;
  // The curve stops at the last control point. The final level therefore gets a value only once a
  // point stands on entry 162, which is what CheckLUTComplete tests.
  const int last = static_cast<int>(s.splineX[n - 1]) / 2;
  if (n >= 3) {
    if (!SplineSecondDerivatives(s.splineX, s.splineY, n, s.splineY2, s.splineWork)) return;
    for (int i = 0; i <= last; ++i) {
      // A spline can overshoot between its points, so the value is clamped to what a colour
      // component can hold before it is converted.
      const f32 v =
          std::clamp(SplineEvaluate(s.splineX, s.splineY, s.splineY2, n, s.gridX[i]), 0.0f, 255.0f);
      s.values[i] = v;
      s.work[c][kFirstLevel + i] = static_cast<u16>(v);
    }
    GraphPlotCurve(s.gridX, s.values, last + 1, static_cast<i16>(k), static_cast<i16>(k), 1, 0, 0);
    // Markers far enough apart to be told from one another.
    f32 keptX[kLevels], keptY[kLevels];
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      // X advances by 2 per level, so with a point on every level the next one kept is 12 further
      // on, which is every sixth level. The curve itself still uses all the points.
      if (kept > 0 && !(s.splineX[i] > keptX[kept - 1] + 10)) continue;
      keptX[kept] = s.splineX[i];
      keptY[kept] = s.splineY[i];
      ++kept;
    }
    GraphPlotMarkers(keptX, keptY, kept, static_cast<i16>(k), 0);
    return;
  }
  GraphPlotCurve(s.splineX, s.splineY, 2, static_cast<i16>(k), static_cast<i16>(k), 1, 0, 0);
  GraphPlotMarkers(s.splineX, s.splineY, 2, static_cast<i16>(k), 0);
  const f32 slope = (s.splineY[1] - s.splineY[0]) / (s.splineX[1] - s.splineX[0]);
  for (int i = 0; i <= last; ++i)
    s.work[c][kFirstLevel + i] = static_cast<u16>(static_cast<int>(2 * i * slope + s.splineY[0]));
}

void InitialiseLUTGraphics(i16 newTable) {
  if (ColourTableNo != 6 && ColourTableNo != 7)
    ReportError(kInternalError, "InitialiseLUTGraphics ColourTableNo=%d _new=%d", ColourTableNo,
                newTable);
  EditState& s = S();
  HostShowStatusMessage("Please wait while initialising");
  BeginFrameDrawing();
  ClearDisplayWindow();
  // ComputeChannelCurve evaluates and plots at these positions, so they must be filled before its
  // first call.
  for (int i = 0; i < kLevels; ++i) s.gridX[i] = static_cast<f32>(2 * i);
  const i16 table = CurrentTable();
  GetOutputLUT(table, s.work[0], s.work[1], s.work[2]);
  // The backup has to be read before SetLUT below overwrites the output table, because AbandonEdit
  // restores the palette from it.
  GetOutputLUT(table, s.backup[0], s.backup[1], s.backup[2]);
  for (int c = 0; c < 3; ++c) {
    if (newTable) {
      // A new table starts with no points and no curve, so its levels are black until points are
      // placed.
      std::fill(s.work[c] + kFirstLevel, s.work[c] + kLastLevel + 1, kNoPoint);
      std::fill(s.control[c], s.control[c] + 256, kNoPoint);
    } else {
      // Every level becomes a control point, so the curve passes through the existing table and
      // each channel counts as complete from the start.
      std::copy(s.work[c], s.work[c] + 256, s.control[c]);
    }
  }
  // Fills s.table, which the ColourTableCopy below and those in ComputeChannelCurve take as their
  // replacement planes.
  SetLUT(false);
  SelectOutputLUT(table);
  DrawColourBar();
  SetViewportRect(0, 0, 511, 511);
  gr_StoreTextJustify(0, 2);
  gr_SetTextStyle(nullptr, 0, 1, 1, 1);
  {
    // The block limits how long the replaced planes last: the stored table is back before the text
    // window opens.
    ColourTableCopy copy(s.table);
    for (int k = 1; k <= 3; ++k) {
      DefineGraph(k);
      ComputeChannelCurve(k);
    }
  }
  // Without a host window textWindow stays 0, and the help and cursor texts are skipped.
  if (g_host.OpenTextWindow)
    s.textWindow = g_host.OpenTextWindow(kTextRows, kTextColumns, "Look up table information");
  if (s.textWindow) {
    constexpr const char* kHelp[] = {
        "Left button                      Set/delete colour table entries",
        "Left+Shift/middle          Put selected colour in all LUTs",
        "Right button                   Set colour table & exit",
        "Place cursor over selected colour to get colour menu"};
    for (u16 row = 4; row >= 1; --row) InfoWindowPrintf(s.textWindow, row, 2, "%s", kHelp[row - 1]);
  }
  EndFrameDrawing();
  RefreshIfDone(0, 0, 511, 511);
  HostCloseStatusMessage();
}

struct CursorInfo {
  int graph;  // 1 to 3, 4 outside the graphs
  int index;
  int intensity;
};

// The graph, table index and intensity under the mouse, shown in the text
// window.
CursorInfo ShowLUTCursorInfo(int x, int y) {
  EditState& s = S();
  const u32 window = s.textWindow;
  const int band = y / kLutGraphHeight;
  // The test for negative y is needed because integer division rounds toward zero: y = -50 would
  // give band 0. Rows from 480 down give band 3 or more.
  if (x >= kLutGraphRight || y < 0 || band > 2) {
    if (window) {
      InfoWindowPrintf(window, 5, 0, "%65s", "");
      InfoWindowPrintf(window, 6, 0, "%65s", "");
    }
    return {4, 0, 0};
  }
  CursorInfo info{band + 1, 0, 0};
  // Turns the pixel back into an axis value on the 0 to 260 scale: x = 225 gives 174.6 / 348.6 *
  // 260 = 130.2, so index 130. The clamp covers the margins and the axis part above 255.
  info.index = std::clamp(static_cast<int>((x - 50.399998) / 348.6000008136034 * 260), 0, 255);
  // Rows grow downward, so the scale is reversed: row 80 of a graph gives 260 - 62.4 / 126.4 * 260
  // = 131.6, so intensity 131.
  info.intensity = std::clamp(
      static_cast<int>(260 - ((y % kLutGraphHeight) - 17.6) / 126.39999985694885 * 260), 0, 255);
  // Until the channel has a point on its first level, each position counts as index 0, so the
  // first click in a graph lands on entry 35 wherever it is made.
  if (s.control[band][kFirstLevel] == kNoPoint) info.index = 0;
  if (!window) return info;
  if (const ImageHeaderType* item = GetCurrentData())
    InfoWindowPrintf(window, 6, 2, "LUT index %3d (%.3f[%s])   Intensity %3d      ", info.index,
                     static_cast<f64>(GetImageDataValue(1, info.index * 256, item)),
                     GetImageUnitStr(item, 0, 1), info.intensity);
  else
    InfoWindowPrintf(window, 6, 2, "LUT index %3d   Intensity %3d      ", info.index,
                     info.intensity);
  for (int c = 0; c < 3; ++c) {
    const u16 column = static_cast<u16>(2 + 20 * c);
    if (s.control[c][kLastLevel] != kNoPoint)
      InfoWindowPrintf(window, 7, column, "%s finished", kChannelNames[c]);
    else
      InfoWindowPrintf(window, 7, column, "%14s", "");
  }
  return info;
}

// True when the edit may end: two or three complete channels, or one that
// the person makes grey. None: the edit goes on.
bool CheckLUTComplete() {
  EditState& s = S();
  int complete = 0, last = 0;
  for (int c = 0; c < 3; ++c)
    if (s.work[c][kLastLevel] != kNoPoint) {
      ++complete;
      last = c;
    }
  // With two complete channels the third may be unfinished; EndEdit stores its undefined levels as
  // 0.
  if (complete >= 2) return true;
  if (complete == 0) {
    if (vorlan::flavour::kBeepsOnIncompleteColourEdit) Beep();
    ReportError(vorlan::err::kNoLookUpTable);
    return false;
  }
  // Copying the one complete curve makes the three components equal, which is grey. The function
  // returns true whatever the answer.
  if (AskYesNo("Generate white lut ?  ", true, false))
    for (int c = 0; c < 3; ++c)
      if (c != last)
        std::copy(s.work[last] + kFirstLevel, s.work[last] + kLastLevel + 1,
                  s.work[c] + kFirstLevel);
  return true;
}

void FreeEdit() {
  // The window handle lives in the state, so the window is closed before the state is freed.
  if (g_editor.state && g_editor.state->textWindow && g_host.CloseTextWindow)
    g_host.CloseTextWindow(g_editor.state->textWindow);
  g_editor.state.reset();
  g_editor.initialised = false;
  g_editor.active = false;
}

// The right button with a complete table: the table is stored and the edit
// ends.
void EndEdit() {
  EditState& s = S();
  ClearFrameStore();
  const i16 table = CurrentTable();
  u16 overlay[3] = {};
  // The overlay colour is read from the output table before that table is replaced further down.
  GetOutputLUTEntry(table, kOverlayEntry, &overlay[0], &overlay[1], &overlay[2]);
  Plane* t = s.table;
  // Later writes override earlier ones: the backup fills entries 0 to 127, then 33 and 34 get
  // their colours, then the curves fill 35 to 162. Entries from 163 up keep what this call leaves
  // in them.
  ResetColourTable(t[0], t[1], t[2]);
  for (int c = 0; c < 3; ++c) {
    std::copy(s.backup[c], s.backup[c] + 128, t[c]);
    t[c][kMarkerEntry] = s.selected[c];
    t[c][kOverlayEntry] = overlay[c];
    for (int e = kFirstLevel; e <= kLastLevel; ++e) t[c][e] = Component(s.work[c][e]);
  }
  ColourTableType& current = ColourTables[table];
  SetOutputLUT(table, t[0], t[1], t[2]);
  // Reads the table back from the output side, so the stored planes match what the output table
  // returns.
  GetOutputLUT(table, current.red, current.green, current.blue);
  ImageHeaderType* item = GetCurrentData();
  // With this colour source the item carries its own copy of the table, which is updated before
  // the item is shown again.
  if (item && GetTrueColourFlag() && DisplaySettings().colourSource == 2)
    GetOutputLUT8(table, item->colourRed, item->colourGreen, item->colourBlue);
  DisplayCurrentData();
  // From here s and t refer to freed memory. The host is told last, when the edit is already
  // closed.
  FreeEdit();
  if (vorlan::flavour::kTellsHostOfEndedColourEdit && g_host.EditEnded) g_host.EditEnded();
}

// Puts the palette back as it was and closes the edit without storing.
void AbandonEdit() {
  if (g_editor.state) {
    EditState& s = S();
    // Restores into the table current now, so the table number must not have changed since the
    // edit began.
    SetOutputLUT(CurrentTable(), s.backup[0], s.backup[1], s.backup[2]);
  }
  FreeEdit();
}

// The value labels beside the colour bar: ticks at the levels whose
// physical value reaches each label of a nice range over the item's values,
// and the item's unit below the bar.
void DrawColourBarLabels(const ImageHeaderType* item) {
  CVfs* list = CurrentVFS() ? CurrentVFS()->displayList : nullptr;
  if (list == nullptr) return;
  // The raw 16-bit range serves as the scale when the item has no valid scan parameters or both
  // ends give the same value.
  f64 first = 0, last = 65535;
  if (item->scanParamsValid) {
    const f64 v0 = GetImageDataValue(1, 0, item), v1 = GetImageDataValue(1, 65535, item);
    if (v0 != v1) first = v0, last = v1;
  }
  // Physical values may fall as raw values rise; the search below then looks for the first level
  // at or below the label.
  const bool rising = last > first;
  f32 low = static_cast<f32>(std::min(first, last)), high = static_cast<f32>(std::max(first, last));
  f32 step = 0;
  GraphNiceRange(&low, &high, &step);
  if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high)) return;
  f64 labelStep = step;
  // Fine steps are thinned tenfold, otherwise the range is cut into five. For 0 to 100, a step of
  // 2 makes 50 steps and a label every 20; a step of 5 makes 20 steps and also a label every 20.
  if ((high - low) / step >= 30)
    labelStep *= 10;
  else
    labelStep = (static_cast<f64>(high) - low) / 5;
  if (!(labelStep > 0)) return;
  const f64 top = std::max(first, last);
  constexpr u32 kWhite = 0xFFFFFF;
  const u8 align[3] = {0, 1, 1};
  f64 label = low == 0 ? 0.0 : low + labelStep;
  // The count limits the loop to 64 labels, even if the step is too small to move the sum.
  for (int n = 0; label < top && n < 64; ++n, label += labelStep) {
    // Finds the lowest table index whose value reaches the label. Stopping at 251 leaves out
    // labels that would fall on the topmost rows of the bar.
    for (int i = 0; i <= 251; ++i) {
      const f64 v = GetImageDataValue(1, i * 256, item);
      if (rising ? v < label : v > label) continue;
      // Index 0 lands on the bottom row 469 and index 251 on row 174, the same direction as the
      // bar, whose highest level is at the top.
      const int row = kColourBarTop + (255 - i) * (kColourBarRows - 1) / 255;
      list->DrawLine(448, row, 450, row, kWhite, 1);
      char text[64];
      std::snprintf(text, sizeof text, std::fabs(label) >= 10 ? " %.0f" : " %.2f", label);
      list->DrawText(450, row, DisplayFonts[0], nullptr, text, align, kWhite, 0);
      break;
    }
  }
  list->DrawText(450, 480, DisplayFonts[0], nullptr, GetImageUnitStr(item, 0, 1), align, kWhite, 0);
}

}  // namespace

void InstallColourEditorHost(const ColourEditorHost* host) {
  g_host = host ? *host : ColourEditorHost{};
}

bool ColourTableEditActive() { return g_editor.active; }

i16 DoDefineLUT(i16 buttons, i16 x, i16 y) {
  // Escape replaces whatever button was passed, so it ends the edit under the same completeness
  // check as the right button.
  if (IsEscPressed()) buttons = 4;
  UserTableCurrent("DoDefineLUT");
  if (!g_editor.initialised) {
    // Set before the set-up runs, because DrawColourBar draws nothing while the flag is off.
    g_editor.active = true;
    g_editor.state.reset(new (std::nothrow) EditState);
    if (!g_editor.state) {
      g_editor.active = false;
      ReportError(vorlan::err::kNotEnoughMemory);
      return 1;
    }
    InitialiseLUTGraphics(g_editor.newTable);
    std::fill(S().selected, S().selected + 3, u16{255});
    g_editor.initialised = true;
  }
  EditState& s = S();
  const CursorInfo info = ShowLUTCursorInfo(x, y);
  if ((buttons == 1 || buttons == 2) && info.graph <= 3) {
    // Two table indices share a level: 0 and 1 give entry 35, 254 and 255 give entry 162.
    const int entry = info.index / 2 + kFirstLevel;
    for (int c = 0; c < 3; ++c) {
      // The left button changes only the channel of the graph under the mouse; the other button
      // changes all three at the same level.
      if (buttons == 1 && c != info.graph - 1) continue;
      u16* points = s.control[c];
      // An existing point keeps its value, except on the first level, where it is always replaced.
      if (entry == kFirstLevel || points[entry] == kNoPoint)
        points[entry] = buttons == 2 && vorlan::flavour::kRightClickPlacesSelectedLevel
                            ? s.selected[c]
                            : static_cast<u16>(info.intensity);
      // Points are built from left to right, so a click drops the points after it. With points on
      // 35, 80 and 120, a click at 100 adds 100 and removes 120; a click at 80 only removes 120.
      std::fill(points + entry + 1, points + kLastLevel + 1, kNoPoint);
      ComputeChannelCurve(c + 1);
    }
    // Runs after the curves are recomputed, since it builds the palette from them.
    SetLUT(true);
    return 0;
  }
  if (buttons == 4 && CheckLUTComplete()) {
    EndEdit();
    return 1;
  }
  return 0;
}

i16 DefineLUT(i16 newTable) {
  g_editor.newTable = newTable;
  // Button 0 sets the edit up without placing a point. A non-zero result means there is no edit to
  // continue, so no pick is started.
  if (DoDefineLUT(0, 255, 255) != 0) return 1;
  const i16 answer = SetSelectionParams(kPickDefineLUT, 0, 0, 0, 511, 511, kPickDirect);
  if (answer != 0) AbandonEdit();
  return answer;
}

void DrawColourBar() {
  if (!g_editor.active) return;
  BeginFrameDrawing();
  u8 row[kColourBarRight - kColourBarLeft + 1];
  constexpr int width = static_cast<int>(sizeof row);
  for (int r = 0; r < kColourBarRows; ++r) {
    const bool edge = r == 0 || r == kColourBarRows - 1;
    // Spreads the 128 levels over 300 rows, highest on top: row 0 gives 162, row 150 gives 98 and
    // row 299 gives 35.
    const u8 value = static_cast<u8>(
        (kColourBarRows - 1 - r) * (kLevels - 1) / (kColourBarRows - 1) + kFirstLevel);
    std::fill(row, row + width, edge ? u8{kFrameColour} : value);
    row[0] = row[width - 1] = kFrameColour;
    HostPutLine(row, width, kColourBarLeft, kColourBarTop + r);
  }
  if (const ImageHeaderType* item = GetCurrentData()) {
    DrawColourBarLabels(item);
    if (CheckHeaderIsImageType(item) && item->pixelData && item->nx > 0 && item->ny > 0) {
      u8 line[kLutPictureSize];
      for (int a = 0; a < kLutPictureSize; ++a) {
        // Picks the nearest source row and column by integer scaling, without averaging, so an
        // image of any size fills the 84 x 84 picture.
        const u16* source =
            item->pixelData + std::size_t(a * item->ny / kLutPictureSize) * item->nx;
        for (int k = 0; k < kLutPictureSize; ++k) {
          const bool edge =
              a == 0 || a == kLutPictureSize - 1 || k == 0 || k == kLutPictureSize - 1;
          line[k] =
              edge ? u8{kFrameColour}
                   : static_cast<u8>((source[k * item->nx / kLutPictureSize] >> 9) + kFirstLevel);
        }
        HostPutLine(line, kLutPictureSize, kLutPictureLeft, a);
      }
    }
  }
  EndFrameDrawing();
  RefreshIfDone(421, 0, 511, 511);
}

void ResetColourTableEditor() {
  // Must come before the assignment: replacing g_editor alone would free the state without
  // restoring the palette or closing the text window. The installed host table is kept.
  AbandonEdit();
  g_editor = Editor{};
}
