// The NC-mode (frequency-modulation) autotune of the KOLT amplifier unit:
// resonance in AC mode, drive to the target RMS signal, FM mode, phase,
// the detector locked around the resonance, and the set-point at the
// detector's output plus the approach frequency shift (also the scanner's
// FM-detector origin). NCAutotune for the first-generation unit,
// NCAutotuneKOLT2 for the second; 0 success, 1 failure or stop.
#pragma once
#include "base/types.h"

i16 NCAutotune();
i16 NCAutotuneKOLT2();
// Sets the drive so that the amplitude signal crosses the target (drive
// may be null): 0 when reached.
i16 RMSSigAutotuneNC(i16 fm_mode, f64 target, f64 f_khz, f64* drive);
i16 NCPhaseSweep(i16 show, i16* polarity);
i16 NCCentreFrequency(f64* volts);
i16 PhaseScanKOLT2(f64 from_deg, f64 to_deg, i32 source, f64* phase, i16 pick, f64 threshold,
                   i16 show);
