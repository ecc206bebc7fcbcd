#include "base/levelling_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "base/isa_dispatch.h"
#include "base/linear_solve.h"

void FitLineF(const f32* in, f32* out, i32 n) {
  if (!in || !out || n < 3) {
    ReportError(kInternalError, "FitLineF %p %p %d", static_cast<const void*>(in),
                static_cast<void*>(out), n);
    return;
  }
  f64 s = 0.0, t = 0.0;
  for (i32 i = 0; i < n; ++i) {
    s += in[i];
    t += static_cast<f64>(i) * in[i];
  }
  const f64 dn = n;
  const f64 a = (dn - 1.0) / 2.0 * dn;                    // sum of i
  const f64 bq = (dn - 1.0) / 6.0 * dn * (2 * dn - 1.0);  // sum of i^2
  const f64 intercept = (t * a - bq * s) / (a * a - dn * bq);
  const f64 slope = (s - dn * intercept) / a;
  for (i32 i = 0; i < n; ++i) out[i] = static_cast<f32>(in[i] - (i * slope + intercept));
}

bool ViewMinMax(ImageView view, u16* minimum, u16* maximum) {
  if (view.Empty()) return false;
  const i32 left = std::max(view.rect.left, 0), top = std::max(view.rect.top, 0);
  const i32 right = std::min(view.rect.right, view.nx - 1);
  const i32 bottom = std::min(view.rect.bottom, view.ny - 1);
  if (left > right || top > bottom) return false;
  u16 lo = 65535, hi = 0;
  for (i32 r = top; r <= bottom; ++r) {
    const u16* row = view.Row(r);
    for (i32 c = left; c <= right; ++c) {
      lo = std::min(lo, row[c]);
      hi = std::max(hi, row[c]);
    }
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return true;
}

void FitPlaneData(PlaneView<const i32> work, f64 coefficients[3]) {
  const i32 x0 = std::min(work.rect.left, work.rect.right);
  const i32 x1 = std::max(work.rect.left, work.rect.right);
  const i32 y0 = std::min(work.rect.top, work.rect.bottom);
  const i32 y1 = std::max(work.rect.top, work.rect.bottom);
  if (x0 == x1 || y0 == y1 || !work.pixels) return;
  // The largest grid of at most 64 x 64 samples with whole-pixel steps.
  const i32 w = x1 - x0 + 1, h = y1 - y0 + 1;
  i32 s = 128, dx = 0, dy = 0;
  do {
    s /= 2;
    dx = w / s;
    dy = h / s;
  } while ((dx == 0 || dy == 0) && s > 1);
  if (x0 < 0 || y0 < 0 || x0 + (s - 1) * dx > work.nx - 1 || y0 + (s - 1) * dy > work.ny - 1)
    return;

  f64 sz = 0.0, sxz = 0.0, syz = 0.0;
  for (i32 j = 0; j < s; ++j) {
    const i32* row = work.Row(y0 + j * dy) + x0;
    i64 rz = 0, rxz = 0;
    for (i32 i = 0; i < s; ++i) {
      const i64 z = row[i * dx];
      rz += z;
      rxz += static_cast<i64>(i) * dx * z;
    }
    sz += static_cast<f64>(rz);
    sxz += static_cast<f64>(rxz);
    syz += static_cast<f64>(rz) * (static_cast<f64>(j) * dy);
  }
  const f64 ds = s;
  const f64 tri = ds * (ds - 1) / 2;                // sum of the sample indices
  const f64 sq = (ds - 1) * ds * (2 * ds - 1) / 6;  // sum of their squares
  const f64 sx = ds * dx * tri, sy = ds * dy * tri;
  const f64 sxx = ds * dx * dx * sq, syy = ds * dy * dy * sq;
  const f64 sxy = static_cast<f64>(dx) * dy * tri * tri;
  f64 m[9] = {ds * ds, -sx, -sy, sx, -sxx, -sxy, sy, -sxy, -syy};
  const f64 rhs[3] = {sz, sxz, syz};
  i32 status = 0;
  LeastSquaresSolve(m, coefficients, rhs, 3, 3, &status);
}

namespace {

// Smallest and largest of n work values, folded into `range`.
VORLAN_KERNEL_BODY void FoldRange(const i32* values, i32 n, WorkRange& range) {
  i32 low = range.low, high = range.high;
  for (i32 c = 0; c < n; ++c) {
    low = std::min(low, values[c]);
    high = std::max(high, values[c]);
  }
  range = {low, high};
}

VORLAN_KERNEL_BODY WorkRange SubtractPlane(WorkPlane work, const f64* coefficients,
                                           PlaneRangeOver over) {
  const f64 c1 = coefficients[1], c2 = coefficients[2];
  const bool whole = over == PlaneRangeOver::kWholePlane;
  WorkRange range{std::numeric_limits<i32>::max(), std::numeric_limits<i32>::min()};
  // The column terms are the same products for every row.
  std::vector<f64> columnTerm(static_cast<std::size_t>(std::max(work.nx, 0)));
  for (i32 c = 0; c < work.nx; ++c) columnTerm[c] = c * c1;
  const bool finite = std::isfinite(c1) && std::isfinite(c2);
  for (i32 r = 0; r < work.ny; ++r) {
    i32* row = work.Row(r);
    const f64 rowTerm = r * c2;
    // A row whose results cannot leave the 32-bit range needs neither the
    // clamp nor the NaN test, and its loop vectorises; the margin covers
    // the rounding of the sums.
    WorkRange before{std::numeric_limits<i32>::max(), std::numeric_limits<i32>::min()};
    FoldRange(row, work.nx, before);
    const f64 lowestTerm = std::min(columnTerm.front(), columnTerm.back()) + rowTerm;
    const f64 highestTerm = std::max(columnTerm.front(), columnTerm.back()) + rowTerm;
    constexpr f64 kMargin = 1024.0;
    if (finite && work.nx > 0 &&
        before.low + lowestTerm > std::numeric_limits<i32>::min() + kMargin &&
        before.high + highestTerm < std::numeric_limits<i32>::max() - kMargin) {
      for (i32 c = 0; c < work.nx; ++c) row[c] = static_cast<i32>(row[c] + columnTerm[c] + rowTerm);
    } else {
      for (i32 c = 0; c < work.nx; ++c) row[c] = TruncateToI32(row[c] + columnTerm[c] + rowTerm);
    }
    if (whole) FoldRange(row, work.nx, range);
  }
  if (!whole) {
    const i32 ca = std::min(work.rect.left, work.rect.right);
    const i32 cb = std::max(work.rect.left, work.rect.right);
    const i32 ra = std::min(work.rect.top, work.rect.bottom);
    const i32 rb = std::max(work.rect.top, work.rect.bottom);
    for (i32 r = ra; r <= rb; ++r) FoldRange(work.Row(r) + ca, cb - ca + 1, range);
  }
  return range;
}

VORLAN_KERNEL_BODY f32 PackRows(const i32* work, u16* pixels, i32 low, i32 high, i32 rowLength,
                                i32 rowCount, i32 valuesPerRow) {
  const f32 scale = high != low ? 65535.0f / static_cast<f32>(static_cast<i64>(high) - low) : 0.0f;
  // The pixels may be the work values' own memory. Values go through small
  // local blocks: a block is read whole before its 2-byte results land, at
  // or below the block's first value, so no value is overwritten before it
  // is read, and the block loops vectorise.
  const unsigned char* src = reinterpret_cast<const unsigned char*>(work);
  constexpr i32 kBlock = 256;
  i32 in[kBlock];
  u16 out[kBlock];
  const f64 base = low;
  for (i32 r = 0; r < rowCount; ++r) {
    for (i32 c0 = 0; c0 < valuesPerRow; c0 += kBlock) {
      const i32 n = std::min(kBlock, valuesPerRow - c0);
      const i64 k = static_cast<i64>(r) * rowLength + c0;
      std::memcpy(in, src + k * sizeof(i32), n * sizeof(i32));
      for (i32 c = 0; c < n; ++c) {
        // The difference of two 32-bit values is exact in a double, so its
        // single-precision rounding is the 64-bit integer's.
        f32 p = static_cast<f32>(in[c] - base) * scale;
        // Clamped before the conversion: out-of-range values saturate.
        p = p > 0.0f ? p : 0.0f;
        p = p < 65535.0f ? p : 65535.0f;
        out[c] = static_cast<u16>(static_cast<i32>(p));
      }
      std::memcpy(reinterpret_cast<unsigned char*>(pixels) + k * sizeof(u16), out, n * sizeof(u16));
    }
  }
  return scale;
}

}  // namespace

WorkRange SubtractPlaneData(WorkPlane work, const f64 coefficients[3], PlaneRangeOver over) {
  return vorlan::RunForProcessor<SubtractPlane>(work, coefficients, over);
}

f32 PackWorkRows(const i32* work, u16* pixels, i32 low, i32 high, i32 rowLength, i32 rowCount,
                 i32 valuesPerRow) {
  return vorlan::RunForProcessor<PackRows>(work, pixels, low, high, rowLength, rowCount,
                                           valuesPerRow);
}

void StretchPixels(ImageView source, u16 low, u16 high, u16* out, const PlaneRowSink& rowDone) {
  const u32 span = static_cast<u32>(high) - low;
  for (i32 r = 0; r < source.ny; ++r) {
    const u16* in = source.Row(r);
    u16* row = out + static_cast<i64>(r) * source.nx;
    for (i32 c = 0; c < source.nx; ++c)
      row[c] = span ? static_cast<u16>(
                          std::min<u32>((static_cast<u32>(in[c]) - low) * 65535u / span, 65535u))
                    : 0;
    if (rowDone) rowDone(r, row);
  }
}
