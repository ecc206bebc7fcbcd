// The live readings the host polls for its indicators and the controller
// condition its lithography and manipulation dialogues record.
#include "scan/interface/signal_exports.h"
#include "vorlan/scanlib_signals.h"

#include <cmath>

#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/param_values.h"
#include "vorlan/image_record.h"
#include "vorlan/scanlib_calibration.h"

namespace {

// The last value each indicator showed.
struct IndicatorState {
  f64 fmd = 0.0;
  f64 rms = 0.0;
  f64 phase = 0.0;
};
IndicatorState g_indicators;

constexpr i32 kAFMModeSetpointDrive = 2;
// Waited after each change of hold or drive, so dl_GetcRMSP spends 10 s in these delays, or 15 s
// when it has to release the hold first.
constexpr u32 kSettleMs = 5000;
constexpr i32 kSensitivityReadings = 100;
constexpr f64 kSensitivityFilterHz = 50000.0;

void Indicator(double* out, i16 (*read)(f32*), f64 divisor, f64* last) {
  f32 reading = 0.0f;
  // A zero return from read means no new reading, and the previous value stays. Otherwise the sign
  // is turned and the value scaled: a reading of 25 with divisor 10 gives -2.5.
  if (read(&reading) != 0) *last = -static_cast<f64>(reading) / divisor;
  // A null out still lets the stored value be refreshed above.
  if (out) *out = *last;
}

// The magnitudes of the RMS amplitude and of the height (nm).
void MeasureRmsAndHeight(f64* rms, f64* height) {
  *rms = std::fabs(
      dl_GetCurrentSignalValue(src::kAmplitude, kSensitivityFilterHz, kSensitivityReadings));
  *height = ZVolts2nm(std::fabs(
      dl_GetCurrentSignalValue(src::kTopography, kSensitivityFilterHz, kSensitivityReadings)));
}

}  // namespace

void dl_GetCurrentSPMCondition(wint_SPMConditionDataType* c) {
  if (!c) return;
  c->scanSize = stm_getScanSize();
  c->setpoint = stm_getCurrent();
  c->preampGain = getHAgain();
  // The record holds a thousandth of the controller's figure: 250 becomes 0.25.
  c->bias = stm_getbias() / 1000.0;
  c->highBias = stm_getHighBias() != 0 ? 1 : 0;
  c->xOffset = stm_getXOffset();
  c->yOffset = stm_getYOffset();
  c->mainSampleHold = stm_getMainSampleHold() != 0 ? 1 : 0;
  c->stageFlag = stm_getStageFlag();
  // The four entries come from different registers, so whoever reads the record depends on this
  // order.
  c->registerBits[0] = static_cast<u16>(stm_getSPSBit4());
  c->registerBits[1] = static_cast<u16>(stm_getSPSBit5());
  c->registerBits[2] = static_cast<u16>(stm_getMisc1Bit0());
  c->registerBits[3] = static_cast<u16>(stm_getApproachBit7());
  c->stage = static_cast<u32>(StageMode.load());
  c->afmMode = static_cast<u32>(stm_getAFMMode());
  c->clockType = static_cast<u32>(Index2ClockTypeNearest(stm_getClockIndex()));
  const ImageHeaderType* item = GetCurrentData();
  // Without a current image, or with a size that is not positive, the field is 0; a plain cast to
  // u16 would turn -1 into 65535.
  c->width = item && item->nx > 0 ? static_cast<u16>(item->nx) : 0;
  c->height = item && item->ny > 0 ? static_cast<u16>(item->ny) : 0;
}

void dl_GetFMDIndicatorValue(double* value) {
  Indicator(value, stm_readFMDIndicator, 10.0, &g_indicators.fmd);
}
void dl_GetRMSIndicatorValue(double* value) {
  Indicator(value, stm_readRMSIndicator, 10.0, &g_indicators.rms);
}
void dl_GetPHAIndicatorValue(double* value) {
  Indicator(value, stm_readPhaseIndicator, 180.0, &g_indicators.phase);
}

double dl_GetOrgFMD() { return CurrentSPMCal().fmdOrigin; }

// Measures how far the height moves per unit of RMS amplitude by comparing two states, full drive
// and two thirds of it. The call blocks through all the settling delays and puts drive and hold
// back before it returns.
double dl_GetcRMSP(std::int32_t afm_mode) {
  TraceParamExport("dl_GetcRMSP");
  // Remembered so that a hold found on is put back at the end and one found off stays off.
  const bool held = stm_getHold() != 0;
  (void)KOLTParam.GetOSC(-1);
  const f64 amplitude = KOLTParam.GetAmpV(-1, 0);
  StatusPrintf("%s", "Measuring - Please wait");
  const bool setpoint_drive = afm_mode == kAFMModeSetpointDrive;
  // The starting value serves both to work out the reduced drive and to restore it afterwards.
  const f64 drive = setpoint_drive ? stm_getCurrent() : amplitude;
  auto set_drive = [&](f64 value) {
    if (setpoint_drive)
      stm_setCurrent(value);
    else
      KOLTParam.SetAmpV(value, 0);
  };
  if (held) {
    // The hold is released before the first measurement, so both measurements run under the same
    // condition.
    stm_setHold(0);
    Delay_ms(kSettleMs);
  }
  f64 r1 = 0.0, z1 = 0.0, r2 = 0.0, z2 = 0.0;
  MeasureRmsAndHeight(&r1, &z1);
  // A drive of 3.0 is lowered to 2.0 for the second measurement.
  set_drive(drive * 2.0 / 3.0);
  Delay_ms(kSettleMs);
  MeasureRmsAndHeight(&r2, &z2);
  // The drive is restored and left to settle before the hold comes back on.
  set_drive(drive);
  Delay_ms(kSettleMs);
  if (held) stm_setHold(1);
  StatusClear();
  // With RMS values 0.9 and 0.6 and heights 50 and 20 nm, the change is 0.3 and the result 30 /
  // 0.3, about 100 nm per RMS unit.
  const f64 change = std::fabs(r1 - r2);
  // An RMS that does not move gives no sensitivity.
  return change > 0.0 ? std::fabs(z1 - z2) / change : 0.0;
}

void ResetSignalExports() { g_indicators = IndicatorState{}; }
