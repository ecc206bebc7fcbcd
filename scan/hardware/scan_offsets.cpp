/*
 * Converts scan sizes, angles and offsets into piezo voltages through the calibration polynomials,
 * then into fractions of the drive span and finally into integer register codes. For the scan area
 * the path runs from SetScanAreaRegs down through CalcScanAreaCodes, CalcScanAreaDrive and
 * CalcPiezoDrive to SolveDrive; offsets go through CalcFineOffsetCodes and SolvePiezoCalibration
 * to the same solver. The Calc functions write no registers, and codes that had to be limited are
 * counted and returned, not reported. Coefficients are in micrometres per volt, hence the
 * divisions of nm by 1000.
 */
#include "scan/hardware/scan_offsets.h"

#include <algorithm>
#include <cmath>

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

// Indexed by whole degrees 0..89. CalcScanAreaDrive refills both tables for every angle off the
// axes, so values put here by other code do not last.
f64 RotationFactorTable[90];
f64 MirroredRotationFactorTable[90];

namespace {

// Registers of the scan generator (low byte; the high byte follows).
constexpr u8 kCompCosX = 16, kCompSinX = 18, kCompCosY = 20, kCompSinY = 22;
constexpr u8 kAreaCosX = 24, kAreaCosY = 26, kAreaSinX = 28, kAreaSinY = 30;
constexpr u8 kHMask = 32, kHStart = 34, kVMask = 36, kVStart = 37, kHAct = 38, kVAct = 40;
constexpr u8 kFineXLo = 112, kFineXHi = 113, kFineYLo = 114, kFineYHi = 115;

constexpr f64 kRotationFactors[90] = {
    0,       0.012336, 0.024758, 0.037274, 0.049891, 0.062618, 0.075463, 0.088435, 0.10154, 0.1148,
    0.12821, 0.14178,  0.15554,  0.16948,  0.18362,  0.19797,  0.21255,  0.22737,  0.24244, 0.25778,
    0.2734,  0.28932,  0.30556,  0.32214,  0.33907,  0.35638,  0.3741,   0.39224,  0.41082, 0.42989,
    0.44947, 0.46958,  0.49026,  0.51156,  0.5335,   0.55613,  0.5795,   0.60366,  0.62865, 0.65454,
    0.68138, 0.70926,  0.73824,  0.7684,   0.79984,  0.83266,  0.86467,  0.9029,   0.94244, 0.98342,
    1.0259,  1.0702,   1.1162,   1.1643,   1.2145,   1.2672,   1.3224,   1.3805,   1.4417,  1.5063,
    1.5748,  1.6474,   1.7247,   1.8072,   1.8955,   1.9902,   2.0923,   2.2026,   2.3223,  2.4528,
    2.5957,  2.7528,   2.9267,   3.1203,   3.3372,   3.5822,   3.8612,   4.1822,   4.5556,  4.9958,
    5.5227,  6.1653,   6.9669,   7.9958,   9.3656,   11.281,   14.151,   18.929,   28.481,  63.486,
};

// The positive root V of a V^2 + b V = d (d >= 0 in practice), or d / b when
// the quadratic term is 0. A negative discriminant reports 0x8032, a
// calibration with neither term 0x8033; both give 0, as does any result that
// is not a number.
f64 SolveDrive(f64 linear, f64 quadratic, f64 d) {
  // No displacement needs no drive, whatever the calibration: an empty one
  // (a fresh installation) is not reported for the centred offset.
  if (d == 0.0) return 0.0;
  f64 v;
  if (quadratic == 0.0) {
    if (linear == 0.0) {
      ReportError(err::kInvalidCoefficient);
      return 0.0;
    }
    v = d / linear;
  } else {
    // With b = 0.04, a = 0.0001 and d = 5 um the discriminant is 0.0016 + 0.002 = 0.0036, its root
    // 0.06, and V = 0.02 / 0.0002 = 100 V.
    const f64 disc = linear * linear + 4.0 * quadratic * d;
    if (disc < 0.0) {
      ReportError(err::kInvalidSquareRoot);
      return 0.0;
    }
    v = (-linear + std::sqrt(disc)) / (2.0 * quadratic);
  }
  return std::isfinite(v) ? v : 0.0;
}

// Truncates toward zero and clamps to lo..hi; a clamp (or a value that is
// not a number, which becomes lo) is counted.
i32 ToCode(f64 value, i32 lo, i32 hi, i32* clamped) {
  // Must come first: a value that is not a number fails both range tests and would reach the
  // integer cast, which is undefined for it.
  if (std::isnan(value)) {
    ++*clamped;
    return lo;
  }
  // Truncating before the range tests means that -0.4 or 65535.9 still counts as in range and is
  // not added to the clamps.
  const f64 t = std::trunc(value);
  if (t < lo) {
    ++*clamped;
    return lo;
  }
  if (t > hi) {
    ++*clamped;
    return hi;
  }
  return static_cast<i32>(t);
}

// Derives the creep compensation, as a fraction of full scale, from how far the slope of the
// speed-corrected curve at voltage v departs from its slope at zero.
f64 SpeedCompensation(const f64* c, f64 v, f64 log_speed) {
  if (v == 0.0) return 0.0;
  const f64 a = (c[5] * v + c[4]) * c[0] - log_speed * (c[7] * v + c[6]) * c[2];
  const f64 b = (c[9] * v + c[8]) * c[1] - log_speed * (c[11] * v + c[10]) * c[3];
  // Without creep terms the slope ratio is undefined: no compensation.
  if (a == 0.0) return 0.0;
  // r is 1 when b is 0, and the compensation is then 0. If 2 b v equals a, r is 2 and the result
  // is 9.4 * 2047 / 22 / 1023, about 0.855.
  const f64 r = (2.0 * b * v + a) / a;
  const f64 comp = 9.4 * 2047.0 * (r - 1.0) / (6.0 * r + 10.0) / 1023.0;
  // The divisor 6 r + 10 can become 0 for a negative r; the infinite result is turned into no
  // compensation.
  return std::isfinite(comp) ? comp : 0.0;
}

// Each pair gets its own update command, so the order of WritePair calls is also the order in
// which the values are released.
void WritePair(u8 lo, i32 value) {
  stm_setreg16_and_store(lo, static_cast<u8>(lo + 1), static_cast<u32>(value));
  stm_sendUpdateReg();
}

}  // namespace

i32 ScanLinesOfMode(u32 mode) {
  switch (mode) {
    case acq::kMirrorImage:
    case acq::kImage256:
    case acq::kTwoInputs:
    case acq::kFourInputs:
    case acq::kMontage256:
    case acq::kMirrorImage512:
    case acq::kVeAfm:
    case acq::kMfm:
    case acq::kLmFfm:
    case acq::kSkpm:
    case acq::kFfm:
    case acq::kScfm:
    case acq::kMfmLiftLine: return 256;
    case acq::kImage512:
    case acq::kTwoInputs512: return 512;
    case acq::kImage128:
    case acq::kSpsMapping:
    case acq::kMontage128: return 128;
    case acq::kImage64: return 64;
    // Modes not listed count as 1024 lines. A 256-line mode left out of the list would get a slow
    // speed about four times too low, and with it the wrong speed correction.
    default: return 1024;
  }
}

void InitRotationFactorTable() {
  std::copy(std::begin(kRotationFactors), std::end(kRotationFactors), RotationFactorTable);
}

// Needs InitRotationFactorTable to have run. Entry 30 takes entry 60, 1.5748; entry 0 is set by
// hand because its partner would be index 90, past the end of the table.
void MirrorRotationFactorTable() {
  MirroredRotationFactorTable[0] = 0.0;
  for (int i = 1; i < 90; ++i) MirroredRotationFactorTable[i] = RotationFactorTable[90 - i];
}

// Solves one piezo axis for its share of the fast and the slow scan movement, both in um. With the
// speed correction on, each share has its own speed and so its own effective coefficients.
PiezoDrive CalcPiezoDrive(f64 fast_um, f64 slow_um, f64 clock_ms, const f64* c,
                          i16 speed_correction) {
  PiezoDrive out;
  if (!speed_correction) {
    out.fast = fast_um == 0.0 ? 0.0 : SolveDrive(c[12], c[13], fast_um);
    out.slow = slow_um == 0.0 ? 0.0 : SolveDrive(c[12], c[13], slow_um);
    return out;
  }
  const f64 lines = ScanLinesOfMode(stm_getAcqMode());
  const f64 overhead = CurrentSPMCal().xOverScan;
  // The fast distance is covered in 1023 clock periods: 10 um with a 0.01 ms clock takes 0.01023
  // s, about 977.5 um/s.
  const f64 fast_speed = fast_um == 0.0 ? 0.0 : fast_um / (1023.0 * clock_ms / 1000.0);
  const f64 slow_speed =
      slow_um == 0.0
          ? 0.0
          : slow_um / ((2.0 * overhead + 1024.0 + 26.0) * clock_ms * 2.0 * (lines - 1.0) / 1000.0);
  const auto drive = [c](f64 d, f64 speed, f64* comp) {
    *comp = 0.0;
    // A share that does not move has no logarithm of speed, and a clock of 0 makes the speed
    // infinite; both give no drive.
    if (speed == 0.0 || !std::isfinite(speed)) return 0.0;
    const f64 l = std::log10(speed);
    // The voltage has to be solved first, since the compensation is evaluated at it.
    const f64 v = SolveDrive(c[0] - l * c[2], c[1] - l * c[3], d);
    *comp = SpeedCompensation(c, v, l);
    return v;
  };
  out.fast = drive(fast_um, fast_speed, &out.fastComp);
  out.slow = drive(slow_um, slow_speed, &out.slowComp);
  return out;
}

// Splits a rotated scan into fast and slow shares for the X and Y piezos and fills q: 0..3 are the
// drives X fast, Y fast, Y slow, X slow, 4..7 their compensations in that order, 8 and 9 the
// cosine and sine. CalcScanAreaCodes and SetScanAreaRegs depend on this order.
void CalcScanAreaDrive(f64 size_nm, f64 clock_ms, f64 angle, f64 span, const f64* cx, const f64* cy,
                       i16 speed_correction, f64 q[10]) {
  const f64 s = size_nm / 1000.0;
  // NaN counts as 0: the whole degrees index the rotation tables.
  f64 theta = angle == angle ? std::fabs(std::clamp(angle, -180.0, 180.0)) : 0.0;
  // Only the size of the shares matters here, so the sign is dropped and the angle folded into
  // 0..90: -30 becomes 30 and 120 becomes 60. The direction is carried by stm_setScanRotation.
  if (theta > 90.0) theta = 180.0 - theta;
  const int k = static_cast<int>(theta);
  f64 cosv, sinv, x_fast, x_slow, y_fast, y_slow;
  // On the axes each piezo does either the fast or the slow movement alone. Truncation sends all
  // angles below 1 degree this way, so 0.7 is treated as unrotated.
  if (k == 0) {
    cosv = 1.0, sinv = 0.0;
    x_fast = s, x_slow = 0.0, y_fast = 0.0, y_slow = s;
  } else if (k == 90) {
    cosv = 0.0, sinv = 1.0;
    x_fast = 0.0, x_slow = s, y_fast = s, y_slow = 0.0;
  } else {
    const f64 rad = theta * 3.141592653589793 / 180.0;
    cosv = std::cos(rad), sinv = std::sin(rad);
    InitRotationFactorTable();
    MirrorRotationFactorTable();
    // For 10 um at 30 degrees: X fast 8.66, X slow 8.66 * 0.44947 = 3.89, Y fast 5, Y slow 5 *
    // 1.5748 = 7.87 um.
    x_fast = std::fabs(cosv) * s;
    x_slow = std::fabs(cosv) * s * RotationFactorTable[k];
    y_fast = std::fabs(sinv) * s;
    y_slow = std::fabs(sinv) * s * MirroredRotationFactorTable[k];
  }
  const PiezoDrive x = CalcPiezoDrive(x_fast, x_slow, clock_ms, cx, speed_correction);
  const PiezoDrive y = CalcPiezoDrive(y_fast, y_slow, clock_ms, cy, speed_correction);
  // On the axes one divisor is exactly 0. The drives divided by it are 0 too, so passing them
  // through undivided loses nothing.
  const auto per = [](f64 v, f64 by) { return by == 0.0 ? v : v / by; };
  q[0] = per(x.fast / span, cosv);
  q[1] = per(y.fast / span, sinv);
  q[2] = per(y.slow / span, cosv);
  q[3] = per(x.slow / span, sinv);
  q[4] = x.fastComp;
  q[5] = y.fastComp;
  q[6] = y.slowComp;
  q[7] = x.slowComp;
  q[8] = cosv;
  q[9] = sinv;
}

i32 CalcScanAreaCodes(f64 size_nm, u8 clock_index, f64 angle, f64 span, const f64* cx,
                      const f64* cy, const f64* gains, i16 speed_correction, i32 codes[8]) {
  const f64 clock_ms = ScanClockTable.GetClock_us(clock_index) / 1000.0;
  f64 q[10];
  CalcScanAreaDrive(size_nm, clock_ms, angle, span, cx, cy, speed_correction, q);
  // Gain of each code: its trim gain with the speed correction on, else 1 for
  // the four areas and 0 for the four compensations.
  static constexpr int kGainOf[8] = {0, 6, 4, 2, 1, 7, 5, 3};
  i32 clamped = 0;
  for (int i = 0; i < 8; ++i) {
    // Areas are scaled to 16 bits and compensations to 12. Without speed correction, 75 V of a 300
    // V span at angle 0 is 0.25 * 65535, code 16383.
    const f64 g = speed_correction ? gains[kGainOf[i]] : (i < 4 ? 1.0 : 0.0);
    codes[i] = i < 4 ? ToCode(q[i] * g * 65535.0, 0, 65535, &clamped)
                     : ToCode(q[i] * g * 4095.0, 0, 4095, &clamped);
  }
  return clamped;
}

// The span is twice the piezo voltage because the drive runs to both sides of zero. Returns how
// many of the eight codes were limited, 0 when the area fits.
i32 SetScanAreaRegs(f64 size_nm, f64 angle, u8 clock_index) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  i32 codes[8];
  const i32 clamped =
      CalcScanAreaCodes(size_nm, clock_index, angle, 2.0 * cal.piezoVoltage, cal.xCoeff, cal.yCoeff,
                        cal.distAdj.factor, cal.speedCorrection, codes);
  // The code index is not the register order: code 1 belongs to the X sine register and code 3 to
  // the Y sine register, likewise 5 and 7 for the compensations.
  WritePair(kAreaCosX, codes[0]);
  WritePair(kAreaSinY, codes[3]);
  WritePair(kAreaCosY, codes[2]);
  WritePair(kAreaSinX, codes[1]);
  WritePair(kCompCosX, codes[4]);
  WritePair(kCompSinY, codes[7]);
  WritePair(kCompCosY, codes[6]);
  WritePair(kCompSinX, codes[5]);
  return clamped;
}

void SolvePiezoCalibration(f64 span, const f64* cx, const f64* cy, f64 x_nm, f64 y_nm, f64* vx,
                           f64* vy, f64* fx, f64* fy) {
  // The quadratic is solved for the magnitude and the sign put back, so equal offsets to either
  // side get equal and opposite voltages. A purely linear calibration keeps the sign by itself.
  const auto drive = [](const f64* c, f64 p) {
    if (c[13] == 0.0) return SolveDrive(c[12], 0.0, p);
    const f64 v = SolveDrive(c[12], c[13], std::fabs(p));
    return p > 0.0 ? v : -v;
  };
  *vx = drive(cx, x_nm / 1000.0);
  *vy = drive(cy, y_nm / 1000.0);
  // The X offset runs against the drive, the Y offset with it.
  *fx = 0.5 - *vx / span;
  *fy = 0.5 + *vy / span;
}

// An offset of 0 gives the middle code 32767. At 0.05 um per volt and a 300 V span, 1000 nm needs
// 20 V, which makes X code 28398 and Y code 37136.
i32 CalcFineOffsetCodes(f64 span, const f64* cx, const f64* cy, f64 x_nm, f64 y_nm, i32* x_code,
                        i32* y_code) {
  f64 vx, vy, fx, fy;
  SolvePiezoCalibration(span, cx, cy, x_nm, y_nm, &vx, &vy, &fx, &fy);
  i32 clamped = 0;
  *x_code = ToCode(fx * 65535.0, 0, 65535, &clamped);
  *y_code = ToCode(fy * 65535.0, 0, 65535, &clamped);
  return clamped;
}

i32 UpdateFineOffsetRegs(f64 x_nm, f64 y_nm) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  i32 x, y;
  const i32 clamped =
      CalcFineOffsetCodes(2.0 * cal.piezoVoltage, cal.xCoeff, cal.yCoeff, x_nm, y_nm, &x, &y);
  // Compares both bytes with the shadow and sends an axis only if its code changed. This relies on
  // the shadow matching what the controller holds.
  const auto update = [](u8 lo, u8 hi, i32 code) {
    if ((code & 0xFF) == ControllerRegisterShadow[lo] &&
        (code >> 8 & 0xFF) == ControllerRegisterShadow[hi])
      return;
    stm_setreg8_and_store(lo, static_cast<u32>(code & 0xFF));
    stm_setreg8_and_store(hi, static_cast<u32>(code >> 8 & 0xFF));
    stm_sendUpdateReg();
  };
  update(kFineXLo, kFineXHi, x);
  update(kFineYLo, kFineYHi, y);
  return clamped;
}

// Displacement at full voltage, doubled for both directions and converted from um to nm: 0.05 um
// per volt at 150 V gives 7.5 um, hence 15000 nm. The weaker axis limits the size because the area
// is square.
f64 CalcMaxScanSize(f64 volts, const f64* cx, const f64* cy) {
  const f64 x = cx[12] * volts + cx[13] * volts * volts;
  const f64 y = cy[12] * volts + cy[13] * volts * volts;
  return 2000.0 * std::min(x, y);
}

// Mask and start always add up to 499, so a mask of 100 starts at 399. The caller keeps mask
// within 0..499.
void stm_sethmask(i32 mask) {
  stm_setreg16_and_store(kHMask, kHMask + 1, static_cast<u32>(mask));
  stm_setreg16_and_store(kHStart, kHStart + 1, static_cast<u32>(499 - mask));
  stm_setreg16_and_store(kHAct, kHAct + 1, 1023);
}

// The start is half of what the mask leaves of 512: a mask of 100 gives 206.
void stm_setvmask(i32 mask) {
  stm_setreg8_and_store(kVMask, static_cast<u32>(mask));
  stm_setreg8_and_store(kVStart, static_cast<u32>((512 - mask) / 2));
  stm_setreg16_and_store(kVAct, kVAct + 1, 1024);
}

// Writes a fixed pattern: modes 1..4 drive the cosine registers at 0 degrees, 5..8 the sine
// registers at 90, with 25, 50, 75 and 87.5 percent of full scale. Another mode is reported, keeps
// the angle and sets both to half scale.
void Maintenance1_SetRegs(i32 mode) {
  static constexpr i32 kAmplitude[4] = {16384, 32768, 49152, 57344};
  i32 cos_code = 32768, sin_code = 32768;
  if (mode >= 1 && mode <= 4) {
    // The angle goes first: outside maintenance mode stm_setScanAngle writes the area registers
    // itself and would overwrite the pattern.
    stm_setScanAngle(0.0);
    cos_code = kAmplitude[mode - 1];
    sin_code = 0;
  } else if (mode >= 5 && mode <= 8) {
    stm_setScanAngle(90.0);
    cos_code = 0;
    sin_code = kAmplitude[mode - 5];
  } else {
    ReportError(kInternalError, "Maintenance1_SetRegs mode=%d", mode);
  }
  WritePair(kAreaCosX, cos_code);
  WritePair(kAreaSinY, sin_code);
  WritePair(kAreaCosY, cos_code);
  WritePair(kAreaSinX, sin_code);
  for (u8 reg : {kCompCosX, kCompSinY, kCompCosY, kCompSinX}) WritePair(reg, 0);
  // The centre of the offset range, sent past the shadow.
  stm_setreg(kFineXLo, 0);
  stm_setreg(kFineXHi, 128);
  stm_sendUpdateReg();
  stm_setreg(kFineYLo, 0);
  stm_setreg(kFineYHi, 128);
  stm_sendUpdateReg();
}

// Programs a 45 degree scan of one to four quarters of the maximum size; mode 3 gives 75 percent.
// An invalid mode is reported and gives size 0. The sizes and angle in ScanGeometry stay as they
// were.
void Maintenance2_SetRegs(i32 mode) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  f64 size = 0.0;
  if (mode >= 1 && mode <= 4)
    size = CalcMaxScanSize(cal.piezoVoltage, cal.xCoeff, cal.yCoeff) * 0.25 * mode;
  else
    ReportError(kInternalError, "Maintenance2_SetRegs mode=%d", mode);
  SetScanAreaRegs(size, 45.0, stm_getClockIndex());
  // Code 0 is the end of the offset range, not its centre: the positive end for X and the negative
  // one for Y, following the signs in SolvePiezoCalibration.
  stm_setreg(kFineXLo, 0);
  stm_setreg(kFineXHi, 0);
  stm_sendUpdateReg();
  stm_setreg(kFineYLo, 0);
  stm_setreg(kFineYHi, 0);
  stm_sendUpdateReg();
}
