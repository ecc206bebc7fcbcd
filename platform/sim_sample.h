// The simulated specimen under the simulated microscope: a stepped surface
// with an atomic lattice and a little noise, and the physical models of the
// point spectra (tunnel current against bias and gap, cantilever deflection
// against Z). Every parameter is public and known, so tests can predict what
// the instrument measures.
#pragma once
#include <cstdint>

namespace vorlan::platform {

// The decay constant (per nm) of a barrier (eV) per square root of eV.
inline constexpr double kKappaPerSqrtEv = 5.1231;

struct SimSampleParams {
  // Terraces: the height rises by step_nm every terrace_nm along X.
  double step_nm = 0.31;
  double terrace_nm = 40.0;
  // Surface lattice: a square corrugation with the period of a 7 x 7
  // reconstructed silicon surface, whose single steps are 0.31 nm high.
  double lattice_nm = 2.69;
  double lattice_amp_nm = 0.05;
  // Uniform noise of this peak amplitude, a deterministic function of position.
  double noise_nm = 0.002;
  // One round bump (a Gaussian of this height and radius) centred at
  // (bump_x_nm, bump_y_nm): a feature that can be found in an image.
  double bump_nm = 0.0;
  double bump_radius_nm = 10.0;
  double bump_x_nm = 0.0;
  double bump_y_nm = 0.0;
  // Thermal drift: the whole sample moves at this velocity (nm per second of
  // the clock service's monotonic time).
  double drift_x_nm_per_s = 0.0;
  double drift_y_nm_per_s = 0.0;
  // Tunnelling through a barrier of barrier_ev: I = g0_na * sinh(bias_v /
  // v0) * exp(-2 kappa (gap - gap0)), kappa = sqrt(2 m barrier) / hbar
  // (kKappaPerSqrtEv x sqrt(barrier_ev) per nm; 3.81 eV gives 10 per nm).
  double g0_na = 1.0;
  double v0 = 0.5;
  double barrier_ev = (10.0 / kKappaPerSqrtEv) * (10.0 / kKappaPerSqrtEv);
  double gap0_nm = 1.0;
  // Force curve: a Hertz contact of a sphere of tip_radius_nm on a flat of
  // reduced modulus modulus_gpa below z = contact_nm, with the adhesion
  // adhesion_nn pulling at contact (DMT) and fading as a^2 / (d + a)^2 at a
  // distance d above it. The cantilever (spring_n_per_m) bends by force /
  // spring, read as sensitivity_v_per_nm volts per nm of bending.
  double contact_nm = 0.0;
  double modulus_gpa = 1.0;
  double tip_radius_nm = 10.0;
  double adhesion_nn = 1.0;
  double attract_range_nm = 1.0;
  double spring_n_per_m = 1.0;
  double sensitivity_v_per_nm = 0.05;
  // With jkr_contact the contact is JKR's instead (a sphere of
  // tip_radius_nm on a flat of reduced modulus modulus_gpa whose pull-off
  // force is adhesion_nn, no force out of contact), seen through the
  // cantilever: z is then the cantilever's base and the tip sits where the
  // base and the bending put it. The approach snaps into contact where the
  // tip reaches the surface; the retract holds on until the stable branch
  // ends and snaps off. The contact so depends on the way z came (a state
  // that ResetSimSample clears).
  bool jkr_contact = false;
  // Friction: sliding sideways in contact under the load load_nn, the tip
  // feels friction_coefficient x (load + adhesion) against its motion
  // (Coulomb friction, no stick), read as friction_v_per_nn volts per nN of
  // lateral force.
  double friction_coefficient = 0.3;
  double load_nn = 5.0;
  double friction_v_per_nn = 0.1;
  // Gaussian noise (volts, one standard deviation) on the current and
  // deflection signals, a deterministic function of noise_seed, the channel
  // and the conversion number.
  double signal_noise_v = 0.0;
  std::uint64_t noise_seed = 1;
};

// The parameters in force (defaults until a test changes them).
SimSampleParams& SimSample();
void ResetSimSample();

// Surface height in nm at a position in nm (lattice, bump and noise
// included), with the sample where the drift has moved it by now.
double SampleHeightNm(double x_nm, double y_nm);
double KappaPerNm(double barrier_ev);
// Tunnel current in nA at a bias (V) and a gap (nm).
double TunnelCurrentNa(double bias_v, double gap_nm);
// The gap (nm) at which the feedback holds the current that the set bias
// gives at the set gap, with the bias at bias_v; held between 0.05 nm and
// 100 nm above the set gap.
double FeedbackGapNm(double bias_v, double set_bias_v);
// Force on the tip in nN at a tip height z (nm; negative pushes in; positive
// repels).
double TipForceNn(double z_nm);
// Deflection signal in volts at a tip height z (with jkr_contact at a base
// height z, after the ones before it).
double DeflectionVolts(double z_nm);
// Lateral (friction) signal in volts of a tip sliding in `direction` (+1,
// -1; 0 at rest).
double FrictionVolts(int direction);
// The noise of conversion `conversion` of a channel (volts).
double SignalNoiseVolts(int channel, std::uint64_t conversion);

// The sample's surface potential (volts at a position in nm), a map that a
// test chooses; ResetSimSample takes it away (0 everywhere). With the bias
// on the sample it adds to the bias across the gap, so the electrostatic
// force on the cantilever vanishes at a bias of the cantilever's contact
// potential less the surface potential there.
using SurfacePotentialMap = double (*)(double x_nm, double y_nm);
void SetSurfacePotentialMap(SurfacePotentialMap map);
double SurfacePotentialVolts(double x_nm, double y_nm);

}  // namespace vorlan::platform
