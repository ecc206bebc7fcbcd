/*
 * Connects data items to the levelling kernels: an item's pixels or work values are wrapped in a
 * view, a kernel computes on it, and the outcome goes back into the pixels and header.
 * SubtractPlane finishes through RescaleRows, which packs the 32-bit work values into pixels and
 * folds the scale into reserved106. NormaliseRange stretches the pixels and then resets the Z
 * range through SetZRangeFromData. CorrectXYCalibration changes only header values and takes plane
 * coefficients such as SubtractPlane leaves.
 */
#include "base/image_levelling.h"
#include "base/data_sources.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_view.h"
#include "base/physical_values.h"

namespace {

// The physical value that a raw pixel value stands for, without the
// calibration conversion.
f32 RawToPhysical(const ImageHeaderType* im, i32 raw) { return GetImageDataValue(0, raw, im); }

bool HasPixels(const ImageHeaderType* im) {
  return im && im->pixelData && im->nx > 0 && im->ny > 0;
}

}  // namespace

void SetZRangeFromData(ImageHeaderType* dst, const ImageHeaderType* src, i32 low, i32 high) {
  if (!dst || !src) return;
  // Both values are taken before either field is written, so source and destination may be the
  // same item.
  const f32 vlo = RawToPhysical(src, low);
  const f32 vhi = RawToPhysical(src, high);
  // For topography only the difference is kept: values 2 and 5 become 0 and 3.
  if (src->source == srcid::kTopography) {
    dst->dataAtRaw0 = 0.0f;
    dst->dataAtRaw65535 = vhi - vlo;
  } else {
    dst->dataAtRaw0 = vlo;
    dst->dataAtRaw65535 = vhi;
  }
}

i32 ImageMinMax(const ImageHeaderType* item, const ImageRect* rect, u16* minimum, u16* maximum) {
  if (!HasPixels(item)) return 0;
  const ImageView whole = ViewOfImage(item);
  return ViewMinMax(rect ? whole.WithRect(*rect) : whole, minimum, maximum) ? 1 : 0;
}

i32 ImageMinMax(const ImageHeaderType* item, i32 firstRow, i32 lastRow, u16* minimum,
                u16* maximum) {
  if (!HasPixels(item)) return 0;
  return ViewMinMax(ViewOfImage(item).WithRect({0, firstRow, item->nx - 1, lastRow}), minimum,
                    maximum)
             ? 1
             : 0;
}

void RescaleRows(const i32* work, ImageHeaderType* item, i32 low, i32 high, i32 rowLength,
                 i32 rowCount, i16 valuesPerRow) {
  if (!work || !item || !item->pixelData) return;
  const f32 scale =
      PackWorkRows(work, item->pixelData, low, high, rowLength, rowCount, valuesPerRow);
  if (scale != 0.0f) {
    // The factor is divided by each non-zero scale: from 1, scales 4 and 2 leave 0.25 and then
    // 0.125. A zero scale stores 0, and the next non-zero one starts again from 1.
    if (item->reserved106 == 0.0f) item->reserved106 = 1.0f;
    item->reserved106 /= scale;
  } else {
    item->reserved106 = 0.0f;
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
  ViewMinMax(ViewOfImage(src), &lo, &hi);
  PlaneRowSink draw;
  if (drawRows) draw = [](i32 row, const u16* values) { DisplayImageLine(row, values); };
  StretchPixels(ViewOfImage(src), lo, hi, dst->pixelData, draw);
  // lo and hi are raw values of the source, so the source's header converts them; in the
  // destination they now stand at 0 and 65535.
  SetZRangeFromData(dst, src, lo, hi);
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return 1;
}

void CorrectXYCalibration(ImageHeaderType* item, const f64 coefficients[3]) {
  if (!item || item->scanParamsValid == 0 || item->source != srcid::kTopography) return;
  const f64 dz = static_cast<f64>(item->dataAtRaw65535) - item->dataAtRaw0;
  // Treats the old size and the height the plane climbs across it as the legs of a right triangle
  // and stores the hypotenuse. A size of 300 with a rise of 400 becomes 500 and returns 0.6, the
  // factor for the Z range.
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
  const i32 nx = item->nx, ny = item->ny;
  // Each corner is clamped by itself, so a rectangle outside the image shrinks to its edge: with
  // nx = 512, columns 600 to 700 both become 511.
  const WorkPlane plane =
      WorkPlane::Whole(work, nx, ny)
          .WithRect({std::clamp<i32>(x0, 0, nx - 1), std::clamp<i32>(y0, 0, ny - 1),
                     std::clamp<i32>(x1, 0, nx - 1), std::clamp<i32>(y1, 0, ny - 1)});
  if (fit) {
    FitPlaneData(plane, coefficients);
  } else {
    // Zero coefficients leave no tilt to remove, but the range is still measured and the data
    // still packed.
    coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  }
  const WorkRange range =
      SubtractPlaneData(plane, coefficients,
                        vorlan::flavour::kLevelRangeOverFitArea ? PlaneRangeOver::kFitRectangle
                                                                : PlaneRangeOver::kWholePlane);
  if (minimum) *minimum = range.low;
  if (maximum) *maximum = range.high;
  // Packs the whole image, even where the range was measured over the rectangle alone.
  RescaleRows(work, item, range.low, range.high, nx, ny, nx);
  return 1;
}
