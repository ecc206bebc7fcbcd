// The sample signal the simulated lock-in amplifier detects: a resonance of
// the sample driven by the lock-in's oscillator, seen at the lock-in's
// output on the A/D input that serves the lock-in (channel 10), with the
// phase and amplitude the instrument's automatic adjustments settle on.
#pragma once

namespace vorlan::platform {

struct SimLockInResonance {
  double centre_khz = 32.768;  // resonance frequency
  double width_khz = 1.5;      // half width at half height
  double peak_volts = 0.0013;  // signal amplitude at the resonance
  double phase_deg = 37.5;     // signal phase against the reference
  double output_volts = 5.0;   // the lock-in's output at the resonance
};
// The resonance of the simulated sample (tests may move it).
SimLockInResonance& SimLockInSample();

// The oscillator frequency the simulated lock-in drives the sample at; until
// one is set the lock-in's output channel reads 0 V like any unused input.
void SimLockInSetFrequency(double khz);
bool SimLockInDriven();
double SimLockInFrequency();
// The signal amplitude at the present frequency (the centre when undriven).
double SimLockInSignalVolts();
// The lock-in's output: the output at the resonance scaled by the
// resonance curve at the present frequency; 0 when undriven.
double SimLockInOutputVolts();
// The sample's default resonance, not driven.
void SimLockInReset();

inline constexpr int kSimLockInChannel = 10;

}  // namespace vorlan::platform
