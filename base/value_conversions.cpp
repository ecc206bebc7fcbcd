#include "base/value_conversions.h"

#include "base/errors.h"
#include "base/image_header.h"

namespace {

constexpr f64 kCalibRoot = 0.14142135;

f64 PositiveOrOne(f64 c) { return c > 0.0 ? c : 1.0; }

// A missing record leaves the value as it is (and is reported).
bool HaveRecord(const ImageHeaderType* h, const char* who) {
  if (h) return true;
  ReportError(kInternalError, "%s", who);
  return false;
}

}  // namespace

u32 AdcSource2Channel(u32 sourceBit) {
  switch (sourceBit) {
    case 1: return 1;
    case 2: return 21;
    case 4: return 2;
    case 8: return 3;
    case 16: return 8;
    case 32: return 10;
    case 128: return 18;
    case 256: return 19;
    case 512: return 11;
    case 2048: return 5;
    case 4096: return 6;
    case 0x20000: return 9;
    case 0x40000: return 17;
    case 0x600000: return 22;
    case 0x600001: return 23;
    case 0x600002: return 24;
    default: return 4;
  }
}

f32 DacCountsToValue(i32 counts, f32 gain, f32 offsetMv) {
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
