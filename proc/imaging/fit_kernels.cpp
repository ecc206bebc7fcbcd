#include "proc/imaging/fit_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/errors.h"
#include "base/isa_dispatch.h"
#include "base/linear_solve.h"

namespace {

using Four = f64 __attribute__((vector_size(32)));
using FourInt = i32 __attribute__((vector_size(16)));
using FourMask = i64 __attribute__((vector_size(32)));
using FourPixels = u16 __attribute__((vector_size(8)));

// Packs values that lie in lo..hi (the values' own minimum and maximum)
// linearly onto 0..65535: each pixel the truncated quotient
// (v - lo) x 65535 / (hi - lo), clamped; a zero span packs everything to 0.
// The quick form multiplies by 65535 / span instead of dividing, which
// moves the quotient by a few units in the last place at most: it can
// truncate otherwise only where a whole number lies within 1e-6 of it (the
// minimum and maximum themselves among them), so the callers pack a run
// again by division (Exact) when `near` says it held one. Within lo..hi the
// quotient lies in 0..65535 but for such units, which truncation toward
// zero absorbs, so the quick form needs no clamp. Written with vectors of
// four: compilers keep the conversions scalar on their own.
struct Packing {
  f64 lo, span, scale;
  bool flat, quick;

  VORLAN_KERNEL_BODY Packing(f64 low, f64 high)
      : lo(low),
        span(high - low),
        scale(65535.0 / (high - low)),
        flat(!(high > low)),
        quick(!flat && std::isfinite(scale) && std::isfinite(low) && std::isfinite(high)) {}

  // The quotient truncated just below and just above: where the two agree
  // no whole number lies within kNear of it, and that is the pixel.
  VORLAN_KERNEL_BODY void Pack(const Four& v, FourInt& near, u16* pixels) const {
    const Four p = (v - lo) * scale;
    const FourInt below = __builtin_convertvector(p - kNear, FourInt);
    near |= below != __builtin_convertvector(p + kNear, FourInt);
    const FourPixels packed = __builtin_convertvector(below, FourPixels);
    std::memcpy(pixels, &packed, sizeof packed);
  }
  VORLAN_KERNEL_BODY u16 PackOne(f64 v, bool& near) const {
    const f64 p = (v - lo) * scale;
    if (!(p > -1.0 && p < 65536.0)) {  // not a number: left to Exact
      near = true;
      return 0;
    }
    const i32 below = static_cast<i32>(p - kNear);
    near = near || below != static_cast<i32>(p + kNear);
    return static_cast<u16>(below);
  }
  VORLAN_KERNEL_BODY u16 Exact(f64 v) const {
    f64 p = (v - lo) * 65535.0 / span;
    p = p > 0.0 ? p : 0.0;
    p = p < 65535.0 ? p : 65535.0;
    return static_cast<u16>(static_cast<i32>(p));
  }
  static bool Any(const FourInt& m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }

  static constexpr f64 kNear = 1e-6;
};

VORLAN_KERNEL_BODY void PackRange(const f64* values, u16* pixels, i64 count, f64 lo, f64 hi) {
  const Packing packing(lo, hi);
  if (packing.flat) {
    std::fill(pixels, pixels + count, u16{0});
    return;
  }
  bool redo = !packing.quick;
  if (packing.quick) {
    // A value that is not a number (which the minimum and maximum pass
    // over) is left to Exact too.
    FourInt near = {0, 0, 0, 0};
    FourMask odd = {0, 0, 0, 0};
    i64 i = 0;
    for (; i + 4 <= count; i += 4) {
      Four v;
      std::memcpy(&v, values + i, sizeof v);
      odd |= v != v;
      packing.Pack(v, near, pixels + i);
    }
    redo = Packing::Any(near) || (odd[0] | odd[1] | odd[2] | odd[3]) != 0;
    for (; i < count; ++i) pixels[i] = packing.PackOne(values[i], redo);
  }
  if (redo)
    for (i64 i = 0; i < count; ++i) pixels[i] = packing.Exact(values[i]);
}

// Folds the smallest and largest of n values into lo and hi. Written with
// vectors of four: compilers do not vectorise a floating-point minimum on
// their own (it is not associative when a NaN may come).
VORLAN_KERNEL_BODY void FoldMinMax(const f64* values, i32 n, f64& lo, f64& hi) {
  Four l = {lo, lo, lo, lo}, h = {hi, hi, hi, hi};
  i32 c = 0;
  for (; c + 4 <= n; c += 4) {
    Four v;
    std::memcpy(&v, values + c, sizeof v);
    l = v < l ? v : l;
    h = v > h ? v : h;
  }
  for (; c < n; ++c) {
    lo = std::min(lo, values[c]);
    hi = std::max(hi, values[c]);
  }
  for (i32 j = 0; j < 4; ++j) {
    lo = std::min(lo, l[j]);
    hi = std::max(hi, h[j]);
  }
}

// The surface's row polynomial evaluated along one row (x powers by
// exponent, `nx` apart) and subtracted from the pixels: the surface into
// `g`, the difference into `d`.
VORLAN_KERNEL_BODY void SubtractRow(const u16* row, const f64* rowPoly, i32 ex1,
                                    const f64* xPowByExponent, i32 nx, f64* g, f64* d) {
  if (ex1 == 2) {  // the two terms in one pass, with the same sums
    const f64* x1 = xPowByExponent + nx;
    for (i32 c = 0; c < nx; ++c) {
      f64 s = rowPoly[0] * xPowByExponent[c];
      s += rowPoly[1] * x1[c];
      g[c] = s;
      d[c] = row[c] - s;
    }
    return;
  }
  // The first term starts each sum (0 + x is x: the sums are unchanged).
  for (i32 c = 0; c < nx; ++c) g[c] = rowPoly[0] * xPowByExponent[c];
  for (i32 ex = 1; ex < ex1; ++ex) {
    const f64 q = rowPoly[ex];
    const f64* xp = xPowByExponent + static_cast<std::size_t>(ex) * nx;
    for (i32 c = 0; c < nx; ++c) g[c] += q * xp[c];
  }
  for (i32 c = 0; c < nx; ++c) d[c] = row[c] - g[c];
}

// Rows of a surface of X degree 1, g = p0 x^0 + p1 x along the row, with
// the sums of SubtractRow, in single passes of vectors of four. The
// packing needs both packings quick.
struct LinearRow {
  const u16* row;
  f64 p0, p1;
  const f64* x1;
  i32 nx;

  // The four pixels from column c as doubles into v, and the surface there
  // into g. The first term's x^0 is 1 exactly, so p0 x^0 is p0.
  VORLAN_KERNEL_BODY void Load(i32 c, Four& v, Four& g) const {
    // Each 16-bit value as the low bits of a double of exponent 2^52,
    // less 2^52: the value itself, with no conversion instruction.
    FourPixels raw;
    std::memcpy(&raw, row + c, sizeof raw);
    const FourMask bits = __builtin_convertvector(raw, FourMask) | kTwo52Bits;
    std::memcpy(&v, &bits, sizeof v);
    v -= kTwo52;
    Four b;
    std::memcpy(&b, x1 + c, sizeof b);
    g = p0 + p1 * b;
  }
  static constexpr i64 kTwo52Bits = 0x4330000000000000;
  static constexpr f64 kTwo52 = 4503599627370496.0;

  VORLAN_KERNEL_BODY f64 SurfaceOne(i32 c) const { return p0 + p1 * x1[c]; }

  // The differences into d, their smallest and largest folded into lo, hi;
  // with `gp` the surface packed into `bgOut` too. False when a packed
  // surface quotient came near a whole number: the row's surface is then to
  // be packed by division.
  VORLAN_KERNEL_BODY bool Subtract(f64* d, f64& lo, f64& hi, const Packing* gp, u16* bgOut) const {
    // Two minima and maxima in turn: each comparison waits on the last of
    // its own only. The differences are finite and never -0, so the order
    // of comparing does not change the result.
    Four l = {lo, lo, lo, lo}, h = {hi, hi, hi, hi}, l2 = l, h2 = h;
    FourInt near = {0, 0, 0, 0};
    bool nearOne = false;
    i32 c = 0;
    for (; c + 8 <= nx; c += 8) {
      Four v, g, v2, g2;
      Load(c, v, g);
      Load(c + 4, v2, g2);
      if (gp) {
        gp->Pack(g, near, bgOut + c);
        gp->Pack(g2, near, bgOut + c + 4);
      }
      v -= g;
      v2 -= g2;
      std::memcpy(d + c, &v, sizeof v);
      std::memcpy(d + c + 4, &v2, sizeof v2);
      l = v < l ? v : l;
      h = v > h ? v : h;
      l2 = v2 < l2 ? v2 : l2;
      h2 = v2 > h2 ? v2 : h2;
    }
    l = l2 < l ? l2 : l;
    h = h2 > h ? h2 : h;
    for (; c < nx; ++c) {
      const f64 g = SurfaceOne(c);
      if (gp) bgOut[c] = gp->PackOne(g, nearOne);
      d[c] = row[c] - g;
      lo = std::min(lo, d[c]);
      hi = std::max(hi, d[c]);
    }
    for (i32 j = 0; j < 4; ++j) {
      lo = std::min(lo, l[j]);
      hi = std::max(hi, h[j]);
    }
    return !nearOne && !Packing::Any(near);
  }

  // The packed differences into `out`. False when a quotient came near a
  // whole number: the row is then to be packed by division.
  VORLAN_KERNEL_BODY bool Pack(const Packing& dp, u16* out) const {
    FourInt near = {0, 0, 0, 0};
    bool nearOne = false;
    i32 c = 0;
    for (; c + 4 <= nx; c += 4) {
      Four v, g;
      Load(c, v, g);
      dp.Pack(v - g, near, out + c);
    }
    for (; c < nx; ++c) out[c] = dp.PackOne(row[c] - SurfaceOne(c), nearOne);
    return !nearOne && !Packing::Any(near);
  }
};

}  // namespace

void FitLineX(const f32* x, const f32* y, i32 n, f32* slope, f32* intercept) {
  if (!x || !y || !slope || !intercept || n < 3) {
    ReportError(kInternalError, "FitLineX %p %p %d", static_cast<const void*>(x),
                static_cast<const void*>(y), n);
    return;
  }
  f64 sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (i32 i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxy += static_cast<f64>(x[i]) * y[i];
    sxx += static_cast<f64>(x[i]) * x[i];
  }
  const f64 m = (sx * sy - n * sxy) / (sx * sx - n * sxx);
  *slope = static_cast<f32>(m);
  *intercept = static_cast<f32>((sy - m * sx) / n);
}

void FitPoly(const f64* x, const f64* y, i32 n, i32 degree, f64* coefficients) {
  if (!x || !y || !coefficients || degree < 0 || n < 1) {
    ReportError(kInternalError, "Fit Poly");
    return;
  }
  const i32 p = degree + 1;
  std::fill(coefficients, coefficients + p, 0.0);
  std::vector<f64> powerSums, moments, solution, matrix;
  try {
    powerSums.assign(2 * degree + 1, 0.0);
    moments.assign(p, 0.0);
    solution.assign(p, 0.0);
    matrix.assign(static_cast<size_t>(p) * p, 0.0);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return;
  }
  powerSums[0] = n;
  for (i32 i = 0; i < n; ++i) {
    f64 power = 1.0;
    moments[0] += y[i];
    for (i32 k = 1; k <= 2 * degree; ++k) {
      power *= x[i];
      powerSums[k] += power;
      if (k <= degree) moments[k] += y[i] * power;
    }
  }
  for (i32 r = 0; r < p; ++r)
    for (i32 c = 0; c < p; ++c) matrix[r * p + c] = powerSums[r + c];
  i32 status = 0;
  LeastSquaresSolve(matrix.data(), solution.data(), moments.data(), p, p, &status);
  if (status != kSolveOk) {
    ReportError(kInternalError, "Fit Poly");
    return;
  }
  std::copy(solution.begin(), solution.end(), coefficients);
}

namespace {

VORLAN_KERNEL_BODY bool FitSurface(ImageView source, PixelPlane result, PixelPlane background,
                                   const SurfaceFitRequest* requestPointer, f64* coefficients,
                                   f64* work) {
  const SurfaceFitRequest& request = *requestPointer;
  const i32 nx = source.nx, ny = source.ny;
  const i16 degX = request.degX, degY = request.degY;
  const bool withBackground = !background.Empty();
  const i32 ex1 = degX + 1, ey1 = degY + 1;
  const i32 powers = 2 * std::max(degX, degY) + 1;
  const i32 sx1 = 2 * degX + 1, sy1 = 2 * degY + 1;
  const i32 unknowns = ex1 * ey1;
  const i64 pixels = static_cast<i64>(nx) * ny;
  std::vector<f64> xPow, yPow, sums, moments, matrix, solution, xPowByExponent, rowSurface,
      rowDifference;
  try {
    xPow.resize(static_cast<size_t>(nx) * powers);
    yPow.resize(static_cast<size_t>(ny) * powers);
    sums.assign(static_cast<size_t>(sx1) * sy1, 0.0);
    moments.assign(unknowns, 0.0);
    matrix.resize(static_cast<size_t>(unknowns) * unknowns);
    solution.assign(unknowns, 0.0);
    xPowByExponent.resize(static_cast<size_t>(nx) * ex1);
    rowSurface.resize(nx);
    rowDifference.resize(nx);
  } catch (const std::bad_alloc&) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }

  // Centred, normalised coordinates and their powers.
  for (i32 c = 0; c < nx; ++c) {
    const f64 x = static_cast<f64>(c - nx / 2) / nx;
    f64 v = 1.0;
    for (i32 e = 0; e < powers; ++e, v *= x) xPow[static_cast<size_t>(c) * powers + e] = v;
  }
  for (i32 r = 0; r < ny; ++r) {
    const f64 y = static_cast<f64>(r - ny / 2) / ny;
    f64 v = 1.0;
    for (i32 e = 0; e < powers; ++e, v *= y) yPow[static_cast<size_t>(r) * powers + e] = v;
  }

  ParallelogramRegion ownRegion{};
  ParallelogramRegion& region = request.regionRecord ? *request.regionRecord : ownRegion;
  const bool useRegion = request.corners != nullptr;
  i32 firstRow = 0, lastRow = ny - 1;
  i64 count = pixels;
  if (useRegion) {
    const RegionPoint* p = request.corners;
    BuildRegion(&region, p[0], p[1], p[2]);
    firstRow = std::clamp(region.minY, 0, ny - 1);
    lastRow = std::clamp(region.maxY, 0, ny - 1);
    count = CountRegionPixels(&region, nx, ny);
  }
  const i32 step = count <= 65536 ? 1 : std::max(1, static_cast<i32>(std::sqrt(count / 65536.0)));

  // Power sums, accumulated row by row: each sampled row contributes its own
  // sums of x^ex (and v x^ex) weighted by y^ey.
  std::vector<f64> rowSums(sx1), rowMoments(ex1);
  for (i32 r = firstRow; r <= lastRow; r += step) {
    i32 first = 0, last = nx - 1;
    if (useRegion) GetRegionRowSpan(&region, r, nx, &first, &last);
    std::fill(rowSums.begin(), rowSums.end(), 0.0);
    std::fill(rowMoments.begin(), rowMoments.end(), 0.0);
    const u16* row = source.Row(r);
    if (ex1 == 2) {
      // X degree 1: the five sums in registers, added in the same order.
      f64 s0 = 0, s1 = 0, s2 = 0, m0 = 0, m1 = 0;
      for (i32 c = first; c <= last; c += step) {
        const u16 v = row[c];
        if (v < request.low || v > request.high) continue;
        const f64* xp = &xPow[static_cast<size_t>(c) * powers];
        s0 += xp[0];
        s1 += xp[1];
        s2 += xp[2];
        m0 += v * xp[0];
        m1 += v * xp[1];
      }
      rowSums[0] = s0, rowSums[1] = s1, rowSums[2] = s2;
      rowMoments[0] = m0, rowMoments[1] = m1;
    } else {
      for (i32 c = first; c <= last; c += step) {
        const u16 v = row[c];
        if (v < request.low || v > request.high) continue;
        const f64* xp = &xPow[static_cast<size_t>(c) * powers];
        for (i32 e = 0; e < sx1; ++e) rowSums[e] += xp[e];
        for (i32 e = 0; e < ex1; ++e) rowMoments[e] += v * xp[e];
      }
    }
    const f64* yp = &yPow[static_cast<size_t>(r) * powers];
    for (i32 ey = 0; ey < sy1; ++ey)
      for (i32 ex = 0; ex < sx1; ++ex) sums[ey * sx1 + ex] += yp[ey] * rowSums[ex];
    for (i32 ey = 0; ey < ey1; ++ey)
      for (i32 ex = 0; ex < ex1; ++ex) moments[ey * ex1 + ex] += yp[ey] * rowMoments[ex];
  }

  for (i32 k = 0; k < unknowns; ++k)
    for (i32 l = 0; l < unknowns; ++l) {
      const i32 ey = k / ex1 + l / ex1, ex = k % ex1 + l % ex1;
      matrix[static_cast<size_t>(k) * unknowns + l] = sums[ey * sx1 + ex];
    }
  i32 status = 0;
  LeastSquaresSolve(matrix.data(), solution.data(), moments.data(), unknowns, unknowns, &status);
  const bool solved = status == kSolveOk;
  if (coefficients) std::copy(solution.begin(), solution.end(), coefficients);

  // Subtract the surface from every pixel, one row polynomial at a time.
  // The x powers by exponent make the row loops run along memory.
  for (i32 c = 0; c < nx; ++c)
    for (i32 ex = 0; ex < ex1; ++ex)
      xPowByExponent[static_cast<size_t>(ex) * nx + c] = xPow[static_cast<size_t>(c) * powers + ex];
  f64 dlo = std::numeric_limits<f64>::max(), dhi = -dlo;
  f64 glo = dlo, ghi = -dlo;
  std::vector<f64> rowPoly(ex1);
  // The surface along row r into rowSurface, the difference into `d`;
  // without `d` only the row polynomial.
  const auto subtractRow = [&](i32 r, f64 * d) __attribute__((always_inline)) {
    const f64* yp = &yPow[static_cast<size_t>(r) * powers];
    for (i32 ex = 0; ex < ex1; ++ex) {
      f64 q = 0.0;
      for (i32 ey = 0; ey < ey1; ++ey) q += solution[ey * ex1 + ex] * yp[ey];
      // An unsolved system subtracts nothing and leaves 0 everywhere.
      rowPoly[ex] = solved ? q : 0.0;
    }
    if (d == nullptr) return;
    SubtractRow(source.Row(r), rowPoly.data(), ex1, xPowByExponent.data(), nx, rowSurface.data(),
                d);
    if (!solved) std::fill(d, d + nx, 0.0);
  };
  // With X degree 1 the surface along a row is p0 + p1 x: monotonic in the
  // column, as x is and as rounding keeps order, so its smallest and
  // largest values lie at the row's two ends. Those give the surface's
  // range before the first pass, which then packs the surface as it goes.
  // A row whose polynomial is not finite takes the general way.
  const f64* x1 = xPowByExponent.data() + nx;
  const auto linearRow = [&](i32 r, LinearRow* line) {
    if (!solved || ex1 != 2 || nx <= 0) return false;
    subtractRow(r, nullptr);
    if (!std::isfinite(rowPoly[0]) || !std::isfinite(rowPoly[1])) return false;
    *line = LinearRow{source.Row(r), rowPoly[0], rowPoly[1], x1, nx};
    return true;
  };
  LinearRow line{};
  const bool linear = solved && ex1 == 2 && nx > 0;
  if (linear && withBackground)
    for (i32 r = 0; r < ny; ++r) {
      if (linearRow(r, &line)) {
        const f64 ends[2] = {line.SurfaceOne(0), line.SurfaceOne(nx - 1)};
        FoldMinMax(ends, 2, glo, ghi);
      } else {
        subtractRow(r, rowDifference.data());
        FoldMinMax(rowSurface.data(), nx, glo, ghi);
      }
    }
  const Packing surfacePacking(glo, ghi);
  for (i32 r = 0; r < ny; ++r) {
    f64* d = work + static_cast<i64>(r) * nx;
    u16* bg = withBackground ? background.pixels + static_cast<i64>(r) * nx : nullptr;
    if (linearRow(r, &line)) {
      const bool quick = withBackground && surfacePacking.quick;
      if (!line.Subtract(d, dlo, dhi, quick ? &surfacePacking : nullptr, bg) ||
          (withBackground && !quick)) {
        subtractRow(r, rowDifference.data());
        PackRange(rowSurface.data(), bg, nx, glo, ghi);
      }
      continue;
    }
    subtractRow(r, d);
    FoldMinMax(d, nx, dlo, dhi);
    if (withBackground && !linear) FoldMinMax(rowSurface.data(), nx, glo, ghi);
  }
  // The packing evaluates each row again from the source: the same sums
  // give the same values, and reading the 16-bit pixels instead of the
  // doubles of the work buffer (or of a surface image the background's
  // pixels have no room for) keeps the pass in the caches.
  const Packing differencePacking(dlo, dhi);
  for (i32 r = 0; r < ny; ++r) {
    const i64 at = static_cast<i64>(r) * nx;
    const bool lineRow = linearRow(r, &line);
    if (lineRow && differencePacking.quick && line.Pack(differencePacking, result.pixels + at))
      continue;
    subtractRow(r, rowDifference.data());
    PackRange(rowDifference.data(), result.pixels + at, nx, dlo, dhi);
    if (withBackground && !lineRow)
      PackRange(rowSurface.data(), background.pixels + at, nx, glo, ghi);
  }
  return true;
}

}  // namespace

bool FitPolySurface(ImageView source, PixelPlane result, PixelPlane background,
                    const SurfaceFitRequest& request, f64* coefficients, f64* work) {
  return vorlan::RunForProcessor<FitSurface>(source, result, background, &request, coefficients,
                                             work);
}
