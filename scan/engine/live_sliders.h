// The live parameter sliders: each Shift operation describes one slider (or
// a group) for a controller, lock-in or ADC value in a SliderBlock (range,
// present value, end texts, steps) and asks the host to show it; the host
// then reports every movement through the scroll-bar callbacks, which write
// the new value into the controller, the lock-in amplifier or the ADC
// channel set. One static record per slider kind: a later button of the same
// kind overwrites it.
#pragma once
#include "base/types.h"

// Lock-in n is 0 or 1; another n is reported with the operation's name and
// lock-in 0 is used.
void ShiftLockInAmpFilterFreq(i16 n);
void ShiftLockInAmpOffsetCh1(i16 n);
void ShiftLockInAmpOffsetCh2(i16 n);
void ShiftLockInAmpRefPhase(i16 n);
void ShiftLockInAmpOscFreq(i16 n);
void ShiftLockInAmpOscLevel(i16 n);
void ShiftScanAngle();
void ShiftCurrent();
void ShiftBias();
void ShiftBackBias();
void ShiftBiasOffset();
void ShiftADCOffset();
void ShiftTiltXY();
void ShiftContrastBrightness();
void ShiftLift();
void ShiftTiltXYQuad();
void ShiftPicture();

// The data source whose ADC offset the id-120 slider moves.
void SetSliderADCSource(i32 source);
// The set-point slider is open (set by its button, cleared by the slider's
// final report).
void SetSetPointSliderActive(bool active);
bool SetPointSliderActive();

// The scroll-bar reports, by the number of values; 0 when the id is known.
// The one-value report always answers 0.
i16 SliderScrollBar1(i16 id, i16 flag, f32 v);
i16 SliderScrollBar2(i16 id, i16 flag, f32 x1, f32 x2);
i16 SliderScrollBar4(i16 id, i16 flag, f32 x1, f32 x2, f32 x3, f32 x4);
i16 SliderScrollBar5(i16 id, i16 flag, f32 x1, f32 x2, f32 x3, f32 x4, f32 x5);

// n non-zero: the second bias (in NC-AFM the second set-point) replaces the
// present value, which is kept; 0: the kept value comes back. Returns n.
i16 BiasClean(i16 n);
// While a bias-clean pulse runs: true with the bias it replaced (mV).
bool BiasCleanSavedBias(i32* mv);

// The multiplier of bias values: 20 in high-bias mode, else 1.
f64 HighBiasFactor();

// Back to the load-time state.
void ResetLiveSliders();
