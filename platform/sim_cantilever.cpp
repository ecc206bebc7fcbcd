#include "platform/sim_cantilever.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace vorlan::platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The unit's settings thread, the worker that sweeps and the A/D
// simulation meet here; no other lock is taken while this one is held.
std::mutex g_mutex;
SimCantileverParams g_params;
SimCantileverDrive g_drive;
std::mt19937 g_noise{1};

double Noise() {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  return g_params.noise_volts * unit(g_noise);
}

double ResonanceKhz(double bias_v) {
  const double d = bias_v - g_params.cpd_volts;
  return g_params.f0_khz + (g_params.force_shift_hz - g_params.es_shift_hz * d * d) / 1000.0;
}

double ElectrostaticFactor(double bias_v) {
  const double d = bias_v - g_params.cpd_volts;
  return std::max(0.0, 1.0 - g_params.es_amplitude * d * d);
}

double WrapDegrees(double p) {
  p = std::fmod(p + 180.0, 360.0);
  if (p < 0.0) p += 360.0;
  return p - 180.0;
}

// The loop phase of the drive, detector and shifter: 90 at the right one.
double LoopPhase() {
  return g_drive.phase_deg + (g_drive.pol_rev ? 180.0 : 0.0) + g_params.phase_offset_deg;
}

// The drive's distance from the resonance in half-widths: 2 Q (f - f0) / f0.
double Detuning(double bias_v) {
  const double f0 = ResonanceKhz(bias_v);
  return 2.0 * g_params.q * (g_drive.freq_khz - f0) / f0;
}

double AmplitudeVolts(double bias_v) {
  // The FM mode's loop excites the lever itself; in the other modes the
  // oscillator must be on.
  const bool fm = g_drive.mode == 4;  // not an acquisition mode: the unit's FM mode
  if ((!g_drive.osc && !fm) || g_params.q <= 0.0) return 0.0;
  const double drive = std::fabs(g_drive.amp_v) * g_params.response;
  if (fm) {
    // Self-excited: the oscillation grows best where the loop phase is 90.
    const double e = WrapDegrees(LoopPhase() - 90.0) * kPi / 180.0;
    return drive * (1.0 + std::cos(e)) / 2.0 * ElectrostaticFactor(bias_v);
  }
  return drive * ElectrostaticFactor(bias_v) / std::sqrt(1.0 + Detuning(bias_v) * Detuning(bias_v));
}

double PhaseDegrees(double bias_v) {
  const double response = 90.0 + std::atan(Detuning(bias_v)) * 180.0 / kPi;
  return WrapDegrees(response - 90.0 + LoopPhase());
}

double FmDetectorVolts(double bias_v) {
  if (g_drive.mode != 4) return 0.0;  // not an acquisition mode
  if (g_drive.second_generation && !g_drive.pll) {
    const double e = WrapDegrees(PhaseDegrees(bias_v) - 90.0) * kPi / 180.0;
    return 5.0 + 5.0 * std::sin(e);
  }
  if (g_drive.pll_range_hz <= 0) return 0.0;
  return (ResonanceKhz(bias_v) - g_drive.freq_khz) * 1000.0 * 10.0 / g_drive.pll_range_hz;
}

}  // namespace

SimCantileverParams SimCantilever() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_params;
}

void SimCantileverReset(const SimCantileverParams& params) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_params = params;
  g_noise.seed(g_params.seed);
}

void SimCantileverSetDrive(const SimCantileverDrive& drive) {
  std::lock_guard<std::mutex> hold(g_mutex);
  g_drive = drive;
}

SimCantileverDrive SimCantileverDriveNow() {
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_drive;
}

double SimCantileverVolts(int channel, double bias_v) {
  std::lock_guard<std::mutex> hold(g_mutex);
  switch (channel) {
    // The outputs are inverted: the library reads the negated volts.
    case kSimAmplitudeChannel: return -AmplitudeVolts(bias_v) + Noise();
    case kSimFmDetectorChannel: return -FmDetectorVolts(bias_v) + Noise();
    case kSimPhaseChannel: return -PhaseDegrees(bias_v) / 18.0 + Noise();
    default: return 0.0;
  }
}

double SimCantileverKelvinVolts(double bias_v) {
  std::lock_guard<std::mutex> hold(g_mutex);
  return bias_v - g_params.cpd_volts + Noise();
}

double SimCantileverResonanceKhz(double bias_v) {
  std::lock_guard<std::mutex> hold(g_mutex);
  return ResonanceKhz(bias_v);
}

}  // namespace vorlan::platform
