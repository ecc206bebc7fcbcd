/*
 * Converts lift heights, the Z sensitivity, an external offset and approach speeds into register
 * words or steps and back, using the scanner calibration current at each call. A lift height is
 * written in three scales, one of which depends on the stored Z sensitivity, so changing that
 * sensitivity rewrites the height.
 */
#include "scan/hardware/lift_z.h"

#include <cmath>

#include "base/errors.h"
#include "scan/hardware/adc_codes.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/spm_calibration.h"

namespace {

i32 g_ext_offset_mv = 0;

// Span of the lift height: P / 10 x S x 10 nm.
f64 LiftSpan() { return CurrentSPMCal().piezoVoltage / 10.0 * CurrentSPMCal().zSensitivity * 10.0; }

// A register word of a computed value: trunc; *over is set (with the value
// for the report) when it lies beyond 65535 or is not a number, and the word
// becomes 65535.
u32 Word(f64 v, bool* over, int* reported) {
  const f64 t = std::trunc(v);
  *over = false;
  if (t >= 0.0 && t <= 65535.0) return static_cast<u32>(t);
  // Negative values become 0 without a report; NaN fails both tests and falls through to the
  // overflow result.
  if (t < 0.0) return 0;
  *over = true;
  *reported = t < 2147483647.0 ? static_cast<int>(t) : 2147483647;
  return 65535;
}

// Z drive per speed unit of the approach step.
f64 ZStepScale() {
  return CurrentSPMCal().piezoVoltage / 10.0 * 0.66 * CurrentSPMCal().zSensitivity /
         (102.0 / 4095.0);
}

}  // namespace

void stm_setLiftHeight(f64 h) {
  const f64 span = LiftSpan();
  // Written as a negated test so that NaN also becomes 0.
  if (!(h > 0.0)) h = 0.0;
  if (h >= span) h = span;
  const f64 fraction = span > 0.0 ? h / span : 0.0;
  // Fraction of the span in 12 bits: with a piezo voltage of 100 and a sensitivity of 5 the span
  // is 500, so a height of 125 gives 0.25 x 4095, stored as 1023.
  stm_setreg16_and_store(74, 75, static_cast<u32>(std::trunc(fraction * 4095.0)));
  const f64 z = stm_getZSensitivity();
  const f64 p10 = CurrentSPMCal().piezoVoltage / 10.0;
  // Uses the sensitivity stored in the registers, not the calibration's: if that is also 5, the
  // height of 125 gives 25 x 32768 / 100 = 8192.
  const f64 d = p10 > 0.0 ? h / z * 32768.0 / 10.0 / p10 : 0.0;
  bool over = false;
  int value = 0;
  const u32 up = Word(d, &over, &value);
  if (over) ReportError(kInternalError, "stm_setLiftHeight dsp_up d=%d", value);
  SetRegister16NoUpdate(104, 105, up);
  const u32 height = Word(h * 10.0, &over, &value);
  if (over) ReportError(kInternalError, "stm_setLiftHeight dsp_height d=%d", value);
  SetRegister16NoUpdate(106, 107, height);
}

f64 stm_getLiftHeight() { return stm_getreg16(74, 75) * LiftSpan() / 4095.0; }

void stm_setZSensitivity(f64 value) {
  // Read first and rewritten at the end, because the word in registers 104 and 105 is derived from
  // the sensitivity being changed.
  const f64 height = stm_getLiftHeight();
  const f64 t = std::trunc(value * 100.0);
  u32 w;
  if (t >= 1.0 && t <= 65535.0) {
    w = static_cast<u32>(t);
  } else {
    ReportError(kInternalError, "stm_setZSensitivity %lf", value);
    w = t > 65535.0 ? 65535 : 1;
  }
  stm_setreg16_and_store(108, 109, w);
  stm_setLiftHeight(height);
}

f64 stm_getZSensitivity() {
  const f64 z = stm_getreg16(108, 109) / 100.0;
  if (z < 0.01) {
    ReportError(kInternalError, "stm_getZSensitivity %lf", z);
    return 0.01;
  }
  return z;
}

void stm_setLiftAmp(f64 volts) {
  KOLTParam.SetAmpV(volts, 1);
  ap_KOLTDebugUpdate();
}

f64 stm_getLiftAmp() { return KOLTParam.GetAmpV(-1, 1); }

void stm_setExtOffset(i16 mv) {
  const i32 v = mv < -10000 ? -10000 : mv > 10000 ? 10000 : mv;
  g_ext_offset_mv = v;
  // Integer scaling to the signed 12-bit range: 5000 gives 5000 x 2047 / 10000 = 1023, and the
  // limits give -2047 and 2047.
  stm_setreg16_and_store(76, 77, Signed2OffsetBinary12(v * 2047 / 10000));
}

i32 stm_getExtOffset() { return g_ext_offset_mv; }

void stm_setExtZControl(i16 on) { SetRegisterBit(59, 7, on != 0); }
i16 stm_getExtZControl() { return RegisterBit(59, 7) ? 1 : 0; }

i16 ZStepFromSpeed(f64 speed) {
  const f64 scale = ZStepScale();
  f64 step = scale > 0.0 ? std::floor(16383.0 / scale * speed) : 1.0;
  if (!(step >= 1.0)) step = 1.0;
  if (step > 16383.0) step = 16383.0;
  return static_cast<i16>(step);
}

f64 ZStep2Speed(u16 step) { return step * ZStepScale() / 16383.0; }
