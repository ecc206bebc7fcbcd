// The simulated specimen under the simulated microscope: a stepped surface
// with an atomic lattice and a little noise, and the physical models of the
// point spectra (tunnel current against bias and gap, cantilever deflection
// against Z). Every parameter is public and known, so tests can predict what
// the instrument measures.
#pragma once
#include <cstdint>

namespace vorlan::platform {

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
  // Tunnelling: I = g0_na * sinh(bias_v / v0) * exp(-2 kappa (gap - gap0)).
  double g0_na = 1.0;
  double v0 = 0.5;
  double kappa_per_nm = 10.0;
  double gap0_nm = 1.0;
  // Force curve: contact at z = contact_nm; linear deflection below it with
  // slope spring_v_per_nm (volts of deflection signal per nm of push), and an
  // attraction -attract_v * a^2 / (d + a)^2 at distance d above it.
  double contact_nm = 0.0;
  double spring_v_per_nm = 0.05;
  double attract_v = 0.2;
  double attract_range_nm = 1.0;
};

// The parameters in force (defaults until a test changes them).
SimSampleParams& SimSample();
void ResetSimSample();

// Surface height in nm at a position in nm (lattice and noise included).
double SampleHeightNm(double x_nm, double y_nm);
// Tunnel current in nA at a bias (V) and a gap (nm).
double TunnelCurrentNa(double bias_v, double gap_nm);
// Deflection signal in volts at a tip height z (nm; negative pushes in).
double DeflectionVolts(double z_nm);

}  // namespace vorlan::platform
