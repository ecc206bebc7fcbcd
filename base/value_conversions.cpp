/*
 * Converts D/A counts to volts and scales values by the calibration fields of an image header. The
 * header conversions share one guard, which reports a null record and lets the value through
 * unchanged.
 */
#include "base/value_conversions.h"

#include "base/errors.h"
#include "base/image_header.h"

namespace {

constexpr f64 kCalibRoot = 0.14142135;

// The comparison is also false for NaN, so a NaN field counts as 1.0 as well.
f64 PositiveOrOne(f64 c) { return c > 0.0 ? c : 1.0; }

// A missing record leaves the value as it is (and is reported).
bool HaveRecord(const ImageHeaderType* h, const char* who) {
  if (h) return true;
  ReportError(kInternalError, "%s", who);
  return false;
}

}  // namespace

f32 DacCountsToValue(i32 counts, f32 gain, f32 offsetMv) {
  // 16384 counts make 5000 mV; a gain of 2 and an offset of 100 mV then give (2500 + 100) / 1000 =
  // 2.6 V.
  const f32 mv = static_cast<f32>(counts) * 10000.0f / 32768.0f;
  return (mv / gain + offsetMv) / 1000.0f;
}

f64 HeaderScaleToUnits(const ImageHeaderType* h, f64 value) {
  if (!HaveRecord(h, "HeaderScaleToUnits")) return value;
  return value * h->calib1 * h->calib4 * kCalibRoot * h->calib2 / h->calib3;
}

f64 HeaderUnitsToScale(const ImageHeaderType* h, f64 value) {
  if (!HaveRecord(h, "HeaderUnitsToScale")) return value;
  return value / PositiveOrOne(h->calib1) / PositiveOrOne(h->calib4) / kCalibRoot /
         PositiveOrOne(h->calib2) * h->calib3;
}

f64 HeaderCalib0Divide(const ImageHeaderType* h, f64 value) {
  if (!HaveRecord(h, "HeaderCalib0Divide")) return value;
  return value / h->calib0;
}

f64 HeaderCalib0Multiply(const ImageHeaderType* h, f64 value) {
  if (!HaveRecord(h, "HeaderCalib0Multiply")) return value;
  return value * h->calib0;
}
