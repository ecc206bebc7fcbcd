/*
 * Scales raw pixel values to physical ones and converts signals to calibrated quantities and back.
 * GetPixelValue takes a raw value from the current item and hands it to GetImageDataValue, which
 * scales it between the header's two end values and, on request, passes it to
 * ConvertPhysicalUnits. That function picks a formula by the header's mode and source and takes
 * the factors from g_calibration, the one state shared here, which is replaced only as a whole.
 */
#include "base/physical_values.h"
#include "base/data_sources.h"

#include <cmath>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/value_conversions.h"

namespace {

using vorlan::flavour::kConvertsCalculatedSources;
using vorlan::flavour::kGuardsCalibrationValues;

// The empty initialiser clears the switches, so the force, friction and amplitude formulas hand
// their input back until a calibration with a switch set is installed.
wint_SPMCalType LoadCalibration() {
  wint_SPMCalType c{};
  c.forceFactor1 = c.forceFactor2 = c.forceOffset = 1.0;
  c.frictionOffset = c.frictionFactor1 = c.frictionFactor2 = c.frictionDivisor = 1.0;
  c.amplitudeFactor = c.amplitudeScale = c.amplitudeDivisor = c.amplitudeReference = 1.0;
  c.group4Value = 8.0;
  return c;
}

wint_SPMCalType g_calibration = LoadCalibration();

// A calibration value that is 0 or negative counts as 1.0 (NaN stays).
f64 Positive(f64 v) { return kGuardsCalibrationValues && v <= 0.0 ? 1.0 : v; }
// A calibration value of exactly 0 counts as 1.0.
f64 NonZero(f64 v) { return kGuardsCalibrationValues && v == 0.0 ? 1.0 : v; }

enum class Group { kNone, kForce, kFriction, kAmplitude, kReturnInput };

// The mode is looked at before the source because it changes what a source counts as: kAux2 is
// friction only in a friction force curve, and kPreScan is a force only in curve modes.
Group GroupFor(u32 mode, u32 source) {
  if (mode == acq::kFrequencySweep) return Group::kReturnInput;
  // In this build no source reaches the amplitude group, and kFVCurve has no rule of its own: it
  // falls through to the plain source tests.
  if constexpr (!kConvertsCalculatedSources) {
    if (mode == acq::kForceCurve)
      return source == srcid::kForce || source == srcid::kForce2 || source == srcid::kPreScan
                 ? Group::kForce
                 : Group::kNone;
    if (mode == acq::kFrictionForceCurve)
      return source == srcid::kAux2 || source == srcid::kFrictionForce ? Group::kFriction
                                                                       : Group::kNone;
    if (source == srcid::kForce || source == srcid::kForce2) return Group::kForce;
    if (source == srcid::kFrictionForce) return Group::kFriction;
    return Group::kNone;
  }
  if (mode == acq::kForceCurve || mode == acq::kFVCurve) {
    if (source == srcid::kForce || source == srcid::kForce2 || source == srcid::kPreScan)
      return Group::kForce;
    return source == srcid::kAmplitude ? Group::kAmplitude : Group::kNone;
  }
  if (mode == acq::kFrictionForceCurve) {
    if (source == srcid::kAux2 || source == srcid::kFrictionForce) return Group::kFriction;
    return source == srcid::kAmplitude ? Group::kAmplitude : Group::kNone;
  }
  if (source == srcid::kForce || source == srcid::kForce2 || source == srcid::kCalcAdhesiveForce)
    return Group::kForce;
  if (source == srcid::kFrictionForce || source == srcid::kFfmFriction) return Group::kFriction;
  return source == srcid::kAmplitude ? Group::kAmplitude : Group::kNone;
}

// The range tests rest on the numeric order of the source identifiers, so an identifier added
// between the two ends becomes linear without a change here.
bool LinearSource(u32 source) {
  if constexpr (!kConvertsCalculatedSources)
    return source == srcid::kTopography || source == srcid::kLinearCurrent ||
           (source >= srcid::kAux1 && source <= srcid::kDissipation) || source == srcid::kThreshold;
  return source == srcid::kTopography || source == srcid::kLinearCurrent ||
         (source >= srcid::kAux1 && source <= srcid::kElasticModulus);
}

}  // namespace

const wint_SPMCalType& ConversionCalibration() { return g_calibration; }
void SetConversionCalibration(const wint_SPMCalType& calibration) { g_calibration = calibration; }
void ResetConversionCalibration() { g_calibration = LoadCalibration(); }

bool IsTwistForceItem(const ImageHeaderType* h) {
  const bool lmc = h->mode == acq::kLmc ||
                   (h->mode == acq::kSpsMapping && h->lmSubMode == acq::lmc::kForceCurveMapping);
  return lmc && h->source == srcid::kAux1 && h->twistForceFlag1 != 0 && h->twistForceFlag2 != 0;
}

f32 GetImageDataValue(i16 apply, i32 raw, const ImageHeaderType* h) {
  if (h == nullptr || h->scanParamsValid == 0) return 0.0f;
  // Such data has no end values to scale between here: the raw number is returned as it is, even
  // when apply is set.
  if (h->fftData != 0) return static_cast<f32>(raw);
  const f32 lo = h->dataAtRaw0, hi = h->dataAtRaw65535;
  f32 v;
  if (h->source == srcid::kLogCurrent) {
    // Interpolates the logarithm, so raw 0 gives lo and 65535 gives hi; with lo 1 and hi 100, raw
    // 32768 gives about 10. Both ends need the same sign, because the logarithm of their quotient
    // is taken; mixed signs or a zero end give 0.
    if (lo > 0.0f && hi > 0.0f) {
      const f32 q = hi / lo;
      v = static_cast<f32>(std::pow(10.0, raw * (std::log10(static_cast<f64>(q)) / 65535.0) +
                                              std::log10(static_cast<f64>(lo))));
    } else if (lo < 0.0f && hi < 0.0f) {
      // The quotient of two negative ends is positive, so the magnitudes are interpolated and the
      // sign is put back: -1 and -100 give about -10 in the middle.
      const f32 q = hi / lo;
      v = static_cast<f32>(-std::pow(10.0, raw * (std::log10(static_cast<f64>(q)) / 65535.0) +
                                               std::log10(-static_cast<f64>(lo))));
    } else {
      v = 0.0f;
    }
  } else if (LinearSource(h->source)) {
    // With lo -10 and hi 10, raw 13107 gives 13107 * 20 / 65535 - 10 = -6.
    const f32 product = static_cast<f32>(raw) * (hi - lo);
    v = product / 65535.0f + lo;
  } else {
    ReportError(kInternalError, "GetImageDataValue DataSource=%d", static_cast<int>(h->source));
    v = 0.0f;
  }
  if (apply) v = static_cast<f32>(ConvertPhysicalUnits(h, v, 0));
  return v;
}

f64 ConvertPhysicalUnits(const ImageHeaderType* h, f64 x, i16 inverse) {
  if (h == nullptr) return x;
  // Twist forces are scaled by the header alone, so they must be sorted out before the calibration
  // and its switches are consulted.
  if (IsTwistForceItem(h)) return inverse ? HeaderUnitsToScale(h, x) : HeaderScaleToUnits(h, x);
  const wint_SPMCalType& c = g_calibration;
  switch (GroupFor(h->mode, h->source)) {
    case Group::kNone:
    case Group::kReturnInput: return x;
    case Group::kForce: {
      if (c.forceSwitch == 0) return x;
      // The guards keep the inverse from dividing by 0; a negative forceFactor1 is let through, a
      // negative forceFactor2 is not. With factors 2 and 3 and offset 1, 5 becomes 24, and 24 / 2
      // / 3 + 1 is 5 again.
      const f64 a = NonZero(c.forceFactor1), b = Positive(c.forceFactor2), z = c.forceOffset;
      return inverse ? x / a / b + z : a * b * (x - z);
    }
    case Group::kFriction: {
      if (c.frictionSwitch == 0) return x;
      const f64 d = c.frictionOffset, e = Positive(c.frictionFactor1),
                f = Positive(c.frictionFactor2), g = NonZero(c.frictionDivisor);
      // The two formulas undo each other and must be changed together. With d 1, e 2, f 3 and g 4,
      // 5 becomes 3000000000 and comes back as 5.
      return inverse ? x / e / f * g * 2.0 / 1000000000.0 + d
                     : (x - d) * e * f / g / 2.0 * 1000000000.0;
    }
    case Group::kAmplitude: {
      if (c.amplitudeSwitch == 0) return x;
      const f64 hf = Positive(c.amplitudeFactor), k = Positive(c.amplitudeScale),
                m = Positive(c.amplitudeDivisor), r = Positive(c.amplitudeReference);
      // p is the scaled reference, so x equal to r converts to 0. With r 2 and the other factors
      // 1, x = 4 gives (16 - 4) / 4 = 3.
      const f64 p = r * k;
      if (!inverse) return (x * k * x * k - p * p) * hf / (p * 2.0 * m);
      const f64 s = 2.0 * x * p * m / hf + p * p;
      // Solves the forward formula for x: 3 gives s = 16 and so 4. The root is never negative, so
      // the sign of a negative x does not come back; fabs keeps the root real when s falls below
      // 0.
      return std::sqrt(std::fabs(s)) / k;
    }
  }
  return x;
}

f32 GetPixelValue(i16 x, i16 y, const ImageHeaderType* header) {
  // The pixels come from the current item, while row length and scaling come from the given
  // header, which may be a different one.
  const ImageHeaderType* current = GetCurrentData();
  if (header == nullptr || current == nullptr || current->pixelData == nullptr) return 0.0f;
  // The point must lie in the current item's plane, whatever the header says.
  const i64 index = static_cast<i64>(y) * header->nx + x;
  const i64 points = static_cast<i64>(current->nx) * current->ny;
  // x is checked against the row length as well, since with nx 100 the point (120, 0) would
  // otherwise read column 20 of row 1.
  if (x < 0 || y < 0 || x >= header->nx || index >= points) return 0.0f;
  return GetImageDataValue(1, current->pixelData[index], header);
}

f64 ConvertValueIfHistogram(const ImageHeaderType* header, f64 value, u16 inverse) {
  if (header != nullptr && header->kind == 4)
    return ConvertPhysicalUnits(header, value, static_cast<i16>(inverse != 0));
  return value;
}

// Counterpart of ConvertValueIfHistogram: for a given header exactly one of the two calls
// ConvertPhysicalUnits, so passing a value through both converts it once.
f64 ConvertValueUnlessHistogram(const ImageHeaderType* header, f64 value, u16 inverse) {
  if (header != nullptr && header->kind != 4)
    return ConvertPhysicalUnits(header, value, static_cast<i16>(inverse != 0));
  return value;
}
