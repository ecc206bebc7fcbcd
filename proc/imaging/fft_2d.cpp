#include "proc/imaging/fft_2d.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/fft.h"

// The row and column transforms repeat base/fft.cpp butterfly for
// butterfly: the same bit-reversal, the same split-radix butterflies on the
// same values, the same twiddle factors (ForEachFftTwiddle), the same
// single-precision operations (no contraction: the build has
// -ffp-contract=off), the same exact conjugations and the same exact 1/n
// scaling. Only the data layout and the order of independent butterflies
// differ: element j of several rows (or columns) sits in the lanes of a
// vector, so each vector operation does for all of them what the 1-D kernel
// does for one, and the butterflies run depth first (each sub-transform
// finished while it is in the cache) instead of stage by stage. Each
// butterfly still reads the values the 1-D kernel's reads, so the results
// are identical. The bit-reversal and the conjugation on entry are folded into
// the gather, the scaling and the conjugation on exit into the scatter; both
// are exact.

namespace {

#define VORLAN_FFT_INLINE inline __attribute__((always_inline))

// The vector helpers are all inlined into the transform of their
// instruction set; no vector crosses a call, so g++'s note that AVX vectors
// would pass differently in a call does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Rows or columns transformed between two progress reports, whatever the
// vector width; the columns of one batch are gathered together, so each row
// is read two cache lines at a time.
constexpr int kBatch = 16;
constexpr std::size_t kAlign = 64;
constexpr i32 kMaxLog2 = 12;

// L lanes of single precision: in the block (aligned) and in the image
// (only as aligned as its floats).
template <int L>
struct Vec {
  typedef f32 Block __attribute__((vector_size(L * sizeof(f32)), may_alias));
  typedef f32 Loose __attribute__((vector_size(L * sizeof(f32)), aligned(4), may_alias));
};

// Twiddles of every stage k = 2..m, j = 1..2^(k-2), in that order:
// 2^(m-1) - 1 entries; stage k starts at entry 2^(k-2) - 1.
std::size_t TwiddleCount(i32 m) { return (std::size_t{1} << (m - 1)) - 1; }

void FillTwiddles(FftTwiddle* t, i32 m) {
  for (i32 k = 2; k <= m; ++k) ForEachFftTwiddle(k, [&](int, const FftTwiddle& w) { *t++ = w; });
}

// rev[i]: the index the 1-D kernel's bit-reversal swaps with i.
void FillBitReverse(i32* rev, int n) {
  for (int i = 0; i < n; ++i) rev[i] = i;
  int j = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (i < j) std::swap(rev[i], rev[j]);
    int k = n >> 1;
    while (k <= j) {
      j -= k;
      k >>= 1;
    }
    j += k;
  }
}

// The split-radix transform of the bit-reversed elements base..base+size-1
// is that of its first half, then of each of its last two quarters, then the
// L-shaped butterflies across it; one of two elements is one butterfly, one
// of four the butterfly of its first two elements, then the L-shaped one
// (a single step). The schedule lists these steps depth first, each as
// base << 5 | log2(size): fewer than n entries.
constexpr i32 kStepShift = 5;

i32* FillSchedule(i32* out, int base, int size) {
  if (size < 2) return out;
  if (size > 4) {
    out = FillSchedule(out, base, size / 2);
    out = FillSchedule(out, base + size / 2, size / 4);
    out = FillSchedule(out, base + 3 * size / 4, size / 4);
  }
  *out++ = base << kStepShift | std::countr_zero(static_cast<unsigned>(size));
  return out;
}

std::size_t BlockBytes(i32 m) { return (std::size_t{1} << m) * 2 * kBatch * sizeof(f32); }

// The work area: the batch's blocks, then per direction its twiddles, its
// bit-reversal table and its schedule.
struct Layout {
  std::size_t block, twiddlesX, twiddlesY, revX, revY, scheduleX, scheduleY, end;
};

Layout LayoutFor(i32 log2Ny, i32 log2Nx) {
  const std::size_t nx = std::size_t{1} << log2Nx, ny = std::size_t{1} << log2Ny;
  Layout l{};
  l.block = 0;
  l.twiddlesX = l.block + BlockBytes(std::max(log2Nx, log2Ny));
  l.twiddlesY = l.twiddlesX + TwiddleCount(log2Nx) * sizeof(FftTwiddle);
  l.revX = l.twiddlesY + TwiddleCount(log2Ny) * sizeof(FftTwiddle);
  l.revY = l.revX + nx * sizeof(i32);
  l.scheduleX = l.revY + ny * sizeof(i32);
  l.scheduleY = l.scheduleX + nx * sizeof(i32);
  l.end = l.scheduleY + ny * sizeof(i32);
  return l;
}

struct Direction {
  i32 log2N;
  const FftTwiddle* twiddles;
  const i32* rev;
  const i32* schedule;
  i32 scheduleLength;  // fewer than n
};

struct Plan {
  f32* data;
  f32* block;
  Direction x, y;
  bool forward;
  const Fft2DProgress* progress;
};

// Element e of a block of L lanes: its real parts, one a lane, then its
// imaginary parts.
template <int L>
VORLAN_FFT_INLINE typename Vec<L>::Block* Re(f32* block, std::size_t e) {
  return reinterpret_cast<typename Vec<L>::Block*>(block + e * 2 * L);
}
template <int L>
VORLAN_FFT_INLINE typename Vec<L>::Block* Im(f32* block, std::size_t e) {
  return reinterpret_cast<typename Vec<L>::Block*>(block + e * 2 * L + L);
}

template <int L>
VORLAN_FFT_INLINE void Pair(f32* b, int i) {
  using V = typename Vec<L>::Block;
  const V ar = *Re<L>(b, i), ai = *Im<L>(b, i);
  const V br = *Re<L>(b, i + 1), bi = *Im<L>(b, i + 1);
  *Re<L>(b, i) = ar + br;
  *Im<L>(b, i) = ai + bi;
  *Re<L>(b, i + 1) = ar - br;
  *Im<L>(b, i + 1) = ai - bi;
}

template <int L>
VORLAN_FFT_INLINE void LButterfly(f32* b, int i0, int q, const FftTwiddle& w) {
  using V = typename Vec<L>::Block;
  V* z0r = Re<L>(b, i0);
  V* z0i = Im<L>(b, i0);
  V* z1r = Re<L>(b, i0 + q);
  V* z1i = Im<L>(b, i0 + q);
  V* z2r = Re<L>(b, i0 + 2 * q);
  V* z2i = Im<L>(b, i0 + 2 * q);
  V* z3r = Re<L>(b, i0 + 3 * q);
  V* z3i = Im<L>(b, i0 + 3 * q);
  const V r2 = *z2r * w.c1 + *z2i * w.s1;
  const V i2 = *z2i * w.c1 - *z2r * w.s1;
  const V r3 = *z3r * w.c3 + *z3i * w.s3;
  const V i3 = *z3i * w.c3 - *z3r * w.s3;
  const V tr = r2 + r3, ti = i2 + i3;
  const V ur = r2 - r3, ui = i2 - i3;
  const V r0 = *z0r, i0v = *z0i;
  *z2r = r0 - tr;
  *z2i = i0v - ti;
  *z0r = r0 + tr;
  *z0i = i0v + ti;
  const V r1 = *z1r, i1 = *z1i;
  *z3r = r1 - ui;
  *z3i = i1 + ur;
  *z1r = r1 + ui;
  *z1i = i1 - ur;
}

// A transform of four elements: Pair, then LButterfly, in registers.
template <int L>
VORLAN_FFT_INLINE void Four(f32* b, int i0, const FftTwiddle& w) {
  using V = typename Vec<L>::Block;
  const V ar = *Re<L>(b, i0), ai = *Im<L>(b, i0);
  const V br = *Re<L>(b, i0 + 1), bi = *Im<L>(b, i0 + 1);
  const V z2r = *Re<L>(b, i0 + 2), z2i = *Im<L>(b, i0 + 2);
  const V z3r = *Re<L>(b, i0 + 3), z3i = *Im<L>(b, i0 + 3);
  const V r0 = ar + br, i0v = ai + bi, r1 = ar - br, i1 = ai - bi;
  const V r2 = z2r * w.c1 + z2i * w.s1;
  const V i2 = z2i * w.c1 - z2r * w.s1;
  const V r3 = z3r * w.c3 + z3i * w.s3;
  const V i3 = z3i * w.c3 - z3r * w.s3;
  const V tr = r2 + r3, ti = i2 + i3;
  const V ur = r2 - r3, ui = i2 - i3;
  *Re<L>(b, i0 + 2) = r0 - tr;
  *Im<L>(b, i0 + 2) = i0v - ti;
  *Re<L>(b, i0) = r0 + tr;
  *Im<L>(b, i0) = i0v + ti;
  *Re<L>(b, i0 + 3) = r1 - ui;
  *Im<L>(b, i0 + 3) = i1 + ur;
  *Re<L>(b, i0 + 1) = r1 + ui;
  *Im<L>(b, i0 + 1) = i1 - ur;
}

// The 1-D kernel's transform of the bit-reversed block, on every lane.
template <int L>
VORLAN_FFT_INLINE void TransformBlock(f32* b, const Direction& d) {
  for (i32 s = 0; s < d.scheduleLength; ++s) {
    const int base = d.schedule[s] >> kStepShift;
    const int k = d.schedule[s] & ((1 << kStepShift) - 1);
    if (k == 1) {
      Pair<L>(b, base);
      continue;
    }
    if (k == 2) {
      Four<L>(b, base, d.twiddles[0]);
      continue;
    }
    const int q = 1 << (k - 2);
    const FftTwiddle* t = d.twiddles + (q - 1);
    for (int j = 0; j < q; ++j) LButterfly<L>(b, base + j, q, t[j]);
  }
}

// Lane shuffles: the even and the odd lanes of (a, b), and their inverse;
// the first and the second halves of a and b interleaved.
template <int L, std::size_t... I>
VORLAN_FFT_INLINE auto Evens(const typename Vec<L>::Block& a, const typename Vec<L>::Block& b,
                             std::index_sequence<I...>) {
  return __builtin_shufflevector(a, b, (2 * I)...);
}
template <int L, std::size_t... I>
VORLAN_FFT_INLINE auto Odds(const typename Vec<L>::Block& a, const typename Vec<L>::Block& b,
                            std::index_sequence<I...>) {
  return __builtin_shufflevector(a, b, (2 * I + 1)...);
}
template <int L, std::size_t H, std::size_t... I>
VORLAN_FFT_INLINE auto Interleave(const typename Vec<L>::Block& a, const typename Vec<L>::Block& b,
                                  std::index_sequence<I...>) {
  return __builtin_shufflevector(a, b, (H + I / 2 + (I % 2) * L)...);
}
template <int L>
VORLAN_FFT_INLINE typename Vec<L>::Block Low(const typename Vec<L>::Block& a,
                                             const typename Vec<L>::Block& b) {
  return Interleave<L, 0>(a, b, std::make_index_sequence<L>());
}
template <int L>
VORLAN_FFT_INLINE typename Vec<L>::Block High(const typename Vec<L>::Block& a,
                                              const typename Vec<L>::Block& b) {
  return Interleave<L, L / 2>(a, b, std::make_index_sequence<L>());
}

// L interleaved complex values into their real and imaginary parts, and
// back.
template <int L>
VORLAN_FFT_INLINE void Split(const f32* src, typename Vec<L>::Block& re,
                             typename Vec<L>::Block& im) {
  using U = typename Vec<L>::Loose;
  const typename Vec<L>::Block lo = *reinterpret_cast<const U*>(src);
  const typename Vec<L>::Block hi = *reinterpret_cast<const U*>(src + L);
  re = Evens<L>(lo, hi, std::make_index_sequence<L>());
  im = Odds<L>(lo, hi, std::make_index_sequence<L>());
}
template <int L>
VORLAN_FFT_INLINE void Join(f32* dst, const typename Vec<L>::Block& re,
                            const typename Vec<L>::Block& im) {
  using U = typename Vec<L>::Loose;
  *reinterpret_cast<U*>(dst) = Low<L>(re, im);
  *reinterpret_cast<U*>(dst + L) = High<L>(re, im);
}

// v[k] lane t becomes v[t] lane k. Four and eight lanes use the shuffles
// that stay within 128-bit halves (one instruction each without AVX-512);
// sixteen lanes take log2(16) rounds of interleaving, each one two-source
// permutation.
template <int L>
VORLAN_FFT_INLINE void Transpose(typename Vec<L>::Block* v) {
  using V = typename Vec<L>::Block;
  if constexpr (L == 4) {
    const V t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
    const V t1 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
    const V t2 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
    const V t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    v[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
  } else if constexpr (L == 8) {
    V t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
      t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
      for (int h = 0; h < 2; ++h) {
        u[i + 2 * h] = __builtin_shufflevector(t[i + h], t[i + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 2 * h + 1] =
            __builtin_shufflevector(t[i + h], t[i + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
      }
    }
    for (int c = 0; c < 4; ++c) {
      v[c] = __builtin_shufflevector(u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
      v[c + 4] = __builtin_shufflevector(u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
  } else {
    V t[L];
    for (int round = 1; round < L; round *= 2) {
      for (int i = 0; i < L / 2; ++i) {
        t[2 * i] = Low<L>(v[i], v[i + L / 2]);
        t[2 * i + 1] = High<L>(v[i], v[i + L / 2]);
      }
      for (int i = 0; i < L; ++i) v[i] = t[i];
    }
  }
}

// Rows r0..r0+L-1 into the block's lanes in bit-reversed order, conjugated
// for the inverse. L complex values of each row are two vectors, of the
// first and of the last L/2 values, real and imaginary parts alternating;
// transposing the L first vectors gives the real and imaginary parts of
// the first L/2 values across the rows, the last ones those of the rest.
template <int L>
VORLAN_FFT_INLINE void GatherRows(const Plan& p, f32* b, int r0) {
  using V = typename Vec<L>::Block;
  using U = typename Vec<L>::Loose;
  const int nx = 1 << p.x.log2N;
  for (int j0 = 0; j0 < nx; j0 += L) {
    V lo[L], hi[L];
    for (int k = 0; k < L; ++k) {
      const f32* src = p.data + 2 * (static_cast<std::size_t>(r0 + k) * nx + j0);
      lo[k] = *reinterpret_cast<const U*>(src);
      hi[k] = *reinterpret_cast<const U*>(src + L);
    }
    Transpose<L>(lo);
    Transpose<L>(hi);
    for (int t = 0; t < L / 2; ++t) {
      const i32 e = p.x.rev[j0 + t], f = p.x.rev[j0 + L / 2 + t];
      *Re<L>(b, e) = lo[2 * t];
      *Im<L>(b, e) = p.forward ? lo[2 * t + 1] : -lo[2 * t + 1];
      *Re<L>(b, f) = hi[2 * t];
      *Im<L>(b, f) = p.forward ? hi[2 * t + 1] : -hi[2 * t + 1];
    }
  }
}

template <int L>
VORLAN_FFT_INLINE void ScatterRows(const Plan& p, f32* b, int r0) {
  using V = typename Vec<L>::Block;
  using U = typename Vec<L>::Loose;
  const int nx = 1 << p.x.log2N;
  const f32 scale = 1.0f / static_cast<f32>(nx);
  for (int j0 = 0; j0 < nx; j0 += L) {
    V v[2 * L];  // the first L/2 values, then the rest, as GatherRows reads them
    for (int t = 0; t < L; ++t) {
      V re = *Re<L>(b, j0 + t), im = *Im<L>(b, j0 + t);
      if (p.forward) {
        re = re * scale;
        im = im * scale;
      } else {
        im = -im;
      }
      v[2 * t] = re;
      v[2 * t + 1] = im;
    }
    Transpose<L>(v);
    Transpose<L>(v + L);
    for (int k = 0; k < L; ++k) {
      f32* dst = p.data + 2 * (static_cast<std::size_t>(r0 + k) * nx + j0);
      *reinterpret_cast<U*>(dst) = v[k];
      *reinterpret_cast<U*>(dst + L) = v[L + k];
    }
  }
}

// Columns c0..c0+kBatch-1 into kBatch / L blocks, each row in bit-reversed
// place, conjugated for the inverse.
template <int L>
VORLAN_FFT_INLINE void GatherColumns(const Plan& p, int c0) {
  using V = typename Vec<L>::Block;
  const int nx = 1 << p.x.log2N, ny = 1 << p.y.log2N;
  const std::size_t blockFloats = static_cast<std::size_t>(ny) * 2 * L;
  for (int j = 0; j < ny; ++j) {
    const f32* src = p.data + 2 * (static_cast<std::size_t>(j) * nx + c0);
    const i32 e = p.y.rev[j];
    for (int g = 0; g < kBatch / L; ++g) {
      V re, im;
      Split<L>(src + 2 * L * g, re, im);
      f32* b = p.block + g * blockFloats;
      *Re<L>(b, e) = re;
      *Im<L>(b, e) = p.forward ? im : -im;
    }
  }
}

template <int L>
VORLAN_FFT_INLINE void ScatterColumns(const Plan& p, int c0) {
  using V = typename Vec<L>::Block;
  const int nx = 1 << p.x.log2N, ny = 1 << p.y.log2N;
  const std::size_t blockFloats = static_cast<std::size_t>(ny) * 2 * L;
  const f32 scale = 1.0f / static_cast<f32>(ny);
  for (int j = 0; j < ny; ++j) {
    f32* dst = p.data + 2 * (static_cast<std::size_t>(j) * nx + c0);
    for (int g = 0; g < kBatch / L; ++g) {
      f32* b = p.block + g * blockFloats;
      V re = *Re<L>(b, j), im = *Im<L>(b, j);
      if (p.forward) {
        re = re * scale;
        im = im * scale;
      } else {
        im = -im;
      }
      Join<L>(dst + 2 * L * g, re, im);
    }
  }
}

// Images narrower or lower than a batch: lane by lane, the lanes without
// a row or column of their own left zero.
template <int L>
void GatherScalar(const Plan& p, const Direction& d, f32* b, std::size_t first, std::size_t along,
                  std::size_t across, int count) {
  const int n = 1 << d.log2N;
  std::memset(b, 0, static_cast<std::size_t>(n) * 2 * L * sizeof(f32));
  for (int k = 0; k < count; ++k) {
    for (int j = 0; j < n; ++j) {
      const f32* src = p.data + 2 * ((first + k) * across + j * along);
      b[d.rev[j] * 2 * L + k] = src[0];
      b[d.rev[j] * 2 * L + L + k] = p.forward ? src[1] : -src[1];
    }
  }
}

template <int L>
void ScatterScalar(const Plan& p, const Direction& d, const f32* b, std::size_t first,
                   std::size_t along, std::size_t across, int count) {
  const int n = 1 << d.log2N;
  const f32 scale = 1.0f / static_cast<f32>(n);
  for (int k = 0; k < count; ++k) {
    for (int j = 0; j < n; ++j) {
      f32* dst = p.data + 2 * ((first + k) * across + j * along);
      const f32 re = b[j * 2 * L + k], im = b[j * 2 * L + L + k];
      dst[0] = p.forward ? re * scale : re;
      dst[1] = p.forward ? im * scale : -im;
    }
  }
}

bool Continue(const Plan& p, i32 done) {
  const i32 total = (1 << p.x.log2N) + (1 << p.y.log2N);
  return p.progress == nullptr || p.progress->step == nullptr ||
         p.progress->step(p.progress->context, done, total);
}

template <int L>
VORLAN_FFT_INLINE bool Transform(const Plan& p) {
  const int nx = 1 << p.x.log2N, ny = 1 << p.y.log2N;
  const bool wide = nx >= kBatch, tall = ny >= kBatch;
  for (int r0 = 0; r0 < ny; r0 += kBatch) {
    if (!Continue(p, r0)) return false;
    for (int g = 0; g < kBatch && r0 + g < ny; g += L) {
      if (wide && tall) {
        GatherRows<L>(p, p.block, r0 + g);
        TransformBlock<L>(p.block, p.x);
        ScatterRows<L>(p, p.block, r0 + g);
      } else {
        const int count = std::min(L, ny - r0 - g);
        GatherScalar<L>(p, p.x, p.block, r0 + g, 1, nx, count);
        TransformBlock<L>(p.block, p.x);
        ScatterScalar<L>(p, p.x, p.block, r0 + g, 1, nx, count);
      }
    }
  }
  for (int c0 = 0; c0 < nx; c0 += kBatch) {
    if (!Continue(p, ny + c0)) return false;
    if (wide) {
      GatherColumns<L>(p, c0);
      for (int g = 0; g < kBatch / L; ++g)
        TransformBlock<L>(p.block + static_cast<std::size_t>(g) * ny * 2 * L, p.y);
      ScatterColumns<L>(p, c0);
      continue;
    }
    for (int g = 0; g < nx; g += L) {
      const int count = std::min(L, nx - g);
      GatherScalar<L>(p, p.y, p.block, g, nx, 1, count);
      TransformBlock<L>(p.block, p.y);
      ScatterScalar<L>(p, p.y, p.block, g, nx, 1, count);
    }
  }
  return Continue(p, nx + ny);
}

bool TransformBaseline(const Plan& p) { return Transform<4>(p); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool TransformAvx2(const Plan& p) { return Transform<8>(p); }
__attribute__((target("avx512f"))) bool TransformAvx512(const Plan& p) { return Transform<16>(p); }
#endif

bool Supported(Fft2DIsa isa) {
  switch (isa) {
    case Fft2DIsa::kBaseline: return true;
#if defined(__x86_64__)
    case Fft2DIsa::kAvx2: return __builtin_cpu_supports("avx2");
    case Fft2DIsa::kAvx512: return __builtin_cpu_supports("avx512f");
#else
    default: return false;
#endif
  }
  return false;
}

Fft2DIsa Best() {
  for (Fft2DIsa isa : {Fft2DIsa::kAvx512, Fft2DIsa::kAvx2})
    if (Supported(isa)) return isa;
  return Fft2DIsa::kBaseline;
}

Fft2DIsa g_isa = Best();

Direction Prepare(u8* base, std::size_t twiddles, std::size_t rev, std::size_t schedule,
                  i32 log2N) {
  auto* t = reinterpret_cast<FftTwiddle*>(base + twiddles);
  auto* r = reinterpret_cast<i32*>(base + rev);
  auto* s = reinterpret_cast<i32*>(base + schedule);
  FillTwiddles(t, log2N);
  FillBitReverse(r, 1 << log2N);
  const i32 length = static_cast<i32>(FillSchedule(s, 0, 1 << log2N) - s);
  return Direction{log2N, t, r, s, length};
}

}  // namespace

bool UseFft2DIsa(Fft2DIsa isa) {
  if (!Supported(isa)) return false;
  g_isa = isa;
  return true;
}

std::size_t FFT2DWorkBytes(i32 log2Ny, i32 log2Nx) {
  if (log2Nx < 1 || log2Nx > kMaxLog2 || log2Ny < 1 || log2Ny > kMaxLog2) return 0;
  return LayoutFor(log2Ny, log2Nx).end + kAlign;
}

bool FFT2D(f32* data, void* work, i32 log2Ny, i32 log2Nx, i32 forward,
           const Fft2DProgress* progress) {
  if (data == nullptr || work == nullptr || FFT2DWorkBytes(log2Ny, log2Nx) == 0) return false;
  auto* base = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(work) + kAlign - 1) &
                                     ~std::uintptr_t{kAlign - 1});
  const Layout l = LayoutFor(log2Ny, log2Nx);
  const Plan p{data,
               reinterpret_cast<f32*>(base + l.block),
               Prepare(base, l.twiddlesX, l.revX, l.scheduleX, log2Nx),
               Prepare(base, l.twiddlesY, l.revY, l.scheduleY, log2Ny),
               forward != 0,
               progress};
  switch (g_isa) {
#if defined(__x86_64__)
    case Fft2DIsa::kAvx512: return TransformAvx512(p);
    case Fft2DIsa::kAvx2: return TransformAvx2(p);
#endif
    default: return TransformBaseline(p);
  }
}
