#include "proc/imaging/filter_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/isa_dispatch.h"

const i8 kKernels3x3[kBuiltInKernelKinds][9] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1},          // low pass
    {1, 2, 1, 2, 4, 2, 1, 2, 1},          // medium pass
    {-1, -1, -1, -1, 9, -1, -1, -1, -1},  // high pass
    {0, 0, 0, 1, 1, 1, 0, 0, 0},          // horizontal smooth
    {0, 1, 0, 0, 1, 0, 0, 1, 0},          // vertical smooth
};

const i8 kKernels5x5[kBuiltInKernelKinds][25] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 2, 4, 2, 1, 2, 4, 8, 4, 2, 4, 8, 16, 8, 4, 2, 4, 8, 4, 2, 1, 2, 4, 2, 1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 25,
     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
};

const i8 kEdgeKernels3x3[kBuiltInKernelKinds][9] = {
    {-1, 2, -1, -1, 2, -1, -1, 2, -1},    // vertical edge
    {-1, -1, -1, 2, 2, 2, -1, -1, -1},    // horizontal edge
    {-1, -1, 2, -1, 2, -1, 2, -1, -1},    // diagonal (/) edge
    {2, -1, -1, -1, 2, -1, -1, -1, 2},    // diagonal (\) edge
    {-1, -1, -1, -1, 8, -1, -1, -1, -1},  // Laplace
};

// The filters are compiled for the baseline and for AVX2 (isa_dispatch.h):
// their integer results are the same either way.

namespace {

constexpr i32 kMaxKernelSize = 5;

// Copies the rows that a filter leaves as they are, and the first and last
// `border` pixels of the others; `fill` false leaves the whole border 0.
void CopyBorder(ImageView src, i32 border, bool fill, u16* dst) {
  const i32 nx = src.nx, ny = src.ny;
  for (i32 r = 0; r < ny; ++r) {
    u16* out = dst + static_cast<std::ptrdiff_t>(r) * nx;
    const u16* in = src.Row(r);
    if (r < border || r >= ny - border || nx <= 2 * border) {
      if (fill)
        std::memcpy(out, in, sizeof(u16) * nx);
      else
        std::memset(out, 0, sizeof(u16) * nx);
      continue;
    }
    for (i32 x = 0; x < border; ++x) {
      out[x] = fill ? in[x] : 0;
      out[nx - 1 - x] = fill ? in[nx - 1 - x] : 0;
    }
  }
}

[[gnu::always_inline]] inline u16 Min(u16 a, u16 b) { return a < b ? a : b; }
[[gnu::always_inline]] inline u16 Max(u16 a, u16 b) { return a < b ? b : a; }
[[gnu::always_inline]] inline u16 Median3(u16 a, u16 b, u16 c) {
  return Max(Min(a, b), Min(Max(a, b), c));
}

// An integer kernel that is the product of a column and a row vector
// (k[r][c] = column[r] x row[c]) is applied in two passes with the same
// integer sums.
struct Separation {
  bool separable = false;
  i32 column[kMaxKernelSize] = {};
  i32 row[kMaxKernelSize] = {};
};

Separation Separate(const i8* k, i32 size) {
  Separation s;
  i32 first = -1;
  for (i32 r = 0; r < size && first < 0; ++r)
    for (i32 c = 0; c < size; ++c)
      if (k[r * size + c] != 0) first = r;
  if (first < 0) return s;  // all zero: the direct sum is as cheap
  // The row as a primitive integer vector: every other row is then an
  // integer multiple of it, or the kernel is not a product.
  i32 g = 0;
  for (i32 c = 0; c < size; ++c) g = std::gcd(g, i32(k[first * size + c]));
  i32 pivot = 0;
  while (k[first * size + pivot] == 0) ++pivot;
  for (i32 c = 0; c < size; ++c) s.row[c] = k[first * size + c] / g;
  for (i32 r = 0; r < size; ++r) {
    const i32 head = k[r * size + pivot];
    if (head % s.row[pivot] != 0) return s;
    s.column[r] = head / s.row[pivot];
    for (i32 c = 0; c < size; ++c)
      if (k[r * size + c] != s.column[r] * s.row[c]) return s;
  }
  s.separable = true;
  return s;
}

[[gnu::always_inline]] inline u16 Limit(i32 v) {
  return static_cast<u16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// out[x] = acc[x] / divisor truncated toward zero, limited to 0..65535. A
// constant divisor lets the compiler multiply instead of divide.
template <i32 kDivisor>
[[gnu::always_inline]] inline void FinishBy(const i32* acc, i32 n, u16* out) {
  for (i32 x = 0; x < n; ++x) out[x] = Limit(acc[x] / kDivisor);
}

[[gnu::always_inline]] inline void Finish(const i32* acc, i32 n, i32 divisor, u16* out) {
  switch (divisor) {
    case 1: FinishBy<1>(acc, n, out); return;
    case 3: FinishBy<3>(acc, n, out); return;
    case 5: FinishBy<5>(acc, n, out); return;
    case 9: FinishBy<9>(acc, n, out); return;
    case 16: FinishBy<16>(acc, n, out); return;
    case 25: FinishBy<25>(acc, n, out); return;
    case 100: FinishBy<100>(acc, n, out); return;
    default:
      for (i32 x = 0; x < n; ++x) out[x] = Limit(acc[x] / divisor);
  }
}

// acc[x] += weight x in[x] over n values.
[[gnu::always_inline]] inline void Accumulate(i32* acc, const u16* in, i32 weight, i32 n) {
  if (weight == 1) {
    for (i32 x = 0; x < n; ++x) acc[x] += in[x];
  } else {
    for (i32 x = 0; x < n; ++x) acc[x] += weight * i32(in[x]);
  }
}

[[gnu::always_inline]] inline void AccumulateWide(i32* acc, const i32* in, i32 weight, i32 n) {
  if (weight == 1) {
    for (i32 x = 0; x < n; ++x) acc[x] += in[x];
  } else {
    for (i32 x = 0; x < n; ++x) acc[x] += weight * in[x];
  }
}

VORLAN_KERNEL_BODY void MedianFilter5(ImageView src, u16* dst) {
  CopyBorder(src, 1, true, dst);
  const i32 nx = src.nx;
  for (i32 r = 1; r < src.ny - 1; ++r) {
    const u16* up = src.Row(r - 1);
    const u16* mid = src.Row(r);
    const u16* down = src.Row(r + 1);
    u16* out = dst + static_cast<std::ptrdiff_t>(r) * nx;
    // With the four neighbours' two middle values f <= g, the median of
    // five is the median of the centre, f and g.
    for (i32 x = 1; x < nx - 1; ++x) {
      const u16 a = up[x], b = down[x], c = mid[x - 1], d = mid[x + 1];
      const u16 f = Max(Min(a, b), Min(c, d));
      const u16 g = Min(Max(a, b), Max(c, d));
      out[x] = Median3(mid[x], f, g);
    }
  }
}

VORLAN_KERNEL_BODY void MedianFilter9(ImageView src, u16* dst) {
  CopyBorder(src, 1, true, dst);
  const i32 nx = src.nx;
  if (nx < 3) return;
  std::vector<u16> low(nx), middle(nx), high(nx);
  for (i32 r = 1; r < src.ny - 1; ++r) {
    const u16* up = src.Row(r - 1);
    const u16* mid = src.Row(r);
    const u16* down = src.Row(r + 1);
    // Each column of the three rows sorted once serves three pixels: the
    // median of nine is the median of the largest low, the middle middle
    // and the smallest high of the three columns.
    for (i32 x = 0; x < nx; ++x) {
      const u16 a = up[x], b = mid[x], c = down[x];
      const u16 lo = Min(a, b), hi = Max(a, b);
      low[x] = Min(lo, c);
      high[x] = Max(hi, c);
      middle[x] = Max(lo, Min(hi, c));
    }
    u16* out = dst + static_cast<std::ptrdiff_t>(r) * nx;
    const u16* l = low.data();
    const u16* m = middle.data();
    const u16* h = high.data();
    for (i32 x = 1; x < nx - 1; ++x) {
      const u16 lows = Max(Max(l[x - 1], l[x]), l[x + 1]);
      const u16 mids = Median3(m[x - 1], m[x], m[x + 1]);
      const u16 highs = Min(Min(h[x - 1], h[x]), h[x + 1]);
      out[x] = Median3(lows, mids, highs);
    }
  }
}

VORLAN_KERNEL_BODY void Convolve(ImageView src, const i8* kernel, i32 size, u16* dst) {
  const i32 border = size / 2;
  i32 sum = 0;
  for (i32 i = 0; i < size * size; ++i) sum += kernel[i];
  CopyBorder(src, border, sum != 0, dst);
  const i32 divisor = sum == 0 ? 1 : sum;
  const i32 nx = src.nx, ny = src.ny;
  const i32 n = nx - 2 * border;  // inner pixels of a row
  if (n < 1 || ny <= 2 * border) return;
  const Separation s = Separate(kernel, size);
  std::vector<i32> acc(n);
  if (!s.separable) {
    for (i32 r = border; r < ny - border; ++r) {
      std::fill(acc.begin(), acc.end(), 0);
      for (i32 kr = 0; kr < size; ++kr) {
        const u16* in = src.Row(r - border + kr);
        for (i32 kc = 0; kc < size; ++kc)
          if (const i32 w = kernel[kr * size + kc]; w != 0) Accumulate(acc.data(), in + kc, w, n);
      }
      Finish(acc.data(), n, divisor, dst + static_cast<std::ptrdiff_t>(r) * nx + border);
    }
    return;
  }
  // The row sums of each source row are made once, in a ring of `size` rows.
  std::vector<i32> ring(static_cast<std::size_t>(size) * n);
  for (i32 r = 0; r < ny; ++r) {
    i32* h = ring.data() + static_cast<std::size_t>(r % size) * n;
    std::fill(h, h + n, 0);
    const u16* in = src.Row(r);
    for (i32 kc = 0; kc < size; ++kc)
      if (s.row[kc] != 0) Accumulate(h, in + kc, s.row[kc], n);
    if (r < size - 1) continue;
    // Output row r - border from source rows r - size + 1 .. r.
    std::fill(acc.begin(), acc.end(), 0);
    for (i32 kr = 0; kr < size; ++kr)
      if (s.column[kr] != 0)
        AccumulateWide(acc.data(),
                       ring.data() + static_cast<std::size_t>((r - size + 1 + kr) % size) * n,
                       s.column[kr], n);
    Finish(acc.data(), n, divisor, dst + static_cast<std::ptrdiff_t>(r - border) * nx + border);
  }
}

}  // namespace

void MedianFilter5Pixels(ImageView src, u16* dst) {
  vorlan::RunForProcessor<MedianFilter5>(src, dst);
}

void MedianFilter9Pixels(ImageView src, u16* dst) {
  vorlan::RunForProcessor<MedianFilter9>(src, dst);
}

void ConvolvePixels(ImageView src, const i8* kernel, i32 size, u16* dst) {
  vorlan::RunForProcessor<Convolve>(src, kernel, size, dst);
}
