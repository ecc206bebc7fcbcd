#include "platform/sim_sample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"

namespace vorlan::platform {

namespace {
SimSampleParams g_params;
std::atomic<SurfacePotentialMap> g_surface_potential{nullptr};
// Whether the JKR tip is in contact after the last deflection asked for.
std::atomic<bool> g_jkr_touching{false};

// The JKR contact of radius a: force, indentation and the cantilever base
// height (relative to the surface) that holds it, K = 4/3 E* and the work
// of adhesion from the pull-off force 3/2 pi w R.
struct JkrContact {
  double K, W, R, k;
  explicit JkrContact(const SimSampleParams& p)
      : K(4.0 / 3.0 * p.modulus_gpa),
        W(2.0 * std::max(p.adhesion_nn, 0.0) / (3.0 * M_PI * p.tip_radius_nm)),
        R(p.tip_radius_nm),
        k(p.spring_n_per_m) {}
  double Force(double a) const {
    return K * a * a * a / R - std::sqrt(6 * M_PI * W * K * a * a * a);
  }
  double Indentation(double a) const { return a * a / R - std::sqrt(8 * M_PI * W * a / (3 * K)); }
  double Base(double a) const { return -Indentation(a) - Force(a) / k; }
  // The contact radius where the stable branch ends: the base is highest.
  double BranchEnd() const {
    const double a0 = std::cbrt(6 * M_PI * W * R * R / K);
    double lo = 0.0, hi = 4 * a0;
    for (int i = 0; i < 200 && hi > lo; ++i) {
      const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      if (Base(m1) < Base(m2))
        lo = m1;
      else
        hi = m2;
    }
    return (lo + hi) / 2;
  }
  // The force on the stable branch with the base at z (below its end).
  double BranchForce(double z, double a_end) const {
    double lo = a_end, hi = std::max(2 * a_end, R * 1e-3);
    for (int i = 0; i < 200 && Base(hi) > z; ++i) hi *= 2;
    for (int i = 0; i < 100; ++i) {
      const double mid = (lo + hi) / 2;
      (Base(mid) > z ? lo : hi) = mid;
    }
    return Force((lo + hi) / 2);
  }
};

double JkrForceNn(double z_nm) {
  const SimSampleParams& p = g_params;
  if (!(p.modulus_gpa > 0.0) || !(p.tip_radius_nm > 0.0)) return 0.0;
  const JkrContact jkr(p);
  // The branch's end is found once for each contact (a map reads it at
  // every point).
  thread_local double held[5] = {}, a_end = 0.0, z_end = 0.0;
  const double key[5] = {jkr.K, jkr.W, jkr.R, jkr.k, 1.0};
  if (!std::equal(key, key + 5, held)) {
    std::copy(key, key + 5, held);
    a_end = jkr.BranchEnd();
    z_end = jkr.Base(a_end);
  }
  const double z = z_nm - p.contact_nm;
  const bool touching = z <= 0.0 || (g_jkr_touching.load() && z <= z_end);
  g_jkr_touching.store(touching);
  return touching ? jkr.BranchForce(z, a_end) : 0.0;
}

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
void ResetSimSample() {
  g_params = SimSampleParams{};
  g_jkr_touching.store(false);
  g_surface_potential.store(nullptr);
}

void SetSurfacePotentialMap(SurfacePotentialMap map) { g_surface_potential.store(map); }

double SurfacePotentialVolts(double x_nm, double y_nm) {
  const SurfacePotentialMap map = g_surface_potential.load();
  return map ? map(x_nm, y_nm) : 0.0;
}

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
  return (p.jkr_contact ? JkrForceNn(z_nm) : TipForceNn(z_nm)) / p.spring_n_per_m *
         p.sensitivity_v_per_nm;
}

double FrictionVolts(int direction) {
  const SimSampleParams& p = g_params;
  return direction * p.friction_coefficient * (p.load_nn + p.adhesion_nn) * p.friction_v_per_nn;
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
