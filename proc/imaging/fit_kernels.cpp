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

// Packs values linearly from their minimum (0) to their maximum (65535); a
// zero span packs everything to 0.
VORLAN_KERNEL_BODY void PackRange(const f64* values, u16* pixels, i64 count, f64 lo, f64 hi) {
  if (!(hi > lo)) {
    std::fill(pixels, pixels + count, u16{0});
    return;
  }
  const f64 span = hi - lo;
  for (i64 i = 0; i < count; ++i) {
    // Clamped, then truncated by the conversion: the same as truncating
    // first, as the bounds are whole numbers, and the loop vectorises.
    f64 p = (values[i] - lo) * 65535.0 / span;
    p = p > 0.0 ? p : 0.0;
    p = p < 65535.0 ? p : 65535.0;
    pixels[i] = static_cast<u16>(static_cast<i32>(p));
  }
}

// Folds the smallest and largest of n values into lo and hi. Written with
// vectors of four: compilers do not vectorise a floating-point minimum on
// their own (it is not associative when a NaN may come).
VORLAN_KERNEL_BODY void FoldMinMax(const f64* values, i32 n, f64& lo, f64& hi) {
  using Four = f64 __attribute__((vector_size(32)));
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
  // The first term starts each sum (0 + x is x: the sums are unchanged).
  for (i32 c = 0; c < nx; ++c) g[c] = rowPoly[0] * xPowByExponent[c];
  for (i32 ex = 1; ex < ex1; ++ex) {
    const f64 q = rowPoly[ex];
    const f64* xp = xPowByExponent + static_cast<std::size_t>(ex) * nx;
    for (i32 c = 0; c < nx; ++c) g[c] += q * xp[c];
  }
  for (i32 c = 0; c < nx; ++c) d[c] = row[c] - g[c];
}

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
    for (i32 c = first; c <= last; c += step) {
      const u16 v = row[c];
      if (v < request.low || v > request.high) continue;
      const f64* xp = &xPow[static_cast<size_t>(c) * powers];
      for (i32 e = 0; e < sx1; ++e) rowSums[e] += xp[e];
      for (i32 e = 0; e < ex1; ++e) rowMoments[e] += v * xp[e];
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
  // The surface along row r into rowSurface, the difference into `d`.
  const auto subtractRow = [&](i32 r, f64 * d) __attribute__((always_inline)) {
    const f64* yp = &yPow[static_cast<size_t>(r) * powers];
    for (i32 ex = 0; ex < ex1; ++ex) {
      f64 q = 0.0;
      for (i32 ey = 0; ey < ey1; ++ey) q += solution[ey * ex1 + ex] * yp[ey];
      // An unsolved system subtracts nothing and leaves 0 everywhere.
      rowPoly[ex] = solved ? q : 0.0;
    }
    SubtractRow(source.Row(r), rowPoly.data(), ex1, xPowByExponent.data(), nx, rowSurface.data(),
                d);
    if (!solved) std::fill(d, d + nx, 0.0);
  };
  for (i32 r = 0; r < ny; ++r) {
    f64* d = work + static_cast<i64>(r) * nx;
    subtractRow(r, d);
    FoldMinMax(d, nx, dlo, dhi);
    if (withBackground) FoldMinMax(rowSurface.data(), nx, glo, ghi);
  }
  // The packing evaluates each row again from the source: the same sums
  // give the same values, and reading the 16-bit pixels instead of the
  // doubles of the work buffer (or of a surface image the background's
  // pixels have no room for) keeps the pass in the caches.
  for (i32 r = 0; r < ny; ++r) {
    subtractRow(r, rowDifference.data());
    const i64 at = static_cast<i64>(r) * nx;
    PackRange(rowDifference.data(), result.pixels + at, nx, dlo, dhi);
    if (withBackground) PackRange(rowSurface.data(), background.pixels + at, nx, glo, ghi);
  }
  return true;
}

}  // namespace

bool FitPolySurface(ImageView source, PixelPlane result, PixelPlane background,
                    const SurfaceFitRequest& request, f64* coefficients, f64* work) {
  return vorlan::RunForProcessor<FitSurface>(source, result, background, &request, coefficients,
                                             work);
}
