// The cantilever calculators: amplitudes, forces and frequency shifts from
// the current scanner's calibration record and the last frequency sweep's
// free amplitude and Q, and the mean live reading of a signal source. A
// missing calibration gives 0, never a failure.
#pragma once
#include "base/types.h"
#include "vorlan/export.h"

// |RMS-to-amplitude sensitivity x rms| (nm); 0 without an RMS calibration.
VORLAN_EXPORT f64 dl_CalcRMS2Amplitude(f64 rms);
// Spring constant x deflection sensitivity x (volts - zero-deflection
// voltage); 0 without a force calibration.
VORLAN_EXPORT f64 dl_CalcV2Force(f64 volts);
// 1 when the last frequency sweep left a non-zero free amplitude A0 and Q.
VORLAN_EXPORT i16 dl_CanCalcRMS2Force();
// Spring constant x (a0^2 - a^2) / (2 a Q) with a0 and a the amplitudes of
// A0 and of rms; 0 when rms, Q or A0 is 0 or the amplitude a is 0.
VORLAN_EXPORT f64 dl_CalcRMS2Force(f64 rms);
// (volts - FM-detector origin) / (10 V / PLL dynamic range) in Hz; 0 without
// an FM-detector calibration or a dynamic range.
VORLAN_EXPORT f64 dl_CalcFreqShift(f64 volts);
// Mean of `count` readings (volts) of a source with the filter of its ADC set
// to `filter_hz` for the readings; the output selection and the filter are
// restored. 0 for a count below 1.
VORLAN_EXPORT f64 dl_GetCurrentSignalValue(i32 source, f64 filter_hz, i32 count);

// Makes these the calculators the end-of-scan processing records AFM values
// with.
void InstallAFMCalculators();
