/*
 * Shows the photodetector's signals live while the laser is aligned. AdjustPD draws the frame,
 * saves and changes the hardware settings, and holds a message box open between a first and a last
 * call of DrawPDAdjustment; the updates in between come from host ticks. The marker position and
 * bar height stay in g_pd from one drawing to the next, because the old marker must be erased
 * before a new one is drawn.
 */
#include "scan/engine/pd_adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/data_sources.h"
#include "base/message_boxes.h"
#include "display/frame_store.h"
#include "display/graphics.h"
#include "display/image_layout.h"
#include "display/primitives.h"
#include "display/selection_outline.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"

namespace {

constexpr i32 kSumSource = src::kAdc6;               // 64
constexpr i32 kDifferenceABSource = src::kForce;     // 16
constexpr i32 kDifferenceCDSource = src::kFriction;  // 32
constexpr i32 kSavedSource = src::kAux1;             // 1024

// Geometry of the 512 x 512 display: the plot square with its axes crossing
// at (278, 262), the bar to its left.
constexpr int kPlotLeft = 48, kPlotTop = 32, kPlotRight = 509, kPlotBottom = 493;
// Both sides of the square: 509 - 48 and 493 - 32.
constexpr int kPlotSpan = 461;
constexpr int kAxisX = 278, kAxisY = 262;
constexpr int kBarLeft = 9, kBarRight = 38, kBarBase = 493, kBarMax = 459;
constexpr int kMarkerSize = 4;

// Kept between drawings: the scan mode to restore at the end, and the marker corners with the
// buffer that erasing the marker needs.
struct PDState {
  bool inProgress = false;
  u32 savedScanMode = 0;
  i16 marker[4] = {};  // x0, x1, y0, y1
  i32 bar = 0;
  u8 markerSaved[kSelectionBufferBytes] = {};
};
PDState g_pd;

// One reading of a source at gain code 1, in volts.
f64 ReadPDVolts(i32 source) {
  i32 code = 0;
  ReadADCValue(static_cast<u16>(CADCChannel::Source2Channel(source)), 1, &code);
  return ADC2Volts(static_cast<u32>(code), 1, 0);
}

// Millivolts shifted so that 0 .. 20000 spans -10 .. +10 V.
int ShiftedMillivolts(f64 volts) { return static_cast<int>(volts * 1000.0) + 10000; }

void ShowMarker(i32 mode) {
  const i16 xs[2] = {g_pd.marker[0], g_pd.marker[1]};
  const i16 ys[2] = {g_pd.marker[2], g_pd.marker[3]};
  ShowSelectedRegion(xs, ys, 1, kRegionRectangle, g_pd.markerSaved, mode);
}

// Ticks run outwards from the crossing in both directions. Spacing 10 gives 461 / 10 / 2 = 23 on
// each side, the last 230 pixels out and still inside the square.
void DrawTicks(int spacing, int length) {
  for (int k = 1; k <= (kPlotSpan / spacing) / 2; ++k) {
    for (int sign : {-1, 1}) {
      const int along = k * spacing * sign;
      MoveToPoint(kAxisX + along, kAxisY);
      LineToDouble(kAxisX + along, kAxisY - length, 1);
      MoveToPoint(kAxisX, kAxisY + along);
      LineToDouble(kAxisX + length, kAxisY + along, 1);
    }
  }
}

}  // namespace

bool PDAdjustmentInProgress() { return g_pd.inProgress; }

void GetPDAdjustmentMarker(i16 marker[4], i32* bar) {
  std::copy(g_pd.marker, g_pd.marker + 4, marker);
  *bar = g_pd.bar;
}

// The oscillator setting is only read here; AdjustPD switches it off afterwards, so the saved
// value is the one from before.
PDAdjustmentSaved SavePDAdjustmentADC() {
  PDAdjustmentSaved saved;
  ADCChannels.GetGainOffset(&saved.gain, &saved.offset, kSavedSource);
  ADCChannels.SetGainOffset(1, 0, kSavedSource);
  saved.oscillator = KOLTParam.GetOSC(-1);
  return saved;
}

void RestorePDAdjustmentADC(const PDAdjustmentSaved& saved) {
  ADCChannels.SetGainOffset(saved.gain, saved.offset, kSavedSource);
  KOLTParam.SetOSC(saved.oscillator);
}

void DrawPDAdjustmentFrame() {
  BeginFrameDrawing();
  SetPenColour(0);
  gr_SetTextStyle(nullptr, 0, 1, 2, 1);
  SetViewport(0, 0, 511, 511);
  gr_SetTextJustify(0, 1);
  SetPenColour(19);
  // The spot the laser should reach for the detector's AFM mode.
  switch (stm_getAFMMode()) {
    // Centred about 46 pixels above the crossing, where DrawPDAdjustment puts an A-B of -2 V. The
    // other target lies on the crossing, at 0 V for both differences.
    case 1: DrawRectangle(1, 266.975, 227.925, 290.025, 204.875); break;
    case 2:
    case 4: DrawRectangle(1, 266.975, 250.975, 290.025, 274.025); break;
    default: break;
  }
  SetPenColour(23);
  MoveToPoint(kAxisX, kPlotTop);
  LineToDouble(kAxisX, kPlotBottom, 1);
  MoveToPoint(kPlotLeft, kAxisY);
  LineToDouble(kPlotRight, kAxisY, 1);
  DrawTicks(10, 3);
  DrawTicks(50, 9);
  DrawRectangle(2, kPlotLeft, kPlotTop, kPlotRight, kPlotBottom);
  DrawRectangle(2, 8, kPlotTop, 40, kPlotBottom);
  EndFrameDrawing();
}

void DrawPDAdjustment(i16 mode) {
  if (mode == 0) {
    // Mode 0 must come first: it saves the scan mode that mode 2 puts back.
    g_pd.savedScanMode = stm_getSPMScanMode();
    if (g_pd.savedScanMode != 64 && g_pd.savedScanMode != 128) stm_setSPMScanMode(1);
  }
  const f64 cd = ReadPDVolts(kDifferenceCDSource);
  const f64 ab = ReadPDVolts(kDifferenceABSource);
  const f64 sum = ReadPDVolts(kSumSource);
  char differences[64];
  std::snprintf(differences, sizeof differences, " A-B : %.2lfV, C-D : %.2lfV ", ab, cd);

  // The old marker is erased while g_pd still holds its corners; they are overwritten below.
  if (mode == 1 || mode == 2) ShowMarker(kOutlineErase);
  DisplayState.areaLeft = 0;
  DisplayState.areaTop = 0;
  DisplayState.areaRight = 511;
  DisplayState.areaBottom = 511;
  // The span of -10 to +10 V covers 461 pixels. A positive C-D moves the marker left and a
  // positive A-B moves it down: C-D = 0 V gives x = 279, +5 V gives x = 164, and A-B = 0 V gives y
  // = 262.
  const int x = kPlotRight - ShiftedMillivolts(cd) * kPlotSpan / 20000;
  const int y = ShiftedMillivolts(ab) * kPlotSpan / 20000 + kPlotTop;
  g_pd.marker[0] = static_cast<i16>(x);
  g_pd.marker[1] = static_cast<i16>(x + kMarkerSize);
  g_pd.marker[2] = static_cast<i16>(y);
  g_pd.marker[3] = static_cast<i16>(y + kMarkerSize);

  // Taking the 10000 off again leaves plain millivolts. The text shows them negated and doubled,
  // while the bar uses their size and is full at 7 V: -3.5 V reads 7.00V and gives a bar of 229
  // pixels.
  const int s = ShiftedMillivolts(sum) - 10000;
  char sum_text[32];
  std::snprintf(sum_text, sizeof sum_text, "   %.2lfV   ", -s / 1000.0 * 2.0);
  g_pd.bar = std::min(std::abs(s) * kBarMax / 7000, kBarMax);

  if (mode == 0 || mode == 1) {
    ShowMarker(kOutlineDraw);
    DrawRectangle(1, kBarLeft, kBarBase - 1, kBarRight, kBarBase - g_pd.bar);
    // The part above the bar is painted in colour 0 to remove what a taller bar left there; the
    // pen colour is then put back for the texts.
    const i16 colour = GetPenColour();
    SetPenColour(0);
    DrawRectangle(1, kBarLeft, kPlotTop + 1, kBarRight, kBarBase - g_pd.bar);
    SetPenColour(colour);
    MoveToPoint(24, 30);
    gr_OutText(sum_text);
    MoveToPoint(278, 30);
    gr_OutText(differences);
  }
  if (mode == 2) stm_setSPMScanMode(g_pd.savedScanMode);
}

// The settings are saved before the oscillator goes off and restored after the last drawing,
// whatever the answer.
i32 AdjustPD(u8 ask) {
  if (g_pd.inProgress) return 0;
  ClearDisplayWindow();
  DrawPDAdjustmentFrame();
  SetPenColour(16);
  gr_SetTextStyle(nullptr, 0, 1, 1, 2);
  gr_SetTextJustify(1, 0);
  const PDAdjustmentSaved saved = SavePDAdjustmentADC();
  KOLTParam.SetOSC(0);

  DrawPDAdjustment(0);
  // Set after the first drawing, so a tick that checks it finds a marker to erase.
  g_pd.inProgress = true;
  // The host keeps ticking while the box is open; each tick redraws.
  i32 answer = 0;
  if (ask != 0)
    answer = AskYesNo("Continue the tuning sequence ?", false, false) ? 1 : 0;
  else
    MessageOK("PD adjustment completed ?", false);
  // Cleared before the last drawing, which erases the marker without drawing a new one and
  // restores the scan mode.
  g_pd.inProgress = false;
  DrawPDAdjustment(2);
  RestorePDAdjustmentADC(saved);
  return answer;
}
