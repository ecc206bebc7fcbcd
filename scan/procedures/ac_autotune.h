// The AC-mode (tapping) autotune of the KOLT amplifier unit: resonance,
// filters, drive to the output target, phase to 90 degrees, optional
// detuning, and the feedback set-point as a share of the amplitude. Runs on
// the worker of the cantilever autotune dialog; 0 success, 1 failure or
// stop.
#pragma once
#include "base/types.h"

i16 ACAutotune();
i16 ACOutputTuning(f64 f_khz, f64* amplitude);
i16 ACPhaseTuning(f64 f_khz);
// The second-generation unit's phase tuning: its phase signal reads 5.0 V
// at the wanted phase.
i16 ACPhaseTuningKOLT2(f64 f_khz);
// 1 when the phase signal reads 90 +- 0.5 degrees at the phase handed back.
i16 ACPhaseSearch(f64* phase);
i16 ACFrequencyTuning(f64 f_khz, f64* amplitude);

// What every autotune saves before it starts (AFM mode, feedback hold) and
// puts back at its end; success keeps the unit's tuned settings, failure
// returns the unit to its state before the autotune.
void SaveAutotuneState();
void RestoreAfterAutotune(i16 failed);

// The mean of `count` readings of a source with its ADC filter at
// `filter_hz` (volts), read on the host's thread.
f64 AutotuneSignalMean(i32 source, f64 filter_hz, i32 count);
// The drive (V) that scales `drive` by |target / reading|, held to
// 0..the unit's maximum; false when the reading is too small to scale by
// (a vanished signal would give an infinite drive).
[[nodiscard]] bool ScaledDrive(f64 drive, f64 target, f64 reading, f64* scaled);
