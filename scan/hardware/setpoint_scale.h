// The logarithmic scale of the tunnel-current set-point DAC (16-bit offset
// binary on D/A channel 0): 4000 mV a decade, 0 mV at 10 nA, referred to the
// current-amplifier gain G.
#pragma once
#include "base/types.h"

// The current (nA) of a DAC code at a gain: 10^((mV + 4000) / 4000) / gain,
// at most 1000 / gain.
f64 DAC2CurrentSetpoint(u16 code, i16 gain);
// The same at the present amplifier gain G (getHAgain).
f64 DAC2CurrentSetpointG(u32 code);
// The larger and the smaller of DAC2CurrentSetpointG at codes 0 and 65535.
f64 MaxCurrentSetpoint();
f64 MinCurrentSetpoint();
// Clamps *current to the DAC's range at G, replaces it by the clamped value
// times G and stores the DAC code; nothing unless both pointers are given.
void CurrentSetpoint2DAC(f64* current, u32* code);
