/*
 * Converts image pixels in place to a new Z range and rewrites the two header values that say what
 * raw 0 and raw 65535 mean. Heights need only one common factor, while other data goes pixel by
 * pixel through its physical value. Both paths end in ToRaw, which keeps the result within 16
 * bits.
 */
#include "proc/imaging/z_scale.h"

#include <algorithm>
#include <cmath>

#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/physical_values.h"

namespace {

constexpr f64 kFull = 65535.0;

// A computed raw value: truncated toward zero within 0..65535 (a value
// that is no number gives 0).
u16 ToRaw(f64 v) {
  if (!(v > 0)) return 0;
  return v >= kFull ? u16(65535) : u16(v);
}

// The header value of a physical one: calibrated sources go back through
// their calibration, the others are their own header value.
f64 HeaderValue(const ImageHeaderType* item, f64 v) {
  const wint_SPMCalType& c = ConversionCalibration();
  const auto s = i32(item->source);
  const bool calibrated =
      ((s == srcid::kForce || s == srcid::kCalcAdhesiveForce) && c.forceSwitch != 0) ||
      ((s == srcid::kFrictionForce || s == srcid::kFfmFriction) && c.frictionSwitch != 0) ||
      (s == srcid::kAmplitude && c.amplitudeSwitch != 0);
  return calibrated ? ConvertPhysicalUnits(item, v, 1) : v;
}

}  // namespace

f32 ValueOfRaw0(const ImageHeaderType* item) { return GetImageDataValue(1, 0, item); }
f32 ValueOfRaw65535(const ImageHeaderType* item) { return GetImageDataValue(1, 65535, item); }

void RescaleHeights(ImageHeaderType* item, f64 range, f64 z, f64 vLow, f64 vHigh, f64 rMax) {
  const i64 n = i64(item->nx) * item->ny;
  // With range 50 and z 100, a pixel of 40000 becomes 20000.
  for (i64 i = 0; i < n; ++i) item->pixelData[i] = ToRaw(item->pixelData[i] * range / z);
  item->dataAtRaw65535 = f32(vHigh * z / rMax);
  item->dataAtRaw0 = f32(vLow * z / rMax);
}

void RescaleValues(ImageHeaderType* item, f64 max, f64 min) {
  const i64 n = i64(item->nx) * item->ny;
  const bool logarithmic = i32(item->source) == srcid::kLogCurrent;
  // Decades per raw step: from 1 to 100 it is 2 / 65535, so a value of 10 lands at 32767. Two
  // negative limits work too, because their ratio is positive. A range that touches or spans zero
  // has no usable logarithm, and values strictly inside it become 0.
  const f64 decades = logarithmic ? std::log10(max / min) / kFull : 0;
  for (i64 i = 0; i < n; ++i) {
    const f64 v = GetImageDataValue(1, item->pixelData[i], item);
    f64 raw;
    if (v >= max)
      raw = kFull;
    else if (v <= min)
      raw = 0;
    else if (!logarithmic)
      raw = (v - min) / (max - min) * kFull;
    else if (min > 0)
      raw = (std::log10(v) - std::log10(min)) / decades;
    else if (max < 0)
      raw = (std::log10(-v) - std::log10(-min)) / decades;
    else
      raw = 0;
    item->pixelData[i] = ToRaw(raw);
  }
  // Set after the loop, which still converts pixels through the item's old header.
  item->dataAtRaw65535 = f32(HeaderValue(item, max));
  item->dataAtRaw0 = f32(HeaderValue(item, min));
}
