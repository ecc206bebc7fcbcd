// The cantilever calculators: amplitudes, forces and frequency shifts from
// the current scanner's calibration record and the last frequency sweep's
// free amplitude and Q, and the mean live reading of a signal source. A
// missing calibration gives 0, never a failure.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_calibration.h"

// Makes these the calculators the end-of-scan processing records AFM values
// with.
void InstallAFMCalculators();
