#include "proc/imaging/fit_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "base/errors.h"
#include "base/linear_solve.h"

namespace {

// Packs values linearly from their minimum (0) to their maximum (65535); a
// zero span packs everything to 0.
void PackRange(const f64* values, u16* pixels, i64 count, f64 lo, f64 hi) {
  if (!(hi > lo)) {
    std::fill(pixels, pixels + count, u16{0});
    return;
  }
  const f64 span = hi - lo;
  for (i64 i = 0; i < count; ++i) {
    const f64 p = std::trunc((values[i] - lo) * 65535.0 / span);
    pixels[i] = static_cast<u16>(std::clamp(p, 0.0, 65535.0));
  }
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

bool FitPolySurface(ImageView source, PixelPlane result, PixelPlane background,
                    const SurfaceFitRequest& request, f64* coefficients, f64* work) {
  const i32 nx = source.nx, ny = source.ny;
  const i16 degX = request.degX, degY = request.degY;
  const bool withBackground = !background.Empty();
  const i32 ex1 = degX + 1, ey1 = degY + 1;
  const i32 powers = 2 * std::max(degX, degY) + 1;
  const i32 sx1 = 2 * degX + 1, sy1 = 2 * degY + 1;
  const i32 unknowns = ex1 * ey1;
  const i64 pixels = static_cast<i64>(nx) * ny;
  std::vector<f64> xPow, yPow, sums, moments, matrix, solution, surface;
  try {
    xPow.resize(static_cast<size_t>(nx) * powers);
    yPow.resize(static_cast<size_t>(ny) * powers);
    sums.assign(static_cast<size_t>(sx1) * sy1, 0.0);
    moments.assign(unknowns, 0.0);
    matrix.resize(static_cast<size_t>(unknowns) * unknowns);
    solution.assign(unknowns, 0.0);
    // The surface is kept apart from the background item's 16-bit pixels,
    // which have no room for doubles.
    if (withBackground) surface.resize(pixels);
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
  f64 dlo = std::numeric_limits<f64>::max(), dhi = -dlo;
  f64 glo = dlo, ghi = -dlo;
  std::vector<f64> rowPoly(ex1);
  for (i32 r = 0; r < ny; ++r) {
    const f64* yp = &yPow[static_cast<size_t>(r) * powers];
    for (i32 ex = 0; ex < ex1; ++ex) {
      f64 q = 0.0;
      for (i32 ey = 0; ey < ey1; ++ey) q += solution[ey * ex1 + ex] * yp[ey];
      rowPoly[ex] = q;
    }
    const u16* row = source.Row(r);
    for (i32 c = 0; c < nx; ++c) {
      const i64 k = static_cast<i64>(r) * nx + c;
      f64 g = 0.0, d = 0.0;
      if (solved) {
        const f64* xp = &xPow[static_cast<size_t>(c) * powers];
        for (i32 ex = 0; ex < ex1; ++ex) g += rowPoly[ex] * xp[ex];
        d = row[c] - g;
      }
      work[k] = d;
      dlo = std::min(dlo, d);
      dhi = std::max(dhi, d);
      if (withBackground) {
        surface[k] = g;
        glo = std::min(glo, g);
        ghi = std::max(ghi, g);
      }
    }
  }
  PackRange(work, result.pixels, pixels, dlo, dhi);
  if (withBackground) PackRange(surface.data(), background.pixels, pixels, glo, ghi);
  return true;
}
