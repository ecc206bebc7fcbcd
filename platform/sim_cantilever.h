// The cantilever that the simulated KOLT amplifier unit drives: a damped
// oscillator with a chosen resonance, Q and drive response, seen on the
// unit's three signal outputs (A/D channels 7, 8 and 9). The unit publishes
// its drive (frequency, amplitude, phase shifter, mode) after each change;
// the A/D simulation reads the signals at the sample bias of the moment.
//
// - Amplitude (channel 7, RMS output, negative volts): in AC mode the
//   Lorentzian response at the drive frequency, response x drive at the
//   resonance and 1/sqrt(2) of it f0 / 2Q either side; in FM mode (4) the self-excited oscillation,
//   largest when the loop phase is right. The electrostatic force of a bias away from the contact
//   potential lowers it: factor 1 - es x (bias - cpd)^2.
// - FM detector (channel 8): 10 V per PLL dynamic range of the cantilever's
//   frequency above the oscillator, in FM mode only; the tip-sample force
//   and the electrostatic force shift the resonance. The second-generation
//   unit's channel 8 is its phase detector while its PLL is open: 5 V plus
//   5 V x the sine of the response phase's distance from the right loop
//   phase (0 there, rising as the phase shifter turns up).
// - Phase (channel 9, first-generation unit, -18 degrees per volt): the
//   response's phase (0 far below, 90 at, 180 far above the resonance,
//   45 and 135 at the half-power points) plus the
//   phase shifter, the polarity reversal (180) and the unit's own offset,
//   with 90 degrees read at the resonance when shifter + polarity + offset
//   make 90.
// - Kelvin loop output (channel 12): while the controller's KFM loop runs,
//   the sample bias's distance from the contact potential.
// Noise from a seeded generator is added to every reading.
#pragma once
#include <cstdint>

namespace vorlan::platform {

struct SimCantileverParams {
  double f0_khz = 150.0;         // free resonance
  double q = 300.0;              // quality factor
  double response = 2.0;         // amplitude volts at the resonance per drive volt
  double phase_offset_deg = 30;  // the unit's own phase between drive and detector
  double noise_volts = 1e-4;     // peak of the uniform noise on each reading
  std::uint32_t seed = 1;
  double force_shift_hz = 0.0;  // resonance shift by the tip-sample force
  double cpd_volts = 0.0;       // contact potential difference
  double es_amplitude = 0.01;   // relative amplitude loss per V^2 off the CPD
  double es_shift_hz = 1.0;     // resonance shift (down) per V^2 off the CPD
};
// The cantilever in use.
SimCantileverParams SimCantilever();
// Mounts a cantilever (the default one without an argument) and seeds the
// noise generator with its seed.
void SimCantileverReset(const SimCantileverParams& params = SimCantileverParams{});

// What the unit drives the cantilever with.
struct SimCantileverDrive {
  double freq_khz = 0.0;
  double amp_v = 0.0;
  bool osc = false;
  double phase_deg = 0.0;
  bool pol_rev = false;
  int mode = 1;
  int pll_range_hz = 152;
  bool pll = false;
  bool second_generation = false;
};
void SimCantileverSetDrive(const SimCantileverDrive& drive);
SimCantileverDrive SimCantileverDriveNow();

inline constexpr int kSimAmplitudeChannel = 7;
inline constexpr int kSimFmDetectorChannel = 8;
inline constexpr int kSimPhaseChannel = 9;
inline constexpr int kSimKelvinChannel = 12;

// The volts that A/D channel 7, 8 or 9 reads at a sample bias (0 for any
// other channel).
double SimCantileverVolts(int channel, double bias_v);

// The Kelvin loop's output at a sample bias while the loop runs.
double SimCantileverKelvinVolts(double bias_v);

// The resonance as the cantilever has it at a bias (kHz).
double SimCantileverResonanceKhz(double bias_v);

}  // namespace vorlan::platform
