#include "base/image_levelling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/linear_solve.h"
#include "display/physical_values.h"

namespace {

// The physical value that a raw pixel value stands for, without the
// calibration conversion.
f32 RawToPhysical(const ImageHeaderType* im, i32 raw) { return GetImageDataValue(0, raw, im); }

bool HasPixels(const ImageHeaderType* im) {
  return im && im->pixelData && im->nx > 0 && im->ny > 0;
}

}  // namespace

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
  const f64 a = (dn - 1.0) / 2.0 * dn;                // sum of i
  const f64 bq = (dn - 1.0) / 6.0 * dn * (2 * dn - 1.0);  // sum of i^2
  const f64 intercept = (t * a - bq * s) / (a * a - dn * bq);
  const f64 slope = (s - dn * intercept) / a;
  for (i32 i = 0; i < n; ++i) out[i] = static_cast<f32>(in[i] - (i * slope + intercept));
}

void SetZRangeFromData(ImageHeaderType* dst, const ImageHeaderType* src, i32 low, i32 high) {
  if (!dst || !src) return;
  const f32 vlo = RawToPhysical(src, low);
  const f32 vhi = RawToPhysical(src, high);
  if (src->source == 1) {
    dst->dataAtRaw0 = 0.0f;
    dst->dataAtRaw65535 = vhi - vlo;
  } else {
    dst->dataAtRaw0 = vlo;
    dst->dataAtRaw65535 = vhi;
  }
}

void RowMinMax(const u16* values, i32 count, u16* minimum, u16* maximum) {
  if (!values || count < 1) return;
  u16 lo = values[0], hi = values[0];
  for (i32 i = 1; i < count; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
}

namespace {

i32 RectMinMax(const ImageHeaderType* item, i32 left, i32 top, i32 right, i32 bottom,
               u16* minimum, u16* maximum) {
  if (!HasPixels(item)) return 0;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, item->nx - 1);
  bottom = std::min(bottom, item->ny - 1);
  if (left > right || top > bottom) return 0;
  u16 lo = 65535, hi = 0;
  for (i32 r = top; r <= bottom; ++r) {
    const u16* row = item->pixelData + static_cast<i64>(r) * item->nx;
    for (i32 c = left; c <= right; ++c) {
      lo = std::min(lo, row[c]);
      hi = std::max(hi, row[c]);
    }
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return 1;
}

}  // namespace

i32 ImageMinMax(const ImageHeaderType* item, const ImageRect* rect, u16* minimum, u16* maximum) {
  if (!HasPixels(item)) return 0;
  if (!rect) return RectMinMax(item, 0, 0, item->nx - 1, item->ny - 1, minimum, maximum);
  return RectMinMax(item, rect->left, rect->top, rect->right, rect->bottom, minimum, maximum);
}

i32 ImageMinMax(const ImageHeaderType* item, i32 firstRow, i32 lastRow, u16* minimum,
                u16* maximum) {
  if (!HasPixels(item)) return 0;
  return RectMinMax(item, 0, firstRow, item->nx - 1, lastRow, minimum, maximum);
}

i32 FitPlaneData(const i32* work, i16 nx, i16 ny, i16 x0, i16 y0, i16 x1, i16 y1,
                 f64 coefficients[3]) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  if (x0 == x1 || y0 == y1 || !work) return 0;
  // The largest grid of at most 64 x 64 samples with whole-pixel steps.
  const i32 w = x1 - x0 + 1, h = y1 - y0 + 1;
  i32 s = 128, dx = 0, dy = 0;
  do {
    s /= 2;
    dx = w / s;
    dy = h / s;
  } while ((dx == 0 || dy == 0) && s > 1);
  if (x0 < 0 || y0 < 0 || x0 + (s - 1) * dx > nx - 1 || y0 + (s - 1) * dy > ny - 1) return 0;

  f64 sz = 0.0, sxz = 0.0, syz = 0.0;
  for (i32 j = 0; j < s; ++j) {
    const i32* row = work + static_cast<i64>(y0 + j * dy) * nx + x0;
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
  const f64 tri = ds * (ds - 1) / 2;               // sum of the sample indices
  const f64 sq = (ds - 1) * ds * (2 * ds - 1) / 6;  // sum of their squares
  const f64 sx = ds * dx * tri, sy = ds * dy * tri;
  const f64 sxx = ds * dx * dx * sq, syy = ds * dy * dy * sq;
  const f64 sxy = static_cast<f64>(dx) * dy * tri * tri;
  f64 m[9] = {ds * ds, -sx, -sy, sx, -sxx, -sxy, sy, -sxy, -syy};
  const f64 rhs[3] = {sz, sxz, syz};
  i32 status = 0;
  LeastSquaresSolve(m, coefficients, rhs, 3, 3, &status);
  return 0;
}

void RescaleRows(const i32* work, ImageHeaderType* item, i32 low, i32 high, i32 rowLength,
                 i32 rowCount, i16 valuesPerRow) {
  if (!work || !item || !item->pixelData) return;
  f32 scale = 0.0f;
  if (high != low) {
    scale = 65535.0f / static_cast<f32>(static_cast<i64>(high) - low);
    if (item->reserved106 == 0.0f) item->reserved106 = 1.0f;
    item->reserved106 /= scale;
  } else {
    item->reserved106 = 0.0f;
  }
  // The pixels may be the work data's own memory: every value is read before
  // the 2-byte result lands at or below its position.
  const unsigned char* src = reinterpret_cast<const unsigned char*>(work);
  u16* dst = item->pixelData;
  for (i32 r = 0; r < rowCount; ++r) {
    for (i32 c = 0; c < valuesPerRow; ++c) {
      const i64 k = static_cast<i64>(r) * rowLength + c;
      i32 v;
      std::memcpy(&v, src + k * sizeof(i32), sizeof v);
      const f32 p = static_cast<f32>(static_cast<i64>(v) - low) * scale;
      // Clamped before the conversion: out-of-range values saturate.
      dst[k] = static_cast<u16>(std::clamp(p, 0.0f, 65535.0f));
    }
  }
}

i32 NormaliseRange(ImageHeaderType* dst, const ImageHeaderType* src, i16 drawRows, u16* minimum,
                   u16* maximum) {
  if (!HasPixels(src) || !HasPixels(dst) || dst->nx != src->nx || dst->ny != src->ny) {
    ReportError(kInternalError, "NormaliseRange %p %p", static_cast<const void*>(src),
                static_cast<void*>(dst));
    return 0;
  }
  u16 lo = 0, hi = 0;
  ImageMinMax(src, nullptr, &lo, &hi);
  const i32 nx = src->nx, ny = src->ny;
  const u32 span = static_cast<u32>(hi) - lo;
  for (i32 r = 0; r < ny; ++r) {
    const u16* in = src->pixelData + static_cast<i64>(r) * nx;
    u16* out = dst->pixelData + static_cast<i64>(r) * nx;
    for (i32 c = 0; c < nx; ++c)
      out[c] = span ? static_cast<u16>(std::min<u32>((static_cast<u32>(in[c]) - lo) * 65535u / span, 65535u)) : 0;
    if (drawRows) DisplayImageLine(r, out);
  }
  SetZRangeFromData(dst, src, lo, hi);
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return 1;
}

void CorrectXYCalibration(ImageHeaderType* item, const f64 coefficients[3]) {
  if (!item || item->scanParamsValid == 0 || item->source != 1) return;
  const f64 dz = static_cast<f64>(item->dataAtRaw65535) - item->dataAtRaw0;
  auto lengthen = [dz](f32& size, i32 n, f64 c) {
    const f64 old = size;
    const f64 rise = n * c / 65535.0 * dz;
    const f64 now = std::hypot(old, rise);
    size = static_cast<f32>(now);
    return (old == 0.0 || rise == 0.0) ? 1.0 : old / now;
  };
  const f64 fx = lengthen(item->scanSizeX, item->nx, coefficients[1]);
  const f64 fy = lengthen(item->scanSizeY, item->ny, coefficients[2]);
  item->dataAtRaw65535 = static_cast<f32>(item->dataAtRaw0 + dz * fx * fy);
}

i32 SubtractPlane(i16 fit, i32* work, ImageHeaderType* item, i32* minimum, i32* maximum, i16 x0,
                  i16 y0, i16 x1, i16 y1, f64 coefficients[3]) {
  if (!work || !item || item->nx < 1 || item->ny < 1) return 0;
  const i16 nx = item->nx, ny = item->ny;
  auto clampX = [nx](i16 v) { return static_cast<i16>(std::clamp<i32>(v, 0, nx - 1)); };
  auto clampY = [ny](i16 v) { return static_cast<i16>(std::clamp<i32>(v, 0, ny - 1)); };
  x0 = clampX(x0);
  x1 = clampX(x1);
  y0 = clampY(y0);
  y1 = clampY(y1);
  if (fit) {
    FitPlaneData(work, nx, ny, x0, y0, x1, y1, coefficients);
  } else {
    coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  }
  const f64 c1 = coefficients[1], c2 = coefficients[2];
  i32 lo = std::numeric_limits<i32>::max(), hi = std::numeric_limits<i32>::min();
  for (i32 r = 0; r < ny; ++r) {
    i32* row = work + static_cast<i64>(r) * nx;
    for (i32 c = 0; c < nx; ++c) {
      const f64 v = std::trunc(row[c] + c * c1 + r * c2);
      row[c] = static_cast<i32>(std::clamp(v, -2147483648.0, 2147483647.0));
      lo = std::min(lo, row[c]);
      hi = std::max(hi, row[c]);
    }
  }
  if constexpr (vorlan::flavour::kScanLib) {
    // The scan engine scales to the fitted area; what lies outside saturates.
    lo = std::numeric_limits<i32>::max();
    hi = std::numeric_limits<i32>::min();
    const i32 ca = std::min(x0, x1), cb = std::max(x0, x1);
    const i32 ra = std::min(y0, y1), rb = std::max(y0, y1);
    for (i32 r = ra; r <= rb; ++r)
      for (i32 c = ca; c <= cb; ++c) {
        lo = std::min(lo, work[static_cast<i64>(r) * nx + c]);
        hi = std::max(hi, work[static_cast<i64>(r) * nx + c]);
      }
  }
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  RescaleRows(work, item, lo, hi, nx, ny, nx);
  return 1;
}
