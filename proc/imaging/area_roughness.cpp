/*
 * Works out roughness, surface area and histogram figures for an image item. The pixel functions
 * do the counting on raw 16-bit values, and the code here picks the area and converts between raw
 * values and the item's data values. Roughness is converted after the pixel pass; the surface area
 * needs its heights converted before it.
 */
#include "proc/imaging/area_roughness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/data_sources.h"
#include "base/host_services.h"
#include "base/item_view.h"
#include "base/physical_values.h"
#include "vorlan/image_record.h"

namespace {

f64 Value(const ImageHeaderType* item, i32 raw) { return GetImageDataValue(1, raw, item); }

// The data step of one raw unit.
f64 RawStep(const ImageHeaderType* item) { return (Value(item, 65535) - Value(item, 0)) / 65535.0; }

}  // namespace

// The result is inclusive, and corners may come in any order: left 300 and right -5 in an image
// 256 wide become 0 to 255. The image must have at least one pixel each way, which is why callers
// test for an empty view first.
ImageRect ItemArea(const ImageHeaderType* item, const ImageRect* area) {
  const i32 nx = item->nx, ny = item->ny;
  if (area == nullptr) return {0, 0, nx - 1, ny - 1};
  ImageRect r{std::clamp(std::min(area->left, area->right), 0, nx - 1),
              std::clamp(std::min(area->top, area->bottom), 0, ny - 1),
              std::clamp(std::max(area->left, area->right), 0, nx - 1),
              std::clamp(std::max(area->top, area->bottom), 0, ny - 1)};
  return r;
}

AreaFigures AreaRoughness(const ImageHeaderType* item, const ImageRect* area, bool withRzjis) {
  AreaFigures f;
  const ImageView view = ViewOfImage(item);
  if (view.Empty()) return f;
  AreaProgress progress;
  if (withRzjis)
    progress = [](i32 percent) { HostShowProgress("Processing - Please wait", -percent); };
  const AreaRoughnessRaw raw =
      AreaRoughnessPixels(view.WithRect(ItemArea(item, area)), withRzjis, progress);
  if (withRzjis) HostCloseProgress();
  const f64 step = RawStep(item);
  // The mean is a level, so it is cut to a whole raw value and converted with any offset. The
  // deviations below are differences and need only the step: if raw 0 is 10 and raw 65535 is
  // 75.535, the step is 0.001 and a raw deviation of 200 becomes 0.2.
  f.mean = Value(item, static_cast<i32>(std::clamp(raw.mean, 0.0, 65535.0)));
  f.rq = raw.sd * step;
  f.ra = raw.ra * step;
  f.rzjis = raw.rzjis * step;
  f.rz = Value(item, raw.max) - Value(item, raw.min);
  // The peaks are copied as they are, without the step.
  std::copy(std::begin(raw.peaks), std::end(raw.peaks), f.peaks);
  return f;
}

void SurfaceArea(const ImageHeaderType* item, const ImageRect* area, f64* s, f64* ratio) {
  const ImageView view = ViewOfImage(item);
  f64 surface = 0, r = 0;
  if (!view.Empty()) {
    const bool scanned = item->scanSizeX > 0 && item->scanSizeY >= 0;
    f64 dx = 1, dy = 1;
    if (scanned) {
      // nx pixels have nx - 1 gaps: 256 pixels over a scan size of 510 lie 2 apart. A single
      // column gets 0 instead of a division by zero.
      dx = item->nx > 1 ? item->scanSizeX / (item->nx - 1) : 0.0;
      dy = item->ny > 1 ? item->scanSizeY / (item->ny - 1) : 0.0;
    }
    // One height for each possible raw value, so that a pixel needs only a lookup.
    std::vector<f64> height(65536);
    if (scanned && item->source == vorlan::srcid::kTopography) {
      const f64 step = RawStep(item);
      // Heights without the offset are enough, as a constant shift leaves a surface's area
      // unchanged.
      for (i32 v = 0; v < 65536; ++v) height[v] = v * step;
    } else {
      for (i32 v = 0; v < 65536; ++v) height[v] = Value(item, v);
    }
    const ImageRect a = ItemArea(item, area);
    surface = SurfaceAreaPixels(view.WithRect(a), dx, dy, height.data());
    // Against the projected area of the cells the surface covers, so that a
    // flat area reads 1.
    const f64 projected = (a.right - a.left) * dx * (a.bottom - a.top) * dy;
    // The ratio stays 0 without a scan size, or when the area is one pixel wide or high and so
    // covers no cell.
    if (item->scanSizeX > 0 && item->scanSizeY > 0 && projected > 0) r = surface / projected;
  }
  if (s != nullptr) *s = surface;
  if (ratio != nullptr) *ratio = r;
}

void HistogramBearing(const ImageHeaderType* item, i32 x0, i32 y0, i32 x1, i32 y1, f32* histogram,
                      f32* bearing, i32 bins) {
  // The corners are passed on as given, without the sorting and clamping of ItemArea.
  HistogramBearingPixels(ViewOfImage(item), x0, y0, x1, y1, histogram, bearing, bins);
}
