// The measurement statistics: a region of the measured image (whole, or the
// cells of a mask inside a rectangle) with its extremes, mean, RMS, Ra,
// area, surface and volume and, in spectroscopy mode, the mean of every
// mapping image over it; and the point and line markers with their two
// categories.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/cits_data_set.h"
#include "base/data_sources.h"
#include "platform/ui.h"
#include "proc/imaging/profiles.h"
#include "proc/imaging/roughness.h"
#include "proc/interface/measure_internal.h"
#include "vorlan/image_record.h"

namespace {

constexpr u16 kLowBits = 0x7FFF;

// For a linear source the raw values can be summed and their mean converted once. With logarithmic
// current each value must be converted first: if raw 1 and 3 stood for 10 and 1000, the mean is
// 505, while raw 2 would give 100. The first record decides for the whole set.
bool LinearSet(CITSHeaderType* set) {
  return CITSRecord(set, 0)->DataSource != u32(src::kLogCurrent);
}

f32 SetValueOfRaw(CITSHeaderType* set, i32 k, i64 raw) {
  return CITSData2Current(CITSRecord(set, k), static_cast<u16>(raw));
}

}  // namespace

// Gathers sums, extremes, surface and volume in one pass over the region, then Ra in a second
// pass, which needs the mean. The outputs may be null. They are written only if a pixel was marked
// and the run was not interrupted, so callers must preset them. The mask has the image's width and
// height, and perVoltage needs one value for each mapping image.
void CMeasure::MarkerAreaCalcs(MeasureRunState* state, bool keepCursor, const ImageHeaderType* im,
                               const int* region, const std::uint16_t* mask, float* area,
                               float* surface, float* volume, float* mean, float* minimum,
                               float* maximum, float* ra, float* rms, float* perVoltage,
                               int* count) {
  vorlan::platform::UiService& ui = vorlan::platform::GetUi();
  // The interruption policy may switch to the busy cursor, so the present one is remembered and
  // put back on both later exits.
  const int cursor = keepCursor ? ui.CurrentCursor() : 0;
  MeasureInterruption interruption(*this, state);
  if (im == nullptr || im->pixelData == nullptr || im->nx < 1 || im->ny < 1) return;
  const i32 w = im->nx, h = im->ny;
  CITSHeaderType* set = MeasureSet(*this);
  const bool collect = perVoltage != nullptr && set != nullptr;
  const i32 images = collect ? set->ImageCount : 0;
  const bool linearSet = collect && LinearSet(set);

  i32 left = 0, top = 0, right = w - 1, bottom = h - 1;
  if (region != nullptr) {
    // Corners may come in either order and lie outside. In a 100 by 100 image the region {30, 5,
    // 10, 200} becomes columns 10 to 30 and rows 5 to 99.
    auto clampTo = [](int v, int limit) { return v <= 0 ? 0 : v >= limit ? limit : v; };
    left = clampTo(std::min(region[0], region[2]), w - 1);
    right = clampTo(std::max(region[0], region[2]), w - 1);
    top = clampTo(std::min(region[1], region[3]), h - 1);
    bottom = clampTo(std::max(region[1], region[3]), h - 1);
  }
  // Only one of the two vectors gets a size: integer sums for linear sets, sums of converted
  // values for the others.
  std::vector<i64> rawSums(linearSet ? std::size_t(images) : 0);
  std::vector<f64> valueSums(collect && !linearSet ? std::size_t(images) : 0);

  const bool linear = im->source != u32(vorlan::srcid::kLogCurrent);
  // For linear sources value() leaves out the offset o, the value of raw 0. Slopes, RMS and Ra are
  // differences and do not need it; minimum, maximum and mean add it back. With a step s of 0.001
  // and an offset of 10, raw 1000 counts as 1 in the sums and is reported as 11.
  const f64 s = (f64(im->dataAtRaw65535) - im->dataAtRaw0) / 65535.0;
  const f64 o = linear ? MeasureRawValue(im, 0) : 0.0;
  auto value = [&](i32 x, i32 y) -> f64 {
    const u16 raw = im->pixelData[std::size_t(y) * w + x];
    return linear ? raw * s : MeasureRawValue(im, raw);
  };
  auto marked = [&](i32 x, i32 y) {
    return mask == nullptr || (mask[std::size_t(y) * w + x] & kLowBits) != 0;
  };
  const bool topography = im->source == u32(vorlan::srcid::kTopography);
  const f32 dx = im->scanSizeX / f32(w), dy = im->scanSizeY / f32(h);
  const f64 cell = f64(dx) * dy;
  // The reference height loses the same offset, so it can be compared directly with the values in
  // the loop.
  const f64 z = f64(param.referenceHeight) - o;

  i64 n = 0;
  // The limits start reversed, so the first marked pixel sets both.
  u16 lo = 65535, hi = 0;
  f64 sum = 0, sumSquares = 0, volumeSum = 0, surfaceSum = 0;
  for (i32 y = top; y <= bottom; ++y) {
    // Only the collection of spectra can be interrupted; without it the pass always runs to the
    // end.
    if (collect && !interruption.Check()) break;
    f64 l = value(left, y), u0 = y > 0 ? value(left, y - 1) : 0.0;
    for (i32 x = left; x <= right; ++x) {
      if (!marked(x, y)) continue;
      ++n;
      const u16 raw = im->pixelData[std::size_t(y) * w + x];
      lo = std::min(lo, raw);
      hi = std::max(hi, raw);
      const f64 p = value(x, y);
      sum += p;
      sumSquares += p * p;
      if (topography) {
        const u32 mode = param.volumeMode;
        // With the reference at 5, a height of 7 adds 2 in modes 2 and 8 and nothing in mode 4.
        // These are heights only; the cell area is multiplied in at the end.
        if (mode == 2 && p > z) volumeSum += p - z;
        if (mode == 4 && z > p) volumeSum += z - p;
        if (mode == 8) volumeSum += std::fabs(z - p);
        const f64 u1 = y > 0 ? value(x, y - 1) : 0.0;
        // Each pixel adds two triangles, formed with its left and upper neighbours. On flat ground
        // each root comes to cell, so a pixel adds 2 * cell and the sum is halved at the end.
        // Where a neighbour is outside the image or not marked, the triangle counts as flat.
        if (x > 0 && y > 0) {
          const bool first = mask == nullptr || (marked(x - 1, y - 1) && marked(x, y - 1));
          const bool second = mask == nullptr || (marked(x - 1, y) && marked(x - 1, y - 1));
          surfaceSum += first ? std::sqrt(std::pow((u1 - u0) * dx, 2) + std::pow((p - u1) * dy, 2) +
                                          cell * cell)
                              : cell;
          surfaceSum +=
              second
                  ? std::sqrt(std::pow((p - l) * dx, 2) + std::pow((l - u0) * dy, 2) + cell * cell)
                  : cell;
        } else {
          surfaceSum += 2 * cell;
        }
        l = p;
        u0 = u1;
      }
      if (collect) {
        for (i32 k = 0; k < images; ++k) {
          if (linearSet)
            rawSums[std::size_t(k)] += GetCITSImagePtr(set, k, y)[x];
          else
            valueSums[std::size_t(k)] += MeasureSetValue(set, k, x, y);
        }
      }
    }
  }
  // The sums are incomplete after an interruption, so no output is touched and state 1 tells the
  // caller.
  if (interruption.State() == 1) {
    if (state != nullptr) *state = 1;
    if (keepCursor) (void)ui.SetCursor(cursor);
    return;
  }
  if (n > 0) {
    const f64 average = sum / f64(n);
    f64 raSum = 0;
    // Neither the average nor value() contains the linear offset, so it cancels out in the
    // difference.
    for (i32 y = top; y <= bottom; ++y)
      for (i32 x = left; x <= right; ++x)
        if (marked(x, y)) raSum += std::fabs(value(x, y) - average);
    auto put = [](float* out, f64 v) {
      if (out != nullptr) *out = f32(v);
    };
    put(minimum, linear ? lo * s + o : MeasureRawValue(im, lo));
    put(maximum, linear ? hi * s + o : MeasureRawValue(im, hi));
    put(mean, average + (linear ? o : 0.0));
    // Surface and volume exist only for heights. Other sources get the marker value that the text
    // export prints as "-".
    put(surface, topography ? surfaceSum / 2 : f64(kNotApplicable));
    put(volume, topography ? volumeSum * cell : f64(kNotApplicable));
    put(area, f64(n) * dx * dy);
    // Mean of the squares minus the square of the mean: 1 and 3 give 10 / 2 - 4 = 1. Rounding can
    // push equal values slightly below zero, and the limit keeps the root defined.
    put(rms, std::sqrt(std::max(0.0, sumSquares / f64(n) - average * average)));
    put(ra, raSum / f64(n));
    // The integer division drops the fraction of a raw mean: a sum of 7 over 2 pixels is converted
    // as raw 3.
    if (collect)
      for (i32 k = 0; k < images; ++k)
        perVoltage[k] = linearSet ? SetValueOfRaw(set, k, rawSums[std::size_t(k)] / n)
                                  : f32(valueSums[std::size_t(k)] / f64(n));
    if (count != nullptr) *count = i32(n);
  }
  if (state != nullptr) *state = interruption.State();
  if (keepCursor) (void)ui.SetCursor(cursor);
}

// Fills in each point and line marker of the image and combines them into the two categories. The
// counts are only incremented here and not reset, so they must be zero on entry.
void MeasurePointLineStatistics(CMeasure& m) {
  wint_MeasureParamType& p = m.param;
  const ImageHeaderType* im = m.image;
  if (im == nullptr || im->pixelData == nullptr) return;
  for (int c : {kCategoryPoint, kCategoryLine}) {
    p.volume[c] = p.surface[c] = p.rms[c] = p.ra[c] = p.mean[c] = p.length[c] = 0;
    // Reversed limits let the first marker set both. If none follows they remain, and the export
    // shows "-".
    p.minimum[c] = kNotApplicable;
    p.maximum[c] = -kNotApplicable;
  }
  CITSHeaderType* set = MeasureSet(m);
  const bool topography = im->source == u32(vorlan::srcid::kTopography);
  // A point outside the image is left out altogether, while a line is clamped to the image further
  // down.
  auto inside = [&](const POINTs& q) { return q.x >= 0 && q.x < m.nx && q.y >= 0 && q.y < m.ny; };
  auto mine = [&](const MeasureMarkerType& k) { return k.imageId == m.imageId && k.points; };

  // Points.
  f64 pointSum = 0;
  std::vector<f64> pointValues;
  const POINTs* previous = nullptr;
  for (i32 i = 0; p.markers != nullptr && i < p.markerCount; ++i) {
    MeasureMarkerType& k = p.markers[i];
    if (!mine(k) || k.shape != kMarkerPoint || k.nPoints < 1 || !inside(k.points[0])) continue;
    const POINTs q = k.points[0];
    const f32 v = m.GetZdata(q, true);
    k.mean = k.minimum = k.maximum = v;
    // A point's length is its distance from the previous point accepted in the list, and 0 for the
    // first. With steps of 3 and 4 units the lengths are 0, 3 and 4, and the category's length is
    // the path of 7.
    k.length = previous == nullptr
                   ? 0.0f
                   : f32(std::hypot(m.Convert2UnitsFromNx(std::abs(q.x - previous->x)),
                                    m.Convert2UnitsFromNy(std::abs(q.y - previous->y))));
    previous = &k.points[0];
    // A point covers one pixel, so its spectrum is read directly from the set. The pixel count of
    // 1 is its weight in the average of DisplaySpectra.
    if (set != nullptr && k.perVoltage != nullptr) {
      for (i32 j = 0; j < set->ImageCount; ++j) k.perVoltage[j] = MeasureSetValue(set, j, q.x, q.y);
      k.pixelCount = 1;
    }
    p.count[kCategoryPoint]++;
    pointSum += v;
    p.length[kCategoryPoint] += k.length;
    p.minimum[kCategoryPoint] = std::min(p.minimum[kCategoryPoint], v);
    p.maximum[kCategoryPoint] = std::max(p.maximum[kCategoryPoint], v);
    k.statsValid = 1;
    pointValues.push_back(v);
  }
  // The values were kept because Ra and RMS need the finished mean. Without points the zeros set
  // above remain, and nothing is divided by zero.
  if (!pointValues.empty()) {
    const f64 mean = pointSum / f64(pointValues.size());
    f64 raSum = 0, rmsSum = 0;
    for (f64 v : pointValues) {
      raSum += std::fabs(v - mean);
      rmsSum += (v - mean) * (v - mean);
    }
    p.mean[kCategoryPoint] = f32(mean);
    p.ra[kCategoryPoint] = f32(raSum / f64(pointValues.size()));
    p.rms[kCategoryPoint] = f32(std::sqrt(rmsSum / f64(pointValues.size())));
  }

  // Lines.
  std::vector<f32> samples;
  f64 lineSum = 0, rmsSum = 0;
  i64 total = 0;
  for (i32 i = 0; p.markers != nullptr && i < p.markerCount; ++i) {
    MeasureMarkerType& k = p.markers[i];
    if (!mine(k) || k.shape != kMarkerLine || k.nPoints < 2) continue;
    const i32 x0 = std::clamp<i32>(k.points[0].x, 0, m.nx - 1);
    const i32 y0 = std::clamp<i32>(k.points[0].y, 0, m.ny - 1);
    const i32 x1 = std::clamp<i32>(k.points[1].x, 0, m.nx - 1);
    const i32 y1 = std::clamp<i32>(k.points[1].y, 0, m.ny - 1);
    if (k.points[0].x == k.points[1].x && k.points[0].y == k.points[1].y) continue;
    // About one sample per pixel, but at least four: a line from (0,0) to (6,8) gets 10 samples.
    const i32 n = i32(std::max(4.0, std::hypot(f64(x1 - x0), f64(y1 - y0))));
    std::vector<f32> xs(static_cast<std::size_t>(n)), zs(static_cast<std::size_t>(n));
    ExtractProfileLine(im, x0, y0, x1, y1, 1, xs.data(), zs.data(), n, true, true);
    const ProfileRoughness r = CalcProfileRoughness(xs.data(), zs.data(), n, 0, p.referenceHeight);
    k.ra = r.ra;
    k.rms = r.rq;
    k.surface = r.length;
    // For a line the volume is the part of the profile above the reference height, below it, or
    // both together, chosen by the same modes as for areas.
    switch (p.volumeMode) {
      case 2: k.volume = r.above; break;
      case 4: k.volume = r.below; break;
      case 8: k.volume = r.above + r.below; break;
      default: k.volume = kNotApplicable; break;
    }
    if (!topography) k.volume = kNotApplicable;
    // The scan size is divided by the number of pixel steps, so a line from the first to the last
    // column has the full width. With 101 columns over 200 units, 50 columns measure 100.
    k.length = f32(std::hypot(f64(x1 - x0) * im->scanSizeX / std::max(1, m.nx - 1),
                              f64(y1 - y0) * im->scanSizeY / std::max(1, m.ny - 1)));
    k.minimum = *std::min_element(zs.begin(), zs.end());
    k.maximum = *std::max_element(zs.begin(), zs.end());
    f64 s = 0;
    for (f32 v : zs) s += v;
    k.mean = f32(s / n);
    wint_MeasureParamType& c = p;
    c.surface[kCategoryLine] = topography ? c.surface[kCategoryLine] + k.surface : kNotApplicable;
    c.volume[kCategoryLine] = topography ? c.volume[kCategoryLine] + k.volume : kNotApplicable;
    c.minimum[kCategoryLine] = std::min(c.minimum[kCategoryLine], k.minimum);
    c.maximum[kCategoryLine] = std::max(c.maximum[kCategoryLine], k.maximum);
    // Squares are weighted by the number of samples: an RMS of 1 over 10 samples and 3 over 30
    // combine to the root of 280 / 40, about 2.65.
    rmsSum += f64(k.rms) * k.rms * n;
    lineSum += s;
    total += n;
    c.length[kCategoryLine] += f32(std::hypot(m.Convert2UnitsFromNx(std::abs(x1 - x0)),
                                              m.Convert2UnitsFromNy(std::abs(y1 - y0))));
    c.count[kCategoryLine]++;
    // All samples are kept because the category's Ra is taken around the common mean of all lines,
    // known only after the loop.
    samples.insert(samples.end(), zs.begin(), zs.end());
  }
  if (total > 0) {
    const f64 mean = lineSum / f64(total);
    f64 raSum = 0;
    for (f32 v : samples) raSum += std::fabs(v - mean);
    p.mean[kCategoryLine] = f32(mean);
    p.ra[kCategoryLine] = f32(raSum / f64(total));
    p.rms[kCategoryLine] = f32(std::sqrt(rmsSum / f64(total)));
  }
}
