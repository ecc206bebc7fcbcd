/*
 * Copies the live LMC settings into an image header and reads part of them back. The store works
 * in three steps: single oscillator, calibration and drive fields, then the threshold block as raw
 * bytes, then a packed acquisition block that LMCAcquisitionOf later copies out again. The raw
 * copies rely on the layout checks below. The unit conversions just forward to shared header
 * helpers.
 */
#include "scan/engine/lmc_header.h"

#include <cstddef>
#include <cstring>

#include "base/errors.h"
#include "base/value_conversions.h"
#include "scan/engine/lmc_parameters.h"
#include "vorlan/image_record.h"

// The threshold block is copied over a run of header fields, so their spacing must match the
// record's.
static_assert(offsetof(ImageHeaderType, lmcThreshold2Kind) -
                  offsetof(ImageHeaderType, lmcThreshold1On) ==
              offsetof(LMCThresholdType, comparison2));
// The 62 copied bytes end exactly where the acquisition block begins, so neither copy overwrites
// the other.
static_assert(offsetof(ImageHeaderType, lmcSettings) - offsetof(ImageHeaderType, lmcThreshold1On) ==
              sizeof(LMCThresholdType));
static_assert(sizeof(ImageHeaderType::lmcSettings) >= sizeof(LMCAcquisitionBlock));

void StoreLMCParamInHeader(ImageHeaderType* im) {
  if (!im) {
    ReportError(kInternalError, "%s", "StoreLMCParamInHeader");
    return;
  }
  wint_LMCantileverType& p = LMCantileverParam;
  im->twistForceFlag1 = p.oscillatorOn;
  im->twistForceFlag2 = p.value7056;
  im->calib0 = p.vibrationSensitivity;
  im->calib1 = p.factorA;
  im->calib2 = p.factorB;
  im->calib3 = p.divisorC;
  im->calib4 = kLMCAmplifierFactor;
  im->lmSubMode = p.LMCMode;
  im->lmFrequency = p.driveFrequency;
  im->lmAmplitude = p.driveAmplitude;

  // Must come before the copy below, or the header would get the codes of an earlier set-up.
  p.threshold.sourceCode1 = p.source1;
  p.threshold.sourceCode2 = p.source2;
  std::memcpy(&im->lmcThreshold1On, &p.threshold, sizeof p.threshold);

  LMCAcquisitionBlock a{};
  a.hold = p.holdFlag;
  a.lmcPeriodMs = static_cast<f32>(p.lmcClock.GetCurrentClock_ms());
  a.topoPeriodMs = static_cast<f32>(p.topoClock.GetCurrentClock_ms());
  // The pair follows spsAcqMode, not LMCMode. With the defaults it stores 100 and 0, a half range
  // and a centre, not two end points.
  const bool z = p.spsAcqMode == 1;
  a.sweepStart = static_cast<f32>(z ? p.zHalfRange : p.biasStart);
  a.sweepEnd = static_cast<f32>(z ? p.zCentre : p.biasEnd);
  a.imageSize = static_cast<u16>(p.imageSize);
  a.spsAcqMode = p.spsAcqMode;
  a.rampDelay = p.rampDelay;
  std::memcpy(im->lmcSettings, &a, sizeof a);
}

LMCAcquisitionBlock LMCAcquisitionOf(const ImageHeaderType* im) {
  LMCAcquisitionBlock a{};
  // A null header gives a block of zeros.
  if (im) std::memcpy(&a, im->lmcSettings, sizeof a);
  return a;
}

f64 LMC_AmpVolt2nm(const ImageHeaderType* im, f64 v) { return HeaderScaleToUnits(im, v); }
f64 LMC_Signal2Force(const ImageHeaderType* im, f64 v) { return HeaderUnitsToScale(im, v); }
// calib0 holds vibrationSensitivity: at the default 0.7 nm per V, 2 nm needs about 2.86 V.
f64 LMC_nm2Volt(const ImageHeaderType* im, f64 v) { return HeaderCalib0Divide(im, v); }
f64 LMC_Volt2nm(const ImageHeaderType* im, f64 v) { return HeaderCalib0Multiply(im, v); }
