// FFTW's single-precision library for the FFT benchmarks, loaded at run time
// so that the libraries never depend on it (libfftw3-single3 where it is
// installed; `ok` is false elsewhere), and the random complex input both
// benchmarks transform.
#pragma once
#include <dlfcn.h>

#include <cstddef>
#include <random>
#include <vector>

#include "base/types.h"

namespace vorlan::bench {

struct Fftw {
  using Plan = void*;
  static constexpr int kForward = -1;
  static constexpr unsigned kMeasure = 0;
  static constexpr unsigned kEstimate = 1u << 6;

  Plan (*plan1d)(int, void*, void*, int, unsigned) = nullptr;
  Plan (*plan2d)(int, int, void*, void*, int, unsigned) = nullptr;
  void (*execute)(Plan) = nullptr;
  void (*destroy)(Plan) = nullptr;
  bool ok = false;

  Fftw() {
    void* h = dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    plan1d = reinterpret_cast<decltype(plan1d)>(dlsym(h, "fftwf_plan_dft_1d"));
    plan2d = reinterpret_cast<decltype(plan2d)>(dlsym(h, "fftwf_plan_dft_2d"));
    execute = reinterpret_cast<decltype(execute)>(dlsym(h, "fftwf_execute"));
    destroy = reinterpret_cast<decltype(destroy)>(dlsym(h, "fftwf_destroy_plan"));
    ok = plan1d && plan2d && execute && destroy;
  }
};

// Loaded on first use, once per program.
inline const Fftw& GetFftw() {
  static const Fftw f;
  return f;
}

// n complex values, each part uniform in [-1, 1), the same every run.
inline std::vector<f32> RandomComplex(std::size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<f32> u(-1, 1);
  std::vector<f32> v(2 * n);
  for (auto& x : v) x = u(rng);
  return v;
}

}  // namespace vorlan::bench
