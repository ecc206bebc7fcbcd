/*
 * Keeps the scan size, angle and offsets as physical values in ScanGeometry and turns them, with
 * the current calibration, into controller registers. A setter limits its argument, stores it and
 * then has scan_offsets calculate and write the codes; the spot, the scan-enable bit and the piezo
 * voltage are not stored here but read back from the registers. stm_updateScanRange has to run
 * before sizes and offsets are set, because while maxScanSize is 0 the limits turn both into 0.
 * The slow moves, stm_setfinexy_slow and SlowSetSpot, walk to their target in small steps and
 * block the caller until they arrive.
 */
#include "scan/hardware/scan_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/errors.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "base/timers.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/spm_calibration.h"

namespace {

constexpr u8 kRegHSpot = 42, kRegVSpot = 44, kRegAcquisition = 50, kRegPiezoVoltage = 117;
constexpr u8 kRegRotSinLo = 118, kRegRotSinHi = 119, kRegRotCosLo = 120, kRegRotCosHi = 121;
constexpr u8 kFineXLo = 112, kFineXHi = 113, kFineYLo = 114, kFineYHi = 115;
constexpr f64 kPi = 3.141592653589793;

bool Maintenance() { return LinkedMaintenanceMode(); }

// Offsets are measured from the centre, so half the maximum size is the limit on either side: with
// a maximum of 10000 nm, 7000 becomes 5000.
f64 HalfRange(f64 v) {
  const f64 half = ScanGeometry.maxScanSize / 2.0;
  return std::clamp(v, -half, half);
}

// Unit and decimals of a length read-out in nm: the power of the magnitude
// (nm, um, mm) and the places that suit the scaled value.
struct LengthText {
  f64 factor;
  const char* unit;
  int places;
};
// Gives three significant digits from 1 nm up: 12345 nm is scaled to 12.345 um and gets one
// decimal, "12.3 um", while 0.5 nm gets three decimals.
LengthText ChooseLength(f64 nm) {
  const f64 m = std::fabs(nm);
  LengthText t = m >= 1000000.0 ? LengthText{1000000.0, "mm", 0}
                 : m >= 1000.0  ? LengthText{1000.0, "um", 0}
                                : LengthText{1.0, "nm", 0};
  const f64 v = m / t.factor;
  t.places = v >= 100.0 ? 0 : v >= 10.0 ? 1 : v >= 1.0 ? 2 : 3;
  return t;
}

// The registers hold the spot shifted by 512, so 0..1023 is stored as 512..1535; stm_getspotx and
// stm_getspoty subtract the shift again.
void WriteSpot(u8 lo, u16 spot) {
  stm_setreg16_and_store(lo, static_cast<u8>(lo + 1), spot + 512u);
}

// An angle kept to -180..180 degrees; NaN (a damaged stored state) gives 0,
// which the clamp would let through into the table indices and registers.
f64 LimitedAngle(f64 degrees) {
  return degrees == degrees ? std::clamp(degrees, -180.0, 180.0) : 0.0;
}

}  // namespace

void stm_setPiezoVoltage(i32 volts) {
  if (volts != 150 && volts != 200) {
    ReportError(kInternalError, "stm_setPiezoVoltage v=%d", volts);
    volts = 150;
  }
  // Bit 0 alone selects the range (set for 200 V); the other seven bits are carried over from the
  // shadow.
  const u8 reg = ControllerRegisterShadow[kRegPiezoVoltage];
  stm_setreg8_and_store(kRegPiezoVoltage, static_cast<u32>((reg & ~1u) | (volts == 200 ? 1u : 0u)));
}

i32 stm_getPiezoVoltage() { return (ControllerRegisterShadow[kRegPiezoVoltage] & 1) ? 200 : 150; }

// The stored angle is rounded down to whole degrees (12.7 gives 12, -12.7 gives -13), while this
// call programs the registers with the fraction. A later stm_setScanSize works from the stored
// whole degrees.
void stm_setScanAngle(f64 degrees) {
  const f64 a = LimitedAngle(degrees);
  ScanGeometry.scanAngle = std::floor(a);
  // In maintenance mode the area registers hold the test pattern and are left alone; the rotation
  // below is still written.
  if (!Maintenance()) SetScanAreaRegs(ScanGeometry.requestedScanSize, a, stm_getClockIndex());
  stm_setScanRotation(a);
}

i32 stm_getScanAngle() { return static_cast<i32>(std::floor(ScanGeometry.scanAngle)); }

void stm_setScanRotation(f64 degrees) {
  const f64 a = -LimitedAngle(degrees);
  const i32 s = static_cast<i32>(std::trunc(std::sin(a * kPi / 180.0) * 2047.0 + 2048.0));
  const i32 c = static_cast<i32>(std::trunc(std::cos(a * kPi / 180.0) * 2047.0 + 2048.0));
  // Bits 8..11 of a code share their register with four upper bits that belong to something else;
  // those are taken from the shadow.
  const auto keep_high = [](u8 reg, i32 v) {
    return static_cast<u32>((ControllerRegisterShadow[reg] & 0xF0) | (v >> 8 & 0x0F));
  };
  stm_setreg8_and_store(kRegRotCosLo, static_cast<u32>(c & 0xFF));
  stm_setreg8_and_store(kRegRotCosHi, keep_high(kRegRotCosHi, c));
  stm_setreg8_and_store(kRegRotSinLo, static_cast<u32>(s & 0xFF));
  stm_setreg8_and_store(kRegRotSinHi, keep_high(kRegRotSinHi, s));
  stm_sendUpdateReg();
}

void stm_setScanSize(f64 nm) {
  f64 s = nm <= 0.0 ? 0.0 : std::min(nm, ScanGeometry.maxScanSize);
  // A request within 0.1 nm of the present size, or a size of 0, leaves both stored sizes as they
  // are. Skipping 0 also keeps it out of the speed correction, whose logarithm would be minus
  // infinity.
  if (std::fabs(static_cast<f32>(s) - static_cast<f32>(ScanGeometry.currentScanSize)) >= 0.1f &&
      s != 0.0) {
    f64 current = CalcAchievableScanSize(s, CurrentSPMCal().speedCorrection);
    const f64 short_by = s - current;
    // Hides the loss from truncating the drive code: a request of 2000 nm that comes out as 1999.7
    // is shown as 2000.
    if (s >= 1000.0 && short_by > 0.0 && short_by < 0.4) current = std::floor(current) + 1.0;
    ScanGeometry.currentScanSize = current;
    ScanGeometry.requestedScanSize = s;
  }
  // Runs even when the size did not change, so that a new clock index or calibration still reaches
  // the registers.
  if (!Maintenance())
    SetScanAreaRegs(ScanGeometry.requestedScanSize, ScanGeometry.scanAngle, stm_getClockIndex());
}

f64 stm_getScanSize() { return ScanGeometry.currentScanSize; }

// With the speed correction off, coefficients 12 and 13 are used as they are. With it on, each
// term falls linearly with the logarithm of the slow-axis speed, so the result holds only for this
// size, clock and acquisition mode, and nm must be above 0.
void GetScanSizeCoefficients(f64 nm, i16 speed_correction, f64* ax, f64* bx, f64* ay, f64* by) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  const f64* cx = cal.xCoeff;
  const f64* cy = cal.yCoeff;
  if (!speed_correction) {
    // The static coefficients are micrometres per volt; sizes are nm.
    *ax = cx[13] * 1000.0, *bx = cx[12] * 1000.0;
    *ay = cy[13] * 1000.0, *by = cy[12] * 1000.0;
    return;
  }
  const f64 lines = ScanLinesOfMode(stm_getAcqMode());
  const f64 t = ScanClockTable.GetClock_us(stm_getClockIndex()) / 1000.0;
  // Size in um divided by the frame time in seconds. With no over-scan, a 10 us clock and 256
  // lines the frame takes 1050 * 0.01 * 2 * 255 / 1000 = 5.355 s, so 1000 nm means about 0.187
  // um/s. CalcPiezoDrive uses the same line timing for its slow speed; a change here belongs there
  // too.
  const f64 speed =
      (nm / 1000.0) / ((2.0 * cal.xOverScan + 1024.0 + 26.0) * t * 2.0 * (lines - 1.0) / 1000.0);
  const f64 l = std::log10(speed);
  *ax = (cx[1] - l * cx[3]) * 1000.0, *bx = (cx[0] - l * cx[2]) * 1000.0;
  *ay = (cy[1] - l * cy[3]) * 1000.0, *by = (cy[0] - l * cy[2]) * 1000.0;
}

// Finds the voltage for the wanted size on each axis, cuts it to a whole 16-bit drive code and
// calculates the size that code gives. The smaller axis decides. An unusable calibration is
// reported and gives 0.
f64 CalcAchievableScanSize(f64 nm, i16 speed_correction) {
  const f64 s = nm < 0.0 ? 0.0 : nm;
  f64 a[2], b[2];
  GetScanSizeCoefficients(s, speed_correction, &a[0], &b[0], &a[1], &b[1]);
  const f64 span = CurrentDriveSpan();
  f64 size = 0.0;
  for (int axis = 0; axis < 2; ++axis) {
    f64 v;
    if (a[axis] == 0.0 && b[axis] == 0.0) {
      ReportError(err::kInvalidCoefficient);
      return 0.0;
    }
    // Without a quadratic term the root formula below would divide by zero.
    if (a[axis] == 0.0) {
      v = s / b[axis];
    } else {
      const f64 d = b[axis] * b[axis] + 4.0 * a[axis] * s;
      if (d < 0.0) {
        ReportError(err::kInvalidSquareRoot);
        return 0.0;
      }
      v = (-b[axis] + std::sqrt(d)) / (2.0 * a[axis]);
    }
    // With a span of 300 V, no quadratic term and 50 nm per volt, 1001 nm needs 20.02 V, which is
    // code 4373.4; code 4373 is 20.0183 V, or 1000.9 nm.
    const f64 q = std::trunc(v * 65535.0 / span) * span / 65535.0;
    const f64 axis_size = a[axis] * q * q + b[axis] * q;
    // Catches coefficients that are not numbers and a span of 0, which pass the tests above.
    if (!std::isfinite(axis_size)) {
      ReportError(err::kInvalidCoefficient);
      return 0.0;
    }
    size = axis == 0 ? axis_size : std::min(size, axis_size);
  }
  // The rounding step is 0.1 nm up to 10000 nm and 0.1 um beyond, so 12345 nm becomes 12300 nm.
  return size <= 10000.0 ? RoundToTenth(size) : 1000.0 * RoundToTenth(size / 1000.0);
}

// The over-scans come from the calibration table as the settings file or the
// host left them; a value beyond what the mask registers hold, or not a
// number, is clamped before it becomes a count.
namespace {
// A value that is not a number fails the comparison and gives 0, as a negative one does.
i32 MaskCount(f64 overScan, f64 most) {
  return overScan >= 0.0 ? static_cast<i32>(std::min(overScan, most)) : 0;
}
}  // namespace

// Call this after the calibration or piezo voltage has changed. The maximum comes first, since
// stm_setScanSize limits its argument to it; the scan size is reset to the full range.
void stm_updateScanRange() {
  const wint_SPMCalType& cal = CurrentSPMCal();
  ScanGeometry.maxScanSize = CalcMaxScanSize(cal.piezoVoltage, cal.xCoeff, cal.yCoeff);
  stm_setScanSize(ScanGeometry.maxScanSize);
  // 499 is the largest count that keeps the start value 499 - mask in stm_sethmask from going
  // negative.
  stm_sethmask(MaskCount(cal.xOverScan, 499.0));
  stm_setvmask(MaskCount(cal.yOverScan, 254.0));
}

void stm_setXOffset(f64 nm) {
  ScanGeometry.xOffset = HalfRange(nm);
  // Both offsets are passed, but UpdateFineOffsetRegs sends only an axis whose code differs from
  // the shadow.
  if (!Maintenance()) UpdateFineOffsetRegs(ScanGeometry.xOffset, ScanGeometry.yOffset);
}

void stm_setYOffset(f64 nm) {
  ScanGeometry.yOffset = HalfRange(nm);
  if (!Maintenance()) UpdateFineOffsetRegs(ScanGeometry.xOffset, ScanGeometry.yOffset);
}

f64 stm_getXOffset() { return ScanGeometry.xOffset; }
f64 stm_getYOffset() { return ScanGeometry.yOffset; }

// Changes the shadow but sends nothing. The caller must send all four words, or the shadow claims
// an offset the controller never received and UpdateFineOffsetRegs may skip a needed write.
void stm_calcFineXYWords(f64 x_nm, f64 y_nm, u16 words[4]) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  i32 x, y;
  CalcFineOffsetCodes(2.0 * cal.piezoVoltage, cal.xCoeff, cal.yCoeff, x_nm, y_nm, &x, &y);
  const u8 bytes[4] = {static_cast<u8>(x & 0xFF), static_cast<u8>(x >> 8 & 0xFF),
                       static_cast<u8>(y & 0xFF), static_cast<u8>(y >> 8 & 0xFF)};
  const u8 regs[4] = {kFineXLo, kFineXHi, kFineYLo, kFineYHi};
  for (int i = 0; i < 4; ++i) {
    ControllerRegisterShadow.Set(regs[i], bytes[i]);
    words[i] = MakeControllerWord(regs[i], bytes[i]);
  }
}

// Takes the position as given: no limit to the scan range and no maintenance test, unlike
// stm_setXOffset and stm_setYOffset. Callers limit it first, as stm_setfinexy_slow does.
void stm_setfinexy(f64 x_nm, f64 y_nm) {
  u16 words[4];
  stm_calcFineXYWords(x_nm, y_nm, words);
  for (u16 w : words) stm_send(w);
  stm_sendUpdateReg();
  ScanGeometry.xOffset = x_nm;
  ScanGeometry.yOffset = y_nm;
}

void stm_setfinexy_slow(f64 x_nm, f64 y_nm) {
  // The first conversion prints literally: the trace has always shown only X.
  if (VerboseFlag.load()) TracePrintf("stm_setfinexy_slow (%%f %f)\n", ScanGeometry.xOffset);
  const f64 max = ScanGeometry.maxScanSize;
  f64 v = TipVelocity(static_cast<i32>(stm_getAcqMode()),
                      ScanClockTable.GetClock_us(stm_getClockIndex()) / 1000.0,
                      ScanGeometry.currentScanSize, 1, nullptr, 0);
  // Written as a negation so that a velocity that is not a number is replaced too. If the maximum
  // size is 0, v stays 0 and the walk below runs without waits.
  if (!(v > 0.0)) v = max / 1000000.0;
  // The start is copied because stm_setfinexy overwrites the stored offsets at every step.
  const f64 x0 = ScanGeometry.xOffset, y0 = ScanGeometry.yOffset;
  const f64 x1 = HalfRange(x_nm), y1 = HalfRange(y_nm);

  const wint_SPMCalType& cal = CurrentSPMCal();
  i32 cx0, cy0, cx1, cy1;
  CalcFineOffsetCodes(2.0 * cal.piezoVoltage, cal.xCoeff, cal.yCoeff, x0, y0, &cx0, &cy0);
  CalcFineOffsetCodes(2.0 * cal.piezoVoltage, cal.xCoeff, cal.yCoeff, x1, y1, &cx1, &cy1);
  // About one step per drive code along the path: code differences of 300 and 400 give 500 steps.
  // At least one step is needed, as the loop divides by the count.
  i64 steps =
      static_cast<i64>(std::hypot(static_cast<f64>(cx1 - cx0), static_cast<f64>(cy1 - cy0)));
  if (steps < 1) steps = 1;

  const f64 distance = std::hypot(x1 - x0, y1 - y0);
  // Moves expected to take half a second or less show no message.
  const bool show = v > 0.0 && distance / v > 0.5;
  if (show) {
    // The coordinate nearer zero picks the unit and decimals for both: 50 and 2000 nm read
    // "X=50.0, Y=2000.0 nm".
    const LengthText t = ChooseLength(std::fabs(x1) < std::fabs(y1) ? x1 : y1);
    StatusPrintf("Probe moving to X=%.*f, Y=%.*f %s", t.places, x1 / t.factor, t.places,
                 y1 / t.factor, t.unit);
  }
  std::int64_t start;
  StartPerformanceCounter(&start);
  for (i64 i = 0; i <= steps; ++i) {
    const f64 f = static_cast<f64>(i) / static_cast<f64>(steps);
    const f64 x = x0 + (x1 - x0) * f, y = y0 + (y1 - y0) * f;
    stm_setfinexy(x, y);
    if (v > 0.0) {
      // Due times count from the start of the move, so the time spent sending is absorbed and
      // errors do not add up. At 1000 nm/s a point 250 nm along is due after 250000 us.
      const f64 due_us = std::hypot(x - x0, y - y0) / v * 1000000.0;
      const f64 wait = due_us - static_cast<f64>(ElapsedMicroseconds(start));
      if (wait > 0.0) Delay_us(static_cast<i64>(wait));
    }
  }
  if (show) StatusClear();
}

u16 stm_getspotx() {
  const i32 spot = stm_getreg16(kRegHSpot, kRegHSpot + 1) - 512;
  // A register outside 512..1535, such as one still at 0 (spot -512), is reported and replaced by
  // the middle position.
  if (spot < 0 || spot > 1023) {
    ReportError(kInternalError, "stm_getspotx %d", spot);
    stm_setspotx(511);
    return 511;
  }
  return static_cast<u16>(spot);
}

u16 stm_getspoty() {
  const i32 spot = stm_getreg16(kRegVSpot, kRegVSpot + 1) - 512;
  if (spot < 0 || spot > 1023) {
    ReportError(kInternalError, "stm_getspoty %d", spot);
    stm_setspoty(511);
    return 511;
  }
  return static_cast<u16>(spot);
}

void stm_setspotx(u16 spot) {
  if (VerboseFlag.load()) TracePrintf("SET SPOT X %d\n", spot);
  // The argument is unsigned, so a negative position converted by the caller arrives here as a
  // large number and is caught as well.
  if (spot > 1023) {
    ReportError(kInternalError, "stm_setspotx %d", spot);
    spot = 511;
  }
  if (!Maintenance()) WriteSpot(kRegHSpot, spot);
}

void stm_setspoty(u16 spot) {
  if (VerboseFlag.load()) TracePrintf("SET SPOT Y %d\n", spot);
  if (spot > 1023) {
    ReportError(kInternalError, "stm_setspoty %d", spot);
    spot = 511;
  }
  if (!Maintenance()) WriteSpot(kRegVSpot, spot);
}

i16 stm_isSpotInRange(i16 x, i16 y) { return x >= 0 && x <= 1023 && y >= 0 && y <= 1023 ? 1 : 0; }

// Walks the spot to x, y with a pause after each step. An invalid target is reported and nothing
// moves.
void SlowSetSpot(i16 x, i16 y, i64 delay_us, i32 step, u8 progress) {
  if (VerboseFlag.load())
    TracePrintf("SLOW SET SPOT (%d,%d) %d\n", x, y, static_cast<int>(delay_us));
  if (delay_us == -1) delay_us = 500;
  if (step < 1) step = 1;
  if (!stm_isSpotInRange(x, y)) {
    ReportError(kInternalError, "SlowSetSpot %d %d", x, y);
    return;
  }
  i32 sx = stm_getspotx(), sy = stm_getspoty();
  // With scanning disabled there is no walk: the spot is set in one jump, followed by a single
  // delay.
  if (!stm_getScanEnable()) {
    if (sx != x) stm_setspotx(static_cast<u16>(x));
    if (sy != y) stm_setspoty(static_cast<u16>(y));
    Delay_us(delay_us);
    return;
  }
  // The walk keeps its own position: in maintenance mode the shadow does not
  // follow the spot.
  const i32 initial = std::abs(x - sx);
  while (sx != x || sy != y) {
    if (progress) {
      // Counts down from 100 and follows X alone: going from 100 to 300, position 150 shows 75. A
      // move purely in Y shows 0.
      const i32 percent = initial == 0 ? 0 : std::abs(x - sx) * 100 / initial;
      ap_ShowProgress("Probe Moving...", static_cast<u16>(percent), 0);
    } else {
      ap_ShowTipPosition(static_cast<u16>(sx), static_cast<u16>(sy), -1);
    }
    // Each axis advances by at most step and stops exactly on its target, which ends the loop.
    // From (0,0) to (10,4) with step 4 the spot visits (4,4), (8,4) and (10,4).
    const i32 nx = sx + std::clamp(x - sx, -step, step);
    const i32 ny = sy + std::clamp(y - sy, -step, step);
    if (nx != sx) stm_setspotx(static_cast<u16>(nx));
    if (ny != sy) stm_setspoty(static_cast<u16>(ny));
    sx = nx, sy = ny;
    Delay_us(delay_us);
  }
  if (progress) ap_CloseProgress();
}

void stm_setScanEnable(i32 on) {
  const bool want = on != 0;
  if (stm_getScanEnable() == (want ? 1 : 0)) return;
  // Away from spot (0,0) the switch is made with hold on. Hold must be set and given 2 ms before
  // the bit changes, and goes back to its earlier state only afterwards, followed by 25 ms to
  // settle.
  const bool away = stm_getspotx() != 0 || stm_getspoty() != 0;
  i16 hold = 0;
  if (away) {
    hold = stm_getHold();
    stm_setHold(1);
    Delay_ms(2);
  }
  const u8 reg = ControllerRegisterShadow[kRegAcquisition];
  stm_setreg8_and_store(kRegAcquisition, static_cast<u32>(want ? (reg | 2u) : (reg & ~2u)));
  Delay_ms(2);
  if (away) {
    stm_setHold(hold);
    Delay_ms(25);
  }
}

i16 stm_getScanEnable() {
  return static_cast<i16>(ControllerRegisterShadow[kRegAcquisition] >> 1 & 1);
}
