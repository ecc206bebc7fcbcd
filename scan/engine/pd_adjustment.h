// The photodiode adjustment: while the person aligns the laser on the
// quadrant photodetector, a 512 x 512 display shows the two difference
// signals as a marker on crossed axes and the sum signal as a bar. The
// display is redrawn on every host tick for as long as the adjustment's
// message box is open; meanwhile the oscilloscope does not start.
#pragma once
#include "base/types.h"

// Runs the adjustment: the display, the oscillator of the amplifier unit
// off, the ADC of source 1024 at gain 1 and offset 0, then the box. With
// `ask` the box asks "Continue the tuning sequence ?" and the result is 1
// for Yes, 0 for No; without, it is an OK box and the result 0. Nothing
// happens (result 0) while an adjustment is already in progress.
i32 AdjustPD(u8 ask);
// One drawing of the display: mode 0 first, 1 update, 2 last.
void DrawPDAdjustment(i16 mode);
// The axes, ticks, target and borders the marker and bar move over.
void DrawPDAdjustmentFrame();
// True while AdjustPD's box is open.
bool PDAdjustmentInProgress();
// The marker last drawn (x0, x1, y0, y1, display pixels) and the sum bar's
// height in pixels.
void GetPDAdjustmentMarker(i16 marker[4], i32* bar);

// The ADC of source 1024 and the amplifier unit's oscillator as they were
// before an adjustment, and their set-up for it.
struct PDAdjustmentSaved {
  u32 gain = 1;
  i32 offset = 0;
  i16 oscillator = 0;
};
// Saves the ADC gain and offset of source 1024 and sets them to 1 and 0.
PDAdjustmentSaved SavePDAdjustmentADC();
void RestorePDAdjustmentADC(const PDAdjustmentSaved& saved);
