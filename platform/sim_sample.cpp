#include "platform/sim_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"

namespace vorlan::platform {

namespace {
SimSampleParams g_params;

// A hash of the position on a 0.01 nm grid, mapped to -1..1.
double PositionNoise(double x_nm, double y_nm) {
  const auto ix = static_cast<std::int64_t>(std::floor(x_nm * 100.0));
  const auto iy = static_cast<std::int64_t>(std::floor(y_nm * 100.0));
  std::uint64_t h = static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ULL ^
                    static_cast<std::uint64_t>(iy) * 0xC2B2AE3D27D4EB4FULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 32;
  return static_cast<double>(h % 2000001) / 1000000.0 - 1.0;
}
}  // namespace

SimSampleParams& SimSample() { return g_params; }
void ResetSimSample() { g_params = SimSampleParams{}; }

double SampleHeightNm(double x_nm, double y_nm) {
  const SimSampleParams& p = g_params;
  if (p.drift_x_nm_per_s != 0.0 || p.drift_y_nm_per_s != 0.0) {
    const double t = static_cast<double>(GetClock().Microseconds()) / 1e6;
    x_nm -= p.drift_x_nm_per_s * t;
    y_nm -= p.drift_y_nm_per_s * t;
  }
  double h = 0.0;
  if (p.terrace_nm > 0.0) h += std::floor(x_nm / p.terrace_nm) * p.step_nm;
  if (p.lattice_nm > 0.0) {
    const double k = 2.0 * M_PI / p.lattice_nm;
    h += p.lattice_amp_nm * 0.5 * (std::cos(k * x_nm) + std::cos(k * y_nm));
  }
  if (p.bump_nm != 0.0 && p.bump_radius_nm > 0.0) {
    const double dx = x_nm - p.bump_x_nm, dy = y_nm - p.bump_y_nm;
    h += p.bump_nm * std::exp(-(dx * dx + dy * dy) / (2.0 * p.bump_radius_nm * p.bump_radius_nm));
  }
  h += p.noise_nm * PositionNoise(x_nm, y_nm);
  return h;
}

double KappaPerNm(double barrier_ev) {
  return barrier_ev > 0.0 ? kKappaPerSqrtEv * std::sqrt(barrier_ev) : 0.0;
}

double TunnelCurrentNa(double bias_v, double gap_nm) {
  const SimSampleParams& p = g_params;
  return p.g0_na * std::sinh(bias_v / p.v0) *
         std::exp(-2.0 * KappaPerNm(p.barrier_ev) * (gap_nm - p.gap0_nm));
}

double FeedbackGapNm(double bias_v, double set_bias_v) {
  const SimSampleParams& p = g_params;
  const double lo = 0.05, hi = p.gap0_nm + 100.0;
  const double kappa = KappaPerNm(p.barrier_ev);
  const double set = std::fabs(std::sinh(set_bias_v / p.v0));
  const double now = std::fabs(std::sinh(bias_v / p.v0));
  if (!(kappa > 0.0)) return p.gap0_nm;
  // No current at the bias: the loop pushes the tip down to the surface;
  // none at the set bias: nothing holds it back.
  if (!(now > 0.0)) return lo;
  if (!(set > 0.0)) return hi;
  return std::clamp(p.gap0_nm + std::log(now / set) / (2.0 * kappa), lo, hi);
}

double TipForceNn(double z_nm) {
  const SimSampleParams& p = g_params;
  const double d = z_nm - p.contact_nm;
  if (d <= 0.0) {
    const double indent = -d;
    return 4.0 / 3.0 * p.modulus_gpa * std::sqrt(std::max(p.tip_radius_nm, 0.0)) *
               std::pow(indent, 1.5) -
           p.adhesion_nn;
  }
  const double a = p.attract_range_nm;
  return -p.adhesion_nn * a * a / ((d + a) * (d + a));
}

double DeflectionVolts(double z_nm) {
  const SimSampleParams& p = g_params;
  if (p.spring_n_per_m <= 0.0) return 0.0;
  return TipForceNn(z_nm) / p.spring_n_per_m * p.sensitivity_v_per_nm;
}

double SignalNoiseVolts(int channel, std::uint64_t conversion) {
  const SimSampleParams& p = g_params;
  if (p.signal_noise_v == 0.0) return 0.0;
  // Two uniform numbers from a hash of seed, channel and conversion, made
  // Gaussian (Box-Muller).
  auto mix = [](std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
  };
  const std::uint64_t h = mix(p.noise_seed * 0x9E3779B97F4A7C15ULL ^
                              static_cast<std::uint64_t>(channel) << 56 ^ conversion);
  const double u1 = (static_cast<double>(h >> 11) + 0.5) / 9007199254740992.0;
  const double u2 = (static_cast<double>(mix(h) >> 11) + 0.5) / 9007199254740992.0;
  return p.signal_noise_v * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

}  // namespace vorlan::platform
