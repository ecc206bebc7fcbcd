/*
 * Measures between two cursors on a spectrum's curve and lists their values and distances in a
 * panel right of the graph. SpecMeasure discards any earlier measurement and sends a first event,
 * which copies and sorts one sweep, draws the graph and places the cursors. The registered pick
 * handler then passes later events to SpecMeasureInteractive until that returns 1. The functions
 * share g_measure, and screen positions turn into data through the scale of the graph last drawn.
 * EndMeasure gives SpecPlot its former size back, and calibration switches are cleared only while
 * values are converted or drawn.
 */
#include "proc/spectra/spectrum_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/key_state.h"
#include "base/message_boxes.h"
#include "base/number_text.h"
#include "base/physical_values.h"
#include "base/spectrum_turning_point.h"
#include "display/chart.h"
#include "display/display_list.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/mode_texts.h"
#include "display/pick_dispatch.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/spec_axis_titles.h"
#include "display/spectrum_plot.h"
#include "proc/imaging/profile_areas.h"
#include "proc/spectra/spectrum_analysis.h"
#include "proc/spectra/spectrum_kernels.h"
#include "proc/spectra/spectrum_processing.h"
#include "vorlan/proclib_files.h"

namespace {

// Bits of the event flags: a left press moves a cursor, the end bit closes the measurement; 0
// means that no button is down.
constexpr i16 kLeft = 1, kEnd = 4;
constexpr i32 kReach = 49;  // pixels within which a click takes a cursor
constexpr i32 kMarkerHalf = 3;
constexpr u32 kRed = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
constexpr i16 kPanelText = 21;
constexpr i32 kFrameEdge = 511;

struct MeasureState {
  bool initialised = false;
  bool dragging = false;
  std::vector<f32> x, y;  // the sweep's X and physical Y, sorted by X
  // Screen positions in pixels; cursorY counts from the top of the graph and follows from cursorX
  // through PlaceOnCurve.
  i16 cursorX[2] = {0, 0};
  i16 cursorY[2] = {0, 0};
  // EndMeasure writes these into SpecPlot even when nothing was measured before, so the first
  // SpecMeasure sets the plot to 512 x 512.
  i32 savedWidth = 512, savedHeight = 512;
  // A height profile (X in nm, topography): the cross-section area between
  // the curve and the chord joining the cursors is shown too.
  bool areaMode = false;
};
MeasureState g_measure;

// A single slot, so holds cannot be nested: each HoldUnitFlags needs its RestoreUnitFlags before
// the next hold.
struct HeldFlags {
  bool held = false;
  i16 force = 0, friction = 0, amplitude = 0;
};
HeldFlags g_held;

CVfs* List() {
  VFSType* vfs = CurrentVFS();
  return vfs ? vfs->displayList : nullptr;
}
// Falls back to 512 when there is no frame store.
i32 FrameWidth() { return CurrentVFS() ? CurrentFrameWidth() : 512; }
i32 FrameHeight() { return CurrentVFS() ? CurrentFrameHeight() : 512; }

f64 CursorDataX(int c) { return ScreenToWorldX(f32(g_measure.cursorX[c])); }
f64 CursorDataY(int c) {
  const MeasureState& s = g_measure;
  return InterpolateSpecY(s.x.data(), s.y.data(), i32(s.x.size()), s.cursorX[c]);
}

// The cursor's y from the top of the graph at its x on the curve.
void PlaceOnCurve(int c) {
  // The graphics library counts y upwards and the markers count from the top: with a plot height
  // of 512, a screen y of 200 becomes 312.
  g_measure.cursorY[c] = i16(SpecPlot.plotHeight - i32(gr_WorldToScreenY(f32(CursorDataY(c)))));
}

void DrawMarkers() {
  CVfs* list = List();
  if (list == nullptr) return;
  BeginFrameDrawing();
  list->PrepareForDrawing();
  for (int c = 0; c < 2; ++c) {
    const f64 x = g_measure.cursorX[c], y = g_measure.cursorY[c];
    list->DrawRect(x - kMarkerHalf, y - kMarkerHalf, x + kMarkerHalf, y + kMarkerHalf,
                   c == 0 ? kRed : kGreen);
  }
  const MeasureState& s = g_measure;
  // Smaller y is higher on the screen, so the chord is green when the first cursor is the higher
  // one.
  if (s.areaMode)
    list->DrawLine(s.cursorX[0], s.cursorY[0], s.cursorX[1], s.cursorY[1],
                   s.cursorY[0] < s.cursorY[1] ? kGreen : kRed, 1);
  list->FinishDrawing();
  if (EndFrameDrawing() == 0) FrameUpdateRect(0, 0, kFrameEdge, kFrameEdge);
}

// Works from the stored cursor positions, so it has to run before a cursor moves; afterwards the
// old markers could no longer be found.
void EraseMarkers() {
  CVfs* list = List();
  if (list == nullptr) return;
  for (int c = 0; c < 2; ++c) {
    const i32 x = g_measure.cursorX[c], y = g_measure.cursorY[c];
    list->EraseRect(x - kMarkerHalf, y - kMarkerHalf, x + kMarkerHalf, y + kMarkerHalf);
  }
  const MeasureState& s = g_measure;
  if (s.areaMode) list->EraseLine(s.cursorX[0], s.cursorY[0], s.cursorX[1], s.cursorY[1]);
  FrameUpdateRect(0, 0, kFrameEdge, kFrameEdge);
}

void PanelRow(int row, const char* label, const std::string& first, const std::string& second) {
  const i32 w = FrameWidth();
  // Rows are 20 pixels apart, so row 3 starts at y = 60. The label is left-justified and the two
  // values are centred on their columns.
  WriteGraphText(w + 5, 20 * row, label, kPanelText, 0);
  if (!first.empty()) WriteGraphText(w + 128, 20 * row, first.c_str(), kPanelText, 1);
  if (!second.empty()) WriteGraphText(w + 196, 20 * row, second.c_str(), kPanelText, 1);
}

std::string Number(f64 v, bool whole) {
  // Whole numbers are for histogram counts: the sign is dropped and -2.6 is shown as 3.
  return whole ? std::to_string(std::llround(std::fabs(v))) : Double2Str(v);
}

// The area between the curve and the chord through its samples nearest the
// two cursors, when at least 4 samples lie between them.
void DrawAreaRows(f64 x1, f64 x2) {
  const MeasureState& s = g_measure;
  const i32 m = i32(s.x.size());
  // The sweep is sorted by X, as FindNearestIndex expects.
  i32 i1 = FindNearestIndex(s.x.data(), m, f32(x1));
  i32 i2 = FindNearestIndex(s.x.data(), m, f32(x2));
  // The cursors may have been dragged past each other.
  if (i1 > i2) std::swap(i1, i2);
  if (i1 < 0 || i2 >= m || i2 - i1 + 1 <= 3) return;
  const f32 xa = s.x[i1], xb = s.x[i2], ya = s.y[i1], yb = s.y[i2];
  // Equal X values would make the slope below divide by zero.
  if (xa == xb) return;
  // The chord through both samples: (1, 3) and (3, 7) give slope -4 / -2 = 2 and offset (7 - 9) /
  // -2 = 1.
  const f32 slope = (ya - yb) / (xa - xb), offset = (xa * yb - ya * xb) / (xa - xb);
  f32 above = 0, below = 0;
  ProfileAreas(s.x.data() + i1, s.y.data() + i1, i2 - i1 + 1, slope, offset, &above, &below);
  const bool large = above >= 1e6f || below >= 1e6f;
  // 1e6 square nm are one square um. Both areas are scaled if either is large, so they share the
  // heading's unit and can be added: 2.5e6 and 3e5 become 2.5 and 0.3.
  if (large) above /= 1e6f, below /= 1e6f;
  char heading[64];
  std::snprintf(heading, sizeof heading, "Cross Section Area / %s%s", large ? "um" : "nm",
                dl_AreaUnits());
  PanelRow(8, heading, "", "");
  PanelRow(9, "Above", Double2Str(above), "");
  PanelRow(10, "Below", Double2Str(below), "");
  PanelRow(11, "Total", Double2Str(f64(above) + f64(below)), "");
}

void DrawPanel(const ImageHeaderType* item) {
  const i32 w = FrameWidth(), h = FrameHeight();
  if (CVfs* list = List()) {
    const i32 right = std::max(w, list->WindowWidth()) - 1;
    // The panel is rewritten after each event, so the old numbers must go first.
    list->EraseRect(w, 0, right, h - 1);
    BeginFrameDrawing();
    list->PrepareForDrawing();
    list->DrawRect(w, 0, right, h - 1, kWhite);
    list->FinishDrawing();
    EndFrameDrawing();
  }
  const bool histogram = item->kind == kKindHistogram;
  const char* xUnit = GetSpecXTitleForType(i32(item->kind), item);
  const std::string yUnit = histogram ? "Num" : std::string(GetImageUnitStr(item, 0));
  char label[96];
  // Computed afresh from the pixel positions, so the resolution of the values is one screen pixel
  // in X.
  const f64 x1 = CursorDataX(0), x2 = CursorDataX(1);
  const f64 y1 = CursorDataY(0), y2 = CursorDataY(1);
  std::snprintf(label, sizeof label, "X Values / %s:", xUnit);
  PanelRow(2, label, Double2Str(x1), Double2Str(x2));
  std::snprintf(label, sizeof label, "Y Values / %s:", yUnit.c_str());
  PanelRow(3, label, Number(y1, histogram), Number(y2, histogram));
  std::snprintf(label, sizeof label, "X Distance / %s:", xUnit);
  PanelRow(4, label, Double2Str(std::fabs(x2 - x1)), "");
  std::snprintf(label, sizeof label, "Y Distance / %s:", yUnit.c_str());
  PanelRow(5, label, Number(std::fabs(y2 - y1), histogram), "");
  if (g_measure.areaMode) DrawAreaRows(x1, x2);
  WriteGraphText(w + 5, h - 20,
                 IsLapSpectrumItem(item) ? "Press right mouse button to Switch Plot / Exit"
                                         : "Press right mouse button to Exit",
                 kPanelText, 0);
}

// The first event: the sweep's values copied and sorted, the graph drawn at
// the frame's size and the cursors at the two ends of the curve.
bool StartMeasure(ImageHeaderType* item, u8 sweep) {
  MeasureState& s = g_measure;
  const i32 n = item->nx;
  i32 first = 0, m = n;
  // A ramp that turns is halved: a non-zero `sweep` takes the first n / 2 points, zero the last n
  // / 2. With n = 513 these are 0..255 and 257..512, and the middle point belongs to neither.
  if (FindSpecTurningPoint(item) != 0) {
    m = n / 2;
    first = sweep ? 0 : n - m;
  }
  try {
    // X follows the n Y values in the block. These copies let the sort below leave the item alone.
    s.x.assign(item->specData + n + first, item->specData + n + first + m);
    s.y.assign(item->specData + first, item->specData + first + m);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  const bool histogram = item->kind == kKindHistogram;
  s.areaMode = !histogram && i32(item->source) == srcid::kTopography &&
               std::strcmp(GetSpecXTitleForType(i32(item->kind), item), "nm") == 0;
  // The Y values are converted and the graph is drawn under the same cleared switches, so that the
  // cursors lie on the curve. For a histogram the caller already holds them, and a second hold
  // would be refused.
  if (!histogram) HoldUnitFlags();
  for (f32& v : s.y) v = f32(ConvertPhysicalUnits(item, v, 0));
  SortXYByX(s.x.data(), s.y.data(), m, 1);
  // Saved before being overwritten; EndMeasure puts them back.
  s.savedWidth = SpecPlot.plotWidth;
  s.savedHeight = SpecPlot.plotHeight;
  SpecPlot.plotWidth = FrameWidth();
  SpecPlot.plotHeight = FrameHeight();
  // Sets the scale that the world-to-screen calls below depend on, so the cursors can be placed
  // only after it.
  ShowSpectrum(item);
  s.cursorX[0] = i16(gr_WorldToScreenX(s.x.front()));
  s.cursorX[1] = i16(gr_WorldToScreenX(s.x.back()));
  PlaceOnCurve(0);
  PlaceOnCurve(1);
  if (!histogram) RestoreUnitFlags();
  DrawMarkers();
  s.initialised = true;
  s.dragging = false;
  return true;
}

void EndMeasure() {
  MeasureState& s = g_measure;
  // Can be called at any time and repeatedly, as it just writes the saved size again and empties
  // the arrays.
  SpecPlot.plotWidth = s.savedWidth;
  SpecPlot.plotHeight = s.savedHeight;
  s.x.clear();
  s.y.clear();
  s.x.shrink_to_fit();
  s.y.shrink_to_fit();
  s.initialised = false;
}

}  // namespace

// An LMC item counts only in its force-curve sub-mode, a frequency sweep only with a non-zero
// oscSetting3048. In the panel this decides which right-button hint is shown.
bool IsLapSpectrumItem(const ImageHeaderType* h) {
  if (h == nullptr) return false;
  const auto mode = i32(h->mode);
  return mode == acq::kForceCurve || mode == acq::kFrictionForceCurve ||
         (mode == acq::kLmc && h->lmSubMode == acq::lmc::kForceCurve) ||
         (mode == acq::kFrequencySweep && h->oscSetting3048 != 0);
}

void SpecMeasure(u8 sweep) {
  if (CurrentSpectrumOrReport() == nullptr) return;
  // Clears `initialised`, so the event below starts afresh instead of moving a cursor.
  EndMeasure();
  // The position 256, 256 is not used, as the first event places the cursors itself. A non-zero
  // result means that the start failed or Escape was down, and no pick is begun.
  if (SpecMeasureInteractive(kLeft, 256, 256, sweep) != 0) return;
  SetSelectionParams(kPickSpecMeasure, 1, 0, 0, kFrameEdge, kFrameEdge, kPickHostCode);
}

// The y position is ignored because a cursor's height comes from the curve. `sweep` matters only
// for the event that starts the measurement.
i16 SpecMeasureInteractive(i16 flags, i16 x, i16, u8 sweep) {
  ImageHeaderType* item = CurrentSpectrumOrReport();
  if (item == nullptr) {
    EndMeasure();
    return 1;
  }
  MeasureState& s = g_measure;
  const bool histogram = item->kind == kKindHistogram;
  // A histogram keeps the switches cleared for the whole event, panel included; other spectra hold
  // them only around drawing and placing. Each return after this point has to restore them.
  if (histogram) HoldUnitFlags();
  // Escape replaces the buttons, so no cursor moves; the panel is drawn once more and the
  // measurement ends.
  if (IsEscPressed()) flags = kEnd;
  if (!s.initialised) {
    if (!StartMeasure(item, sweep)) {
      if (histogram) RestoreUnitFlags();
      return 1;
    }
  } else if (flags == 0) {
    s.dragging = false;
  } else if (flags & kLeft) {
    const i16 lo = i16(gr_WorldToScreenX(s.x.front())), hi = i16(gr_WorldToScreenX(s.x.back()));
    // Keeps the cursor on the curve, whichever end of the sweep lies further left on the screen.
    x = std::clamp(x, std::min(lo, hi), std::max(lo, hi));
    const i32 d0 = std::abs(x - s.cursorX[0]), d1 = std::abs(x - s.cursorX[1]);
    // The nearer cursor is taken, the second one on a tie. With cursors at 100 and 200, a click at
    // 140 moves the first, while one at 150 is 50 pixels from both and moves none.
    const int c = d0 < d1 ? 0 : 1;
    if (std::min(d0, d1) <= kReach) {
      EraseMarkers();
      s.dragging = true;
      s.cursorX[c] = x;
      // The same switches as in StartMeasure, so the marker is placed under the conditions in
      // which the curve was drawn.
      if (!histogram) HoldUnitFlags();
      PlaceOnCurve(c);
      if (!histogram) RestoreUnitFlags();
      DrawMarkers();
    }
  }
  DrawPanel(item);
  if (histogram) RestoreUnitFlags();
  if (flags & kEnd) {
    EndMeasure();
    return 1;
  }
  return 0;
}

SpecMeasureCursors SpecMeasureState() {
  SpecMeasureCursors out{};
  for (int c = 0; c < 2; ++c) {
    out.x[c] = g_measure.cursorX[c];
    // Data values are filled in only during a measurement; otherwise they stay 0, while the pixel
    // positions keep their last values.
    if (g_measure.initialised) {
      out.dataX[c] = CursorDataX(c);
      out.dataY[c] = CursorDataY(c);
    }
  }
  out.points = i32(g_measure.x.size());
  return out;
}

void HoldUnitFlags() {
  // A second hold would store the zeros set by the first one and lose the real switches.
  if (g_held.held) {
    MessageOK("Still stored flags", false);
    return;
  }
  // A local copy; the cleared switches take effect with SetConversionCalibration.
  wint_SPMCalType c = ConversionCalibration();
  g_held = {true, c.forceSwitch, c.frictionSwitch, c.amplitudeSwitch};
  c.forceSwitch = c.frictionSwitch = c.amplitudeSwitch = 0;
  SetConversionCalibration(c);
}

void RestoreUnitFlags() {
  if (!g_held.held) return;
  // The calibration is read again and just the three switches are put back, so other changes made
  // during the hold survive.
  wint_SPMCalType c = ConversionCalibration();
  c.forceSwitch = g_held.force;
  c.frictionSwitch = g_held.friction;
  c.amplitudeSwitch = g_held.amplitude;
  SetConversionCalibration(c);
  g_held.held = false;
}

void InstallSpectrumMeasurePick() {
  // Ties the handler to the code SpecMeasure starts its pick with. Sweep 1 has no effect on a
  // measurement already running, which keeps the sweep it started with.
  const bool installed =
      RegisterPickHandler(kPickSpecMeasure, [](i16 buttons, i16 x, i16 y, i32) -> i16 {
        return SpecMeasureInteractive(buttons, x, y, 1);
      });
  if (!installed) ReportError(kInternalError, "InstallSpectrumMeasurePick");
}
