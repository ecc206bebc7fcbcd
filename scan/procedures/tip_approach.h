// The automatic approach of the tip. The controller drives the coarse Z
// stage toward the sample while its coarse Z mode is on; the library
// watches the topography signal (the Z piezo's extension) and switches the
// mode off once the feedback has pulled the piezo back past the approach
// threshold, that is once the tip touched the surface. An approach may run
// with its own feedback settings (bias, filter, set-point, loop gain),
// which replace the scan's for its duration.
#pragma once
#include "base/types.h"

// One reading of the topography signal in volts, at ADC gain 1 and offset 0
// (restored after); `height`, when given, receives it in nm.
f64 ReadTopographySignal(f64* height);

// Starts (non-zero) or stops the approach; `use_approach_settings` swaps
// the approach feedback in on start and the scan's back on stop. Nothing
// when the approach already is as asked.
void TipApproach(i16 start, i16 use_approach_settings);
bool ApproachRunning();

// The scan's bias, filter, set-point and loop gain are kept and the
// approach's set; Restore puts the kept ones back.
void SaveApproachFeedback();
void RestoreApproachFeedback();

// One look at the topography signal while approaching: at or above the
// threshold (approach Z offset / (piezo voltage / 10)) the approach stops,
// the host's displays refresh, the tip counts as approached and a 1 kHz
// tone sounds for a second. An approach that has not arrived after
// kApproachStepLimit looks stops as well (feedback restored, not
// approached): it never runs on unwatched. True when this call stopped it.
inline constexpr u32 kApproachStepLimit = 20000;
bool CheckApproachCurrent();

// The approached flag: set when an approach reached the surface, cleared
// when the tip is retracted or the host says so.
bool GetApproachedFlag();
void SetApproachedFlag(bool approached);

// Puts the module back to its load-time state (start-up and tests).
void ResetTipApproach();
