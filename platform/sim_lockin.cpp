/*
 * Scales two voltages, the signal amplitude and the lock-in's output, by one resonance curve.
 * Setting a frequency marks the oscillator as driven; until then the signal is taken at the centre
 * and the output is zero.
 */
#include "platform/sim_lockin.h"

#include <atomic>
#include <cmath>

namespace vorlan::platform {

namespace {

SimLockInResonance g_sample;
// Written by the lock-in's command thread, read by the A/D simulation.
std::atomic<double> g_frequency_khz{0.0};
std::atomic<bool> g_driven{false};

// The resonance curve, 1 at the centre.
double Response(double khz) {
  // A width of zero or less becomes 1e-9, which keeps the division finite.
  const double w = g_sample.width_khz > 0.0 ? g_sample.width_khz : 1e-9;
  const double d = (khz - g_sample.centre_khz) / w;
  return 1.0 / std::sqrt(1.0 + d * d);
}

}  // namespace

SimLockInResonance& SimLockInSample() { return g_sample; }

void SimLockInSetFrequency(double khz) {
  g_frequency_khz = khz;
  // Set after the frequency, so a reader that first sees the flag does not get the initial 0.
  g_driven = true;
}

bool SimLockInDriven() { return g_driven; }
double SimLockInFrequency() { return g_frequency_khz; }

double SimLockInSignalVolts() {
  return g_sample.peak_volts * Response(g_driven ? g_frequency_khz.load() : g_sample.centre_khz);
}

double SimLockInOutputVolts() {
  return g_driven ? g_sample.output_volts * Response(g_frequency_khz) : 0.0;
}

void SimLockInReset() {
  g_sample = SimLockInResonance{};
  g_frequency_khz = 0.0;
  g_driven = false;
}

}  // namespace vorlan::platform
