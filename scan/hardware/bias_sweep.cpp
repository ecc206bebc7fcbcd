/*
 * Turns bias, sweep and Z-offset requests into controller register codes, and turns a point of a
 * sweep back into volts or nanometres. Setters that change part of a register take the bits to
 * keep from ControllerRegisterShadow. The requested biases live in BiasValues, which lets
 * stm_setbias_check and SetBackBias drop repeated values. Sweeps below 256 points are described by
 * amplitude, offset and direction registers, longer ones by LargeSTSBiasTable, so
 * stm_setLargeSTSBiasScanValues has to run before stm_getBiasScanLevel is asked about a long
 * sweep.
 */
#include "scan/hardware/bias_sweep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/dialogue_kinds.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"

// Volts in the order they were written. For an even n the entries are 16 lead-in, n + 16 sweep, 16
// lead-out and 17 rest values, n + 65 in all; n = 2048 fills the 2113 entries exactly.
f32 LargeSTSBiasTable[kLargeSTSTableSize];

namespace {

constexpr u8 kRegBiasControl = 3, kRegSweepAmpLo = 4, kRegSweepAmpHi = 5, kRegZOfsLo = 6,
             kRegZOfsHi = 7;
constexpr u8 kRegBiasLo = 8, kRegBiasHi = 9, kRegBackLo = 10, kRegBackHi = 11;
constexpr u8 kRegSweepOfsLo = 12, kRegSweepOfsHi = 13, kRegLargeLo = 14, kRegLargeHi = 15;
constexpr u8 kRegBiasNo = 51;
constexpr i32 kMaxBias = 10000;
// No setter ever stores this: the next set writes.
constexpr i32 kInvalidBias = INT32_MIN;

bool Verbose() { return VerboseFlag.load() != 0; }
bool BiasInRange(i32 mv) { return mv >= -kMaxBias && mv <= kMaxBias; }

// Replaces just the bits in `mask`; the others are written back from the shadow, because one
// register holds several unrelated settings.
void SetBits(u8 reg, u8 mask, u8 value) {
  stm_setreg8_and_store(reg,
                        static_cast<u32>((ControllerRegisterShadow[reg] & ~mask) | (value & mask)));
}
void SetBit(u8 reg, int bit, bool on) {
  SetBits(reg, static_cast<u8>(1u << bit), on ? static_cast<u8>(1u << bit) : 0);
}
bool Bit(u8 reg, int bit) { return (ControllerRegisterShadow[reg] >> bit & 1) != 0; }

// A 12-bit value in a register pair whose high byte keeps bits 4-7.
void Write12(u8 lo, u8 hi, i32 code) {
  stm_setreg8_and_store(lo, static_cast<u32>(code & 0xFF));
  stm_setreg8_and_store(
      hi, static_cast<u32>((ControllerRegisterShadow[hi] & 0xF0) | (code >> 8 & 0x0F)));
}
i32 Read12(u8 lo, u8 hi) {
  return ControllerRegisterShadow[lo] | (ControllerRegisterShadow[hi] & 0x0F) << 8;
}

bool ForceZLimit() { return sts_param.fc.gainOrFlag != 0; }

// Nanometres of a Z level of a distance sweep, volts otherwise.
f64 ConvertLevel(u32 mode, f64 value) {
  switch (mode) {
    case acq::kISCurve: return ZCode2nm(value);
    // The force record's flag decides the unit of the level: Z volts when it is nonzero, a Z code
    // when it is zero.
    case acq::kForceCurve: return ForceZLimit() ? ZVolts2nm(value) : ZCode2nm(value);
    case acq::kFrictionForceCurve: return ZVolts2nmNonLinear(value);
    default: return value;
  }
}

}  // namespace

void InvalidateStoredBias() {
  BiasValues.bias = kInvalidBias;
  BiasValues.backBias = kInvalidBias;
}

u16 SetBias(i32 mv) {
  if (!BiasInRange(mv)) {
    ReportError(kInternalError, "SetBias %d", mv);
    return 16384;
  }
  // Maps -10000..10000 mV onto 0..65535, rounding down: 0 mV gives 32767. The largest product,
  // 20000 * 65535, still fits a signed 32-bit integer, so a wider bias range would need wider
  // arithmetic here.
  return static_cast<u16>((mv + kMaxBias) * 65535 / 20000);
}

void stm_writeBiasCode(u16 code) { stm_setreg16_and_store(kRegBiasLo, kRegBiasHi, code); }

void stm_setbias(i32 mv) {
  BiasValues.bias = mv;
  stm_writeBiasCode(SetBias(mv));
}

// Skips the bias write when the value is unchanged, but still passes it on in a mode dialogue,
// where the back bias has to follow the sample bias and may differ from it.
void stm_setbias_check(i32 mv) {
  if (mv != BiasValues.bias) stm_setbias(mv);
  if (IsModeDialogue(LinkedActiveDialogue())) SetBackBias(mv);
}

// Narrowed to 16 bits, which holds the whole ±10000 mV range. After InvalidateStoredBias the
// result is 0, as the low half of INT32_MIN is zero, so this getter cannot show that the bias is
// unknown.
i16 stm_getbias() { return static_cast<i16>(BiasValues.bias); }

void SetBackBias(i32 mv) {
  if (mv == BiasValues.backBias) return;
  if (!BiasInRange(mv)) {
    ReportError(kInternalError, "SetBackBias %d", mv);
    return;
  }
  BiasValues.backBias = mv;
  const u16 code = SetBias(mv);
  // The stored value can differ while the register pair already holds this code, for instance
  // after InvalidateStoredBias; then neither the bytes nor the update request are sent.
  if ((code & 0xFF) == ControllerRegisterShadow[kRegBackLo] &&
      (code >> 8) == ControllerRegisterShadow[kRegBackHi])
    return;
  stm_setreg8_and_store(kRegBackLo, code & 0xFFu);
  stm_setreg8_and_store(kRegBackHi, static_cast<u32>(code >> 8));
  stm_sendUpdateReg();
}

i32 stm_getBackBias() { return BiasValues.backBias; }
void stm_setBiasOffset(i32 mv) { BiasValues.biasOffset = mv; }
i32 stm_getBiasOffset() { return BiasValues.biasOffset; }

void stm_setBias2(i32 mv) {
  // In AFM mode 4 the second bias may only pull the sample negative.
  BiasValues.bias2 = stm_getAFMMode() == 4 && mv >= 0 ? 0 : mv;
}
i32 stm_getBias2() { return BiasValues.bias2; }
void stm_setTipBias(i32 mv) { BiasValues.tipBias = mv; }
i32 stm_getTipBias() { return BiasValues.tipBias; }

void stm_setBiasScanOffset(u32 raw_mv) {
  const i32 mv = static_cast<i32>(raw_mv);
  i32 code = 0;
  if (BiasInRange(mv)) {
    code = SetBias(mv);
    stm_setreg8_and_store(kRegSweepOfsLo, static_cast<u32>(code & 0xFF));
    stm_setreg8_and_store(kRegSweepOfsHi, static_cast<u32>(code >> 8 & 0xFF));
    stm_sendUpdateReg();
  } else {
    ReportError(kInternalError, "Set Bias scan ofs %d %d", mv, kMaxBias);
  }
  if (Verbose())
    TracePrintf("SET BIAS OFS %d mV. MAXBIAS_SCN_OFS_IV=%d mV.  t=%d\n", mv, kMaxBias, code);
}

// Full scale of the 12-bit amplitude is full * divisor: 40000 mV for the bias modes, 20000 for
// force curves, 10000 for I-S. An I-V amplitude of 2000 mV gives 2000 * 4095 / 40000 = 204 after
// truncation. stm_getbias_scan_lvl undoes this with the same factors in volts, so both must change
// together.
void stm_setBiasScanAmp(u32 mode, f64 amplitude_mv) {
  f64 full = 20000.0, divisor = 2.0;
  if (mode == acq::kISCurve)
    full = 10000.0, divisor = 1.0;
  else if (mode == acq::kForceCurve || mode == acq::kFrictionForceCurve)
    full = 10000.0;
  const f64 raw = std::trunc(amplitude_mv * 4095.0 / divisor / full);
  // Read as an unsigned 16-bit number, a negative amplitude lies far above
  // the 12-bit range and ends at the top like a too large one.
  const u16 code = raw >= 0.0 && raw <= 4095.0 ? static_cast<u16>(raw) : 4095;
  Write12(kRegSweepAmpLo, kRegSweepAmpHi, code);
  if (Verbose())
    TracePrintf("SET BIAS AMP %d mV. MaxBiasScanAmp=%lf. t=%d.  Mode=%d\n",
                static_cast<int>(amplitude_mv), full, code, static_cast<int>(mode));
}

// The bit is inverted: a nonzero flag clears it, and stm_getSweepDownwards reports a cleared bit
// as 1.
void stm_setBiasControlBit4(u32 flag) { SetBit(kRegBiasControl, 4, flag == 0); }
i16 stm_getSweepDownwards() { return Bit(kRegBiasControl, 4) ? 0 : 1; }

// The point count is held as a 2-bit code in one of two registers: 256 and up in the bias control
// register, smaller counts in kRegBiasNo. Thus 512 stores 1 in the first and 64 stores 2 in the
// second, each leaving the other register alone. An unlisted count is reported and gets code 3,
// the largest of its group.
void setbiasno(u16 points) {
  if (points >= 256) {
    u8 code = 3;
    switch (points) {
      case 256: code = 0; break;
      case 512: code = 1; break;
      case 1024: code = 2; break;
      case 2048: code = 3; break;
      default: ReportError(kInternalError, "setbiasno %d", points);
    }
    SetBits(kRegBiasControl, 0x03, code);
  } else {
    u8 code = 3;
    switch (points) {
      case 16: code = 0; break;
      case 32: code = 1; break;
      case 64: code = 2; break;
      case 128: code = 3; break;
      default: ReportError(kInternalError, "setbiasno %d", points);
    }
    SetBits(kRegBiasNo, 0x03, code);
  }
}

void stm_setHighBias(i16 on) { SetBit(kRegBiasControl, 6, on != 0); }
i16 stm_getHighBias() { return Bit(kRegBiasControl, 6) ? 1 : 0; }

// Bit 5 set means select 1, clear means 2. Any other value is reported and handled as 1.
void stm_setBiasSelect(i32 select) {
  if (select != 1 && select != 2) {
    ReportError(kInternalError, "stm_setBiasSelect %d", select);
    select = 1;
  }
  SetBit(kRegBiasControl, 5, select == 1);
}
i32 stm_getBiasSelect() { return Bit(kRegBiasControl, 5) ? 1 : 2; }

void stm_setBiasControlBit3(i16 on) { SetBit(kRegBiasControl, 3, on != 0); }

void stm_setLSTSEnable(i16 on) {
  SetBit(kRegBiasControl, 2, on != 0);
  if (Verbose()) TracePrintf("SET LSTS ENABLE %s\n", on ? "ON" : "OFF");
}
i16 stm_getBiasControlBit2() { return Bit(kRegBiasControl, 2) ? 1 : 0; }

// The result is recomputed from the truncated code, so it can differ slightly from the request: 0
// V gives code 32767, which reads back as about -0.00015 V. Voltages beyond ±10 V end at the
// nearest limit.
f64 stm_setLargeSTSBias(f64 volts) {
  const f64 raw = std::trunc((volts + 10.0) * 65535.0 / 20.0);
  // A value that is not a number writes the bottom of the range.
  const i32 code = !(raw > 0.0) ? 0 : raw >= 65535.0 ? 65535 : static_cast<i32>(raw);
  stm_setreg8_and_store(kRegLargeLo, static_cast<u32>(code & 0xFF));
  stm_setreg8_and_store(kRegLargeHi, static_cast<u32>(code >> 8 & 0xFF));
  return code / 65535.0 * 20.0 - 10.0;
}

void stm_setLargeSTSBiasScanValues(u32 mode, f64 start, f64 end, f64 rest, u16 points) {
  i32 n = points;
  // The fill needs n + 65 entries, so more than 2048 points are reported and cut to 2048.
  if (n + 64 > kLargeSTSTableSize - 1) {
    ReportError(kInternalError, "stm_setLargeSTSBiasScanValues %f %f %f %d", start, end, rest, n);
    n = 2048;
  }
  // Both states are read before the lines below change them, so that they can be put back after
  // the fill.
  const i16 sweep_on = stm_getBiasControlBit2();
  const i16 reset_on = stm_getResetScan();
  stm_setLSTSEnable(0);
  stm_setBiasControlBit3(1);
  if (reset_on) stm_resetScan(0);
  // With the line lowered first if it was up, this gives a full 0-1-0 pulse whatever the earlier
  // state, before the first value is written.
  stm_resetScan(1);
  stm_resetScan(0);

  std::fill(std::begin(LargeSTSBiasTable), std::end(LargeSTSBiasTable), 0.0f);
  if (Verbose()) TracePrintf("SET L-STS VALUES %d,  %.3f - %.3f\n", n, start, end);

  int next = 0;
  const auto put = [&next](f64 volts) {
    // Keeps the volts the code stands for, not the request, so later conversion matches what was
    // output.
    const f64 written = stm_setLargeSTSBias(volts);
    if (next < kLargeSTSTableSize) LargeSTSBiasTable[next++] = static_cast<f32>(written);
  };
  // Shapes the ramps between rest and sweep: log(j * q + 1) / l runs from 0 at j = 0 to 1 at j =
  // 15. With q = 0.4375 the first step covers about 18 % of the way and the last about 3 %, so the
  // lead-in slows down as it reaches the start value. Dividing by l makes the ramp end exactly
  // there.
  const f64 q = (15.0 - 2.0 * 4.0) / 4.0 / 4.0;
  const f64 l = std::log(15.0 * q + 1.0);
  for (int j = 0; j < 16; ++j) put(rest + (start - rest) * std::log(j * q + 1.0) / l);
  switch (mode) {
    case acq::kIVCurve:
    case acq::kSVCurve:
    case acq::kISCurve:
      // Both ends are included: j = 0 writes start and j = n + 15 writes end. The 16 extra values
      // come on top of the n requested points.
      for (int j = 0; j <= n + 15; ++j) put(start + (end - start) * j / (n + 15));
      break;
    case acq::kForceCurve:
    case acq::kFrictionForceCurve: {
      const int h = n / 2;
      // Only the way out carries the 16 extra values. For n = 1024 that is 528 values out and 512
      // back, again n + 16 in total.
      for (int j = 0; j <= h + 15; ++j) put(start + (end - start) * j / (h + 15));
      // Back to the start; a single return point stands at the end.
      for (int j = 0; j < h; ++j)
        put(end + (start - end) * (h > 1 ? static_cast<f64>(j) / (h - 1) : 0.0));
      // The sweep has come back to its start, so the shared lead-out below must leave from there;
      // otherwise the output would jump to the far end first.
      end = start;
      break;
    }
    default:
      ReportError(kInternalError, "stm_setLargeSTSBiasScanValues modetype=%d",
                  static_cast<int>(mode));
  }
  for (int j = 0; j < 16; ++j) put(end + (rest - end) * std::log(j * q + 1.0) / l);
  for (int j = 0; j < 17; ++j) put(rest);

  stm_setBiasControlBit3(0);
  if (reset_on) stm_resetScan(1);
  stm_setLSTSEnable(sweep_on);
}

// The index counts table entries, lead-in included. One outside the table is reported and answered
// with entry 0.
f32 stm_getLargeSTSBiasScanValues(i32 index) {
  if (index < 0 || index >= kLargeSTSTableSize) {
    ReportError(kInternalError, "stm_getLargeSTSBiasScanValues %d", index);
    return LargeSTSBiasTable[0];
  }
  return LargeSTSBiasTable[index];
}

f64 stm_getZscan_ofsV(u32 mode) {
  if (mode < acq::kISCurve || mode > acq::kFrictionForceCurve) {
    ReportError(kInternalError, "stm_getZscan_ofsV m=%d", static_cast<int>(mode));
    return 0.0;
  }
  // The 12-bit code spans -5 V at 0 to +5 V at 4095, in steps of about 2.4 mV.
  return Read12(kRegZOfsLo, kRegZOfsHi) / 4095.0 * 10.0 - 5.0;
}

void stm_setZscan_ofsV(u32 mode, f64 value) {
  i32 code = 0;
  if (mode >= acq::kISCurve && mode <= acq::kFrictionForceCurve) {
    const f64 raw = std::trunc((value + 5.0) * 4095.0 / 10.0);
    // Clamping to just outside the valid codes keeps the cast defined and still lets the range
    // check below catch the value. An offset of 0 V gives 2047; 6 V gives 4504 and is rejected.
    code = std::isfinite(raw) ? static_cast<i32>(std::clamp(raw, -1.0, 65536.0)) : 65536;
  } else if (mode == acq::kSingleSps) {
    // The largest float asks for the stored bias.
    const f64 mv = value == static_cast<f64>(std::numeric_limits<f32>::max()) ? BiasValues.bias
                                                                              : value * 1000.0;
    // The limits fit an i32 but lie far beyond ±10000 mV, so SetBias sees and reports an excessive
    // value. The shift then keeps the upper 12 of its 16 bits.
    const i32 whole = std::isfinite(mv) ? static_cast<i32>(std::clamp(mv, -2e9, 2e9)) : INT32_MAX;
    code = SetBias(whole) >> 4;
  } else {
    ReportError(kInternalError, "stm_setZscan_ofsV m=%d %f", static_cast<int>(mode), value);
  }
  if (Verbose())
    TracePrintf("SET ZSCAN OFS V m=%d v=%f t=%d\n", static_cast<int>(mode), value, code);
  if (code > 4095 || code < 0) {
    ReportError(kInternalError, "stm_setZscan_ofsV m=%d v=%f t=%d", static_cast<int>(mode), value,
                code);
    code = 2028;
  }
  Write12(kRegZOfsLo, kRegZOfsHi, code);
  stm_sendUpdateReg();
}

// Works from the amplitude, offset and direction now in the registers, so the answer describes the
// sweep currently set up, not an earlier one. I-V type modes take the offset from the 16-bit sweep
// offset, distance modes from the 12-bit Z offset.
f32 stm_getbias_scan_lvl(u32 mode, i32 index, i32 points) {
  const bool down = stm_getSweepDownwards() != 0;
  if (!acq::IsSpectroscopyMode(static_cast<i32>(mode))) {
    ReportError(kInternalError, down ? "stm_getbias_scan_lvl 1 %d" : "stm_getbias_scan_lvl 2 %d",
                static_cast<int>(mode));
    return 0.0f;
  }
  const f64 full = mode >= acq::kISCurve ? 10.0 : 20.0;
  const f64 divisor = mode == acq::kISCurve ? 1.0 : 2.0;
  const f64 amp = Read12(kRegSweepAmpLo, kRegSweepAmpHi) * divisor * full / 4095.0;
  const f64 half = amp / 2.0;
  const f64 n = points + 16.0;
  f64 offset;
  if (mode <= acq::kSVCurve)
    offset = stm_getreg16(kRegSweepOfsLo, kRegSweepOfsHi) * 20.0 / 65535.0 - 10.0;
  else if (mode == acq::kForceCurve)
    offset = stm_getZscan_ofsV(ForceZLimit() ? 15 : 14);
  else
    offset = stm_getZscan_ofsV(mode);
  i32 k = index;
  if (mode >= acq::kForceCurve) {
    // Out and back: the second half of the points returns.
    k = 2 * index;
    // The way out takes the even positions and the way back the odd ones. With 128 points, index
    // 63 gives k = 126, index 64 gives 127 and index 127 gives 1.
    if (k >= points) k = 2 * points - 1 - 2 * index;
  }
  // The amplitude is split into points + 16 steps, the first 16 of which precede point 0. With 128
  // points, 2 V amplitude and no offset, an upward sweep runs from -0.778 V to 0.986 V; a downward
  // one is a step further on, from 0.764 V to -1 V.
  const f64 level = down ? half + offset - (k + 17) * amp / n : offset - half + (k + 16) * amp / n;
  return static_cast<f32>(ConvertLevel(mode, level));
}

// Short sweeps are computed from the registers and already converted to nanometres where needed,
// then scaled by 4 for I-S and 2 for the force modes. From 256 points on the table supplies volts,
// which are converted here without that factor.
f64 stm_getBiasScanLevel(u32 mode, i32 index, i32 points) {
  if (points < 256) {
    if (mode >= acq::kSpsMapping && mode <= acq::kSVCurve)
      return stm_getbias_scan_lvl(mode, index, points);
    if (mode == acq::kISCurve) return stm_getbias_scan_lvl(mode, index, points) * 4.0;
    if (mode == acq::kForceCurve || mode == acq::kFrictionForceCurve)
      return stm_getbias_scan_lvl(mode, index, points) * 2.0;
    return 0.0;
  }
  return ConvertLevel(mode, stm_getLargeSTSBiasScanValues(index));
}

i32 GetSPSModeSetting(i32 mode) {
  if (mode == acq::kFVCurve) mode = acq::kIVCurve;
  switch (mode) {
    case acq::kIVCurve: return static_cast<i32>(sts_param.iv.curveCount);
    case acq::kSVCurve: return static_cast<i32>(sts_param.sv.curveCount);
    case acq::kISCurve: return static_cast<i32>(sts_param.is.curveCount);
    case acq::kForceCurve: return static_cast<i32>(sts_param.fc.curveCount);
    case acq::kFrictionForceCurve: return static_cast<i32>(sts_param.ffc.curveCount);
    default: return -1;
  }
}
