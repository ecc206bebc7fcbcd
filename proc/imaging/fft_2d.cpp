#include "proc/imaging/fft_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The row and column transforms repeat base/fft.cpp step for step: the same
// bit-reversal, the same split-radix butterflies in the same order, the same
// twiddle factors from the same double-precision recurrence, the same
// single-precision operations (no contraction: the build has
// -ffp-contract=off), the same exact conjugations and the same exact 1/n
// scaling. Only the data layout differs: element j of sixteen rows (or
// columns) sits in sixteen lanes, so each vector operation does for sixteen
// transforms what the 1-D kernel does for one, with identical results. The
// bit-reversal and the conjugation on entry are folded into the gather, the
// scaling and the conjugation on exit into the scatter; both are exact.

namespace {

#define VORLAN_FFT_INLINE inline __attribute__((always_inline))

constexpr int kLanes = 16;
constexpr std::size_t kAlign = 64;
constexpr i32 kMaxLog2 = 12;
typedef f32 Lanes __attribute__((vector_size(kLanes * sizeof(f32)), may_alias));

// Twiddles of one butterfly group: w1 = c1 - i s1, w3 = c3 - i s3.
struct Twiddle {
  f32 c1, s1, c3, s3;
};

// Twiddles of every stage k = 2..m, j = 1..2^(k-2), in that order:
// 2^(m-1) - 1 entries.
std::size_t TwiddleCount(i32 m) { return (std::size_t{1} << (m - 1)) - 1; }

void FillTwiddles(Twiddle* t, i32 m) {
  for (int k = 2; k <= m; ++k) {
    const int S = 1 << k;
    const int q = S / 4;
    const f32 angle = static_cast<f32>(6.28318530717959 / S);
    const f64 c = std::cos(static_cast<f64>(angle));
    const f64 s = std::sin(static_cast<f64>(angle));
    f64 cs = 1.0, sn = 0.0;
    for (int j = 1; j <= q; ++j) {
      if (j > 1) {
        cs = cs * c - sn * s;
        sn = std::sqrt(std::max(0.0, 1.0 - cs * cs));
      }
      *t++ = {static_cast<f32>(cs), static_cast<f32>(sn),
              static_cast<f32>(cs * (4.0 * cs * cs - 3.0)),
              static_cast<f32>(sn * (3.0 - 4.0 * sn * sn))};
    }
  }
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

std::size_t BlockBytes(i32 m) { return (std::size_t{1} << m) * 2 * kLanes * sizeof(f32); }

// The work area: the block, then per direction its twiddles and its
// bit-reversal table.
struct Layout {
  std::size_t block, twiddlesX, twiddlesY, revX, revY, end;
};

Layout LayoutFor(i32 log2Ny, i32 log2Nx) {
  Layout l{};
  l.block = 0;
  l.twiddlesX = l.block + BlockBytes(std::max(log2Nx, log2Ny));
  l.twiddlesY = l.twiddlesX + TwiddleCount(log2Nx) * sizeof(Twiddle);
  l.revX = l.twiddlesY + TwiddleCount(log2Ny) * sizeof(Twiddle);
  l.revY = l.revX + (std::size_t{1} << log2Nx) * sizeof(i32);
  l.end = l.revY + (std::size_t{1} << log2Ny) * sizeof(i32);
  return l;
}

// Element e of the block: its real parts, one a lane, then its imaginary
// parts.
VORLAN_FFT_INLINE Lanes* Re(f32* block, std::size_t e) {
  return reinterpret_cast<Lanes*>(block + e * 2 * kLanes);
}
VORLAN_FFT_INLINE Lanes* Im(f32* block, std::size_t e) {
  return reinterpret_cast<Lanes*>(block + e * 2 * kLanes + kLanes);
}

VORLAN_FFT_INLINE void FirstStage(f32* b, int n) {
  for (int s = 1, d = 4; s < n; s = 2 * d - 1, d *= 4) {
    for (int i = s - 1; i < n - 1; i += d) {
      const Lanes ar = *Re(b, i), ai = *Im(b, i);
      const Lanes br = *Re(b, i + 1), bi = *Im(b, i + 1);
      *Re(b, i) = ar + br;
      *Im(b, i) = ai + bi;
      *Re(b, i + 1) = ar - br;
      *Im(b, i + 1) = ai - bi;
    }
  }
}

VORLAN_FFT_INLINE void LButterfly(f32* b, int i0, int q, const Twiddle& w) {
  Lanes* z0r = Re(b, i0);
  Lanes* z0i = Im(b, i0);
  Lanes* z1r = Re(b, i0 + q);
  Lanes* z1i = Im(b, i0 + q);
  Lanes* z2r = Re(b, i0 + 2 * q);
  Lanes* z2i = Im(b, i0 + 2 * q);
  Lanes* z3r = Re(b, i0 + 3 * q);
  Lanes* z3i = Im(b, i0 + 3 * q);
  const Lanes r2 = *z2r * w.c1 + *z2i * w.s1;
  const Lanes i2 = *z2i * w.c1 - *z2r * w.s1;
  const Lanes r3 = *z3r * w.c3 + *z3i * w.s3;
  const Lanes i3 = *z3i * w.c3 - *z3r * w.s3;
  const Lanes tr = r2 + r3, ti = i2 + i3;
  const Lanes ur = r2 - r3, ui = i2 - i3;
  const Lanes r0 = *z0r, i0v = *z0i;
  *z2r = r0 - tr;
  *z2i = i0v - ti;
  *z0r = r0 + tr;
  *z0i = i0v + ti;
  const Lanes r1 = *z1r, i1 = *z1i;
  *z3r = r1 - ui;
  *z3i = i1 + ur;
  *z1r = r1 + ui;
  *z1i = i1 - ur;
}

// The 1-D kernel's transform of the bit-reversed block, on every lane.
VORLAN_FFT_INLINE void TransformBlock(f32* b, i32 m, const Twiddle* twiddles) {
  const int n = 1 << m;
  FirstStage(b, n);
  for (int k = 2; k <= m; ++k) {
    const int S = 1 << k;
    const int q = S / 4;
    const Twiddle* t = twiddles + (q - 1);
    for (int j = 1; j <= q; ++j) {
      const Twiddle w = t[j - 1];
      for (int is = j, d = 2 * S; is < n; is = 2 * d - S + j, d *= 4) {
        for (int i0 = is - 1; i0 < n - 1; i0 += d) LButterfly(b, i0, q, w);
      }
    }
  }
}

struct Plan {
  f32* data;
  f32* block;
  const Twiddle* twiddlesX;
  const Twiddle* twiddlesY;
  const i32* revX;
  const i32* revY;
  i32 log2Nx, log2Ny;
  bool forward;
  const Fft2DProgress* progress;
};

// The gathers and scatters move whole cache lines: eight complex values of
// a row at a time. Rows lie a power of two apart, so sixteen of them fall in
// the same cache set; touching each line once, fully, keeps them from
// evicting each other. The block is filled in natural order and put in
// bit-reversed order afterwards.
constexpr int kLine = 8;  // complex values per 64-byte line

// Rows r0.. (count of them) into the lanes, conjugated for the inverse.
VORLAN_FFT_INLINE void GatherRows(const Plan& p, int r0, int count) {
  const int nx = 1 << p.log2Nx;
  const f32 sign = p.forward ? 1.0f : -1.0f;
  for (int j0 = 0; j0 < nx; j0 += kLine) {
    const int span = std::min(kLine, nx - j0);
    f32* e = p.block + static_cast<std::size_t>(j0) * 2 * kLanes;
    for (int k = 0; k < count; ++k) {
      const f32* src = p.data + 2 * (static_cast<std::size_t>(r0 + k) * nx + j0);
      for (int j = 0; j < span; ++j) {
        e[j * 2 * kLanes + k] = src[2 * j];
        e[j * 2 * kLanes + kLanes + k] = sign * src[2 * j + 1];
      }
    }
  }
}

VORLAN_FFT_INLINE void ScatterRows(const Plan& p, int r0, int count) {
  const int nx = 1 << p.log2Nx;
  const f32 scale = p.forward ? 1.0f / static_cast<f32>(nx) : 1.0f;
  const f32 imScale = p.forward ? scale : -1.0f;
  for (int j0 = 0; j0 < nx; j0 += kLine) {
    const int span = std::min(kLine, nx - j0);
    const f32* e = p.block + static_cast<std::size_t>(j0) * 2 * kLanes;
    for (int k = 0; k < count; ++k) {
      f32* dst = p.data + 2 * (static_cast<std::size_t>(r0 + k) * nx + j0);
      for (int j = 0; j < span; ++j) {
        dst[2 * j] = e[j * 2 * kLanes + k] * scale;
        dst[2 * j + 1] = e[j * 2 * kLanes + kLanes + k] * imScale;
      }
    }
  }
}

// Columns c0.. (count of them) into the lanes, conjugated for the inverse.
VORLAN_FFT_INLINE void GatherColumns(const Plan& p, int c0, int count) {
  const int nx = 1 << p.log2Nx, ny = 1 << p.log2Ny;
  const f32 sign = p.forward ? 1.0f : -1.0f;
  for (int j = 0; j < ny; ++j) {
    const f32* src = p.data + 2 * (static_cast<std::size_t>(j) * nx + c0);
    f32* e = p.block + static_cast<std::size_t>(j) * 2 * kLanes;
    for (int k = 0; k < count; ++k) {
      e[k] = src[2 * k];
      e[kLanes + k] = sign * src[2 * k + 1];
    }
  }
}

VORLAN_FFT_INLINE void ScatterColumns(const Plan& p, int c0, int count) {
  const int nx = 1 << p.log2Nx, ny = 1 << p.log2Ny;
  const f32 scale = p.forward ? 1.0f / static_cast<f32>(ny) : 1.0f;
  const f32 imScale = p.forward ? scale : -1.0f;
  for (int j = 0; j < ny; ++j) {
    f32* dst = p.data + 2 * (static_cast<std::size_t>(j) * nx + c0);
    const f32* e = p.block + static_cast<std::size_t>(j) * 2 * kLanes;
    for (int k = 0; k < count; ++k) {
      dst[2 * k] = e[k] * scale;
      dst[2 * k + 1] = e[kLanes + k] * imScale;
    }
  }
}

// The 1-D kernel's bit-reversal, on whole elements.
VORLAN_FFT_INLINE void BitReverseBlock(f32* b, const i32* rev, int n) {
  for (int i = 0; i < n; ++i) {
    const int j = rev[i];
    if (i >= j) continue;
    const Lanes r = *Re(b, i), m = *Im(b, i);
    *Re(b, i) = *Re(b, j);
    *Im(b, i) = *Im(b, j);
    *Re(b, j) = r;
    *Im(b, j) = m;
  }
}

bool Continue(const Plan& p, i32 done) {
  const i32 total = (1 << p.log2Nx) + (1 << p.log2Ny);
  return p.progress == nullptr || p.progress->step == nullptr ||
         p.progress->step(p.progress->context, done, total);
}

VORLAN_FFT_INLINE bool Transform(const Plan& p) {
  const int nx = 1 << p.log2Nx, ny = 1 << p.log2Ny;
  // Lanes without a row or column of their own (fewer than sixteen) stay
  // zero; they are transformed and dropped.
  if (nx < kLanes || ny < kLanes) std::memset(p.block, 0, BlockBytes(std::max(p.log2Nx, p.log2Ny)));
  for (int r0 = 0; r0 < ny; r0 += kLanes) {
    if (!Continue(p, r0)) return false;
    const int count = std::min(kLanes, ny - r0);
    GatherRows(p, r0, count);
    BitReverseBlock(p.block, p.revX, nx);
    TransformBlock(p.block, p.log2Nx, p.twiddlesX);
    ScatterRows(p, r0, count);
  }
  for (int c0 = 0; c0 < nx; c0 += kLanes) {
    if (!Continue(p, ny + c0)) return false;
    const int count = std::min(kLanes, nx - c0);
    GatherColumns(p, c0, count);
    BitReverseBlock(p.block, p.revY, ny);
    TransformBlock(p.block, p.log2Ny, p.twiddlesY);
    ScatterColumns(p, c0, count);
  }
  return Continue(p, nx + ny);
}

bool TransformBaseline(const Plan& p) { return Transform(p); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool TransformAvx2(const Plan& p) { return Transform(p); }
__attribute__((target("avx512f"))) bool TransformAvx512(const Plan& p) { return Transform(p); }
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
  auto* twX = reinterpret_cast<Twiddle*>(base + l.twiddlesX);
  auto* twY = reinterpret_cast<Twiddle*>(base + l.twiddlesY);
  auto* revX = reinterpret_cast<i32*>(base + l.revX);
  auto* revY = reinterpret_cast<i32*>(base + l.revY);
  FillTwiddles(twX, log2Nx);
  FillTwiddles(twY, log2Ny);
  FillBitReverse(revX, 1 << log2Nx);
  FillBitReverse(revY, 1 << log2Ny);
  const Plan p{data,         reinterpret_cast<f32*>(base + l.block),
               twX,          twY,
               revX,         revY,
               log2Nx,       log2Ny,
               forward != 0, progress};
  switch (g_isa) {
#if defined(__x86_64__)
    case Fft2DIsa::kAvx512: return TransformAvx512(p);
    case Fft2DIsa::kAvx2: return TransformAvx2(p);
#endif
    default: return TransformBaseline(p);
  }
}
