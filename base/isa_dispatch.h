// Kernels compiled twice, for the x86-64 baseline and for AVX2, with each
// call taking the one the processor runs: the wider integer minimum,
// maximum, multiply and conversions make loops several times faster, and
// the results are the same either way (no fused multiply-add: the build
// keeps each rounding). A kernel body and the helpers it calls are declared
// VORLAN_KERNEL_BODY (always inlined), so they are compiled into both. The
// choice is ours rather than the compiler's target_clones: clang before 18
// names the dispatcher of such clones apart from the function, so calls
// from other files do not link.
#pragma once

#define VORLAN_KERNEL_BODY [[gnu::always_inline]] inline

namespace vorlan {

#if defined(__x86_64__)
template <auto Body, typename... Args>
__attribute__((target("avx2"))) auto RunAvx2(Args... args) {
  return Body(args...);
}

inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// The kernel compiled for the processor: AVX2 where it has it.
template <auto Body, typename... Args>
auto RunForProcessor(Args... args) {
#if defined(__x86_64__)
  if (HasAvx2()) return RunAvx2<Body>(args...);
#endif
  return Body(args...);
}

}  // namespace vorlan
