/*
 * Programs the controller's acquisition mode, sampling clock, samples-per-point code and filters
 * as fields of shared registers, keeping the neighbouring bits from the shadow. setAcqMode looks
 * up a mode's pattern and sends the spectroscopy bits before the acquisition pattern. setClock
 * works from the stored mode, so the mode has to be set first; it also renews the
 * samples-per-point code, which setAcqMode leaves alone. The clock conversions meet in the table's
 * code: an even code c stands for clock type 2 to the power c / 2.
 */
#include "scan/hardware/sampling_clock.h"

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/spm_condition_record.h"

namespace {

constexpr u8 kRegApproachSpeed = 2;
constexpr u8 kRegClockAcq = 49;
constexpr u8 kRegAcquisition = 50;
constexpr u8 kRegFilterBiasNo = 51;
constexpr u8 kRegScanSps = 52;
constexpr u8 kRegControl = 53;

// What a mode needs in hardware; a spec_mode of 0 means that no curve is selected.
struct AcqPattern {
  u8 reg50;
  u32 spec_mode;
  bool bit7;
};

// Register 50's pattern, the spectroscopy mode and register 49 bit 7 of a
// mode; false for a mode without its own pattern.
bool PatternOf(u32 m, AcqPattern* p) {
  switch (m) {
    case 1: *p = {1, 0, true}; return true;
    case 2: *p = {64, 0, false}; return true;
    case 3:
    case 29: *p = {128, 0, false}; return true;
    case 4:
    case 9:
    case 10:
    case 18:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 30:
    case 31:
    case 50: *p = {32, 0, false}; return true;
    case 5:
    case 17: *p = {16, 0, false}; return true;
    case 6: *p = {129, 0, false}; return true;
    case 7: *p = {33, 0, false}; return true;
    case 8: *p = {17, 0, false}; return true;
    // The mapped curve type is read when the mode is set, so sts_param must be filled in before
    // setAcqMode is called. The same holds for the point counts of the curve modes below.
    case 11: *p = {8, sts_param.SPSAcqMode, false}; return true;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      u32 points = 0;
      switch (m) {
        case 12: points = sts_param.iv.nPoints; break;
        case 13: points = sts_param.sv.nPoints; break;
        case 14: points = sts_param.is.nPoints; break;
        case 15: points = sts_param.fc.nPoints; break;
        default: points = sts_param.ffc.nPoints;
      }
      *p = {static_cast<u8>(points >= 256 ? 0 : 4), m, false};  // 256 and more: large-STS sweep
      return true;
    }
    case 20:
    case 28: *p = {0, 0, true}; return true;
    case 22: *p = {192, 0, false}; return true;
    case 32: *p = {0, 0, false}; return true;
    default: return false;
  }
}

}  // namespace

void setAcqMode(u32 m) {
  AcqPattern p{};
  u32 stored = m;
  if (!PatternOf(m, &p)) {
    ReportError(kInternalError, "setAcqMode %d", m);
    // The fallback pair belongs together: 32 is the pattern of mode 4, so the stored mode and the
    // registers still agree after an unknown number.
    p = {32, 0, false};
    stored = 4;
  }
  AcqMode = stored;
  stm_setZscan_ofsV(acq::kSingleSps, 0.0);
  setSpecMode(p.spec_mode);
  bool held = false;
  const bool at_origin = stm_getspotx() == 0 && stm_getspoty() == 0;
  // Away from the origin, and with the stage flag set, the pattern is switched under hold. The
  // held variable records that the hold was set here, so one that was already on is not released
  // at the end.
  if (!at_origin && !stm_getHold() && stm_getStageFlag() != 0 && m != acq::kSingleSps) {
    stm_setHold(1);
    held = true;
  }
  // The mask 0xFD replaces the whole register except bit 1, which keeps its shadow value.
  SetRegisterBits(kRegAcquisition, static_cast<u8>(~2u), p.reg50);
  SetRegisterBits(kRegClockAcq, 0x80, p.bit7 ? 0x80 : 0);
  if (held) {
    Delay_ms(20);
    stm_setHold(0);
  }
}

u32 stm_getAcqMode() {
  const u32 m = AcqMode.load();
  if ((m >= 1 && m <= 20) || (m >= 22 && m <= 32) || m == 50) return m;
  ReportError(kInternalError, "stm_getAcqMode %d", m);
  // Repairing the store as well as the result stops the next read from reporting the same value
  // again.
  AcqMode = 4;
  return 4;
}

// Writes two registers for one setting: the curve code into register 52 and bit 6 of register 2,
// which is set for modes 15 and 16 and cleared for the others. An unknown mode is reported and
// then treated as 0.
void setSpecMode(u32 s) {
  u8 code = 0, bit6 = 0;
  switch (s) {
    case 0: break;
    case 12:
    case 13: code = 4; break;
    case 14: code = 2; break;
    case 15:
      code = sts_param.fc.gainOrFlag ? 1 : 2;  // the force curve's Z-limit flag
      bit6 = 0x40;
      break;
    case 16:
      code = 128;
      bit6 = 0x40;
      break;
    default: ReportError(kInternalError, "setSpecMode %d", s);
  }
  // The mask 0x78 keeps bits 3 to 6, which other setters own, and clears bits 0 to 2 and 7, so no
  // bit of the previous curve mode survives.
  stm_setreg8_and_store(kRegScanSps,
                        static_cast<u32>((ControllerRegisterShadow[kRegScanSps] & 0x78) | code));
  SetRegisterBits(kRegApproachSpeed, 0x40, bit6);
}

void setClock(u8 i, u8 update) {
  const u32 mode = AcqMode.load();
  // This test must come before the new index is stored, because stm_pixNoChanged compares the new
  // clock with the stored one. The change is reported but still carried out.
  if (stm_isScanning() && stm_pixNoChanged(static_cast<i32>(mode), i))
    ReportError(kInternalError, "setClock 1 %d %d", static_cast<int>(mode), i);
  ClockIndex = i;
  u8 code = ScanClockTable.GetEntryFlag(i);
  // A code with bit 6 or 7 set does not fit the six-bit field, whose register holds setAcqMode's
  // flag in bit 7; code 6 is sent instead.
  if (code & 0xC0) {
    ReportError(kInternalError, "setClock %d", code);
    code = 6;
  }
  SetRegisterBits(kRegClockAcq, 0x3F, code);
  stm_setpixelno(static_cast<i32>(mode));
  if (update && !LinkedMaintenanceMode())
    SetScanAreaRegs(ScanGeometry.requestedScanSize, ScanGeometry.scanAngle, i);
}

u8 stm_getClockIndex() { return ClockIndex.load(); }

// Starts from the base count b of the board and clock and divides it by what the mode needs. At 20
// us a DT3016 has b = 8, so mode 1 gets 1 and mode 4 gets 4; another board has b = 4, so mode 1
// gets 4 / 8 = 0, returned as -1, and mode 4 gets 2.
i32 stm_get_pix_no(i32 i, i32 m) {
  const f64 t = ScanClockTable.GetClock_us(i);
  i32 b;
  // The limits lie just under 5 and 10 us, so a nominal period that computes slightly low still
  // passes.
  if (DAQBoard.type == kDT3016 || DAQBoard.type == kDT3034)
    b = t >= 4.95 ? 8 : -1;
  else
    b = t >= 9.95 ? 4 : 0;
  i32 r;
  switch (m) {
    case 1:
    case 28: r = b / 8; break;
    case 2: r = b < 4 ? -1 : 4; break;
    case 3:
    case 6:
    case 22: r = b / 4; break;
    case 4:
    case 7:
    case 18: r = b / 2; break;
    case 5:
    case 8:
    case 17:
    case 32:
    case 50: r = b; break;
    case 9:
    case 10:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30:
    case 31: r = b < 1 ? -1 : 1; break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: r = b >= 1 ? 1 : -1; break;
    case 20: r = t > 10.0 ? 1 : -1; break;
    case 51: r = t > 99.9 ? 1 : -1; break;
    default: ReportError(kInternalError, "stm_get_pix_no mode=%d", m); return -1;
  }
  // Without the all-clock flag, some modes lose clocks that the board itself would allow.
  if (!AllClockFlag.load() && m >= 1 && m <= 31) {
    switch (m) {
      case 1:
      case 2:
      case 3:
      case 6:
      case 22:
      case 28:
      case 29:
        if (t < 10.0) r = -1;
        break;
      case 4:
      case 7:
      case 9:
      case 10:
      case 23:
      case 24:
      case 25:
      case 26:
      case 27:
      case 30:
      case 31:
        // The cast drops the fraction, so this refuses periods from 6 us up to, but not including,
        // 7 us.
        if (static_cast<i64>(t) == 6) r = -1;
        break;
      default: break;
    }
  }
  return r < 1 ? -1 : r;
}

// Two clocks that are both refused give -1 each and count as unchanged.
i16 stm_pixNoChanged(i32 mode, i32 i) {
  return stm_get_pix_no(ClockIndex.load(), mode) != stm_get_pix_no(i, mode) ? 1 : 0;
}

void stm_setpixelno(i32 mode) {
  const bool one = mode == acq::kTwoInputs || mode == acq::kSkpm || mode == acq::kFfm ||
                   mode == acq::kScfm || mode == acq::kMfmLiftLine;
  SetRegisterBits(kRegControl, 0x03, one ? 1 : 2);
}

i32 Index2ClockTypeNearest(i32 i) {
  // Odd codes and codes above 30 have no clock type and are skipped. Code 10 gives 1 << 5 = 32; a
  // negative index starts at entry 0, and running off the table gives the largest type.
  for (i32 j = i < 0 ? 0 : i; j < CClockTable::kEntries; ++j) {
    const u8 code = ScanClockTable.code[j];
    if ((code & 1) == 0 && code <= 30) return 1 << (code / 2);
    if (DebugFlag.load()) TracePrintf("Index2ClockTypeNearest() - increment reg to %d'\n", j + 1);
  }
  return 32768;
}

namespace {
// When a code occurs twice, the lowest index wins.
i32 FirstIndexOfCode(u8 code) {
  for (i32 j = 0; j < CClockTable::kEntries; ++j)
    if (ScanClockTable.code[j] == code) return j;
  return -1;
}
}  // namespace

i32 ClockType2Index(i32 type) {
  i32 k = -1;
  // Finds the exponent of an exact power of two: type 32 gives k = 5 and code 10. A value such as
  // 48 leaves k at -1.
  for (i32 n = 0; n <= 15; ++n)
    if (type == 1 << n) k = n;
  u8 code;
  if (k >= 0) {
    code = static_cast<u8>(2 * k);
  } else {
    ReportError(kInternalError, "ClockType2Index (%d)", type);
    code = 10;  // type 32
    const i32 j = FirstIndexOfCode(code);
    if (j >= 0) {
      // An invalid type does more than return a default: it also switches the controller and the
      // scan record to the type 32 clock, if the table has it.
      setClock(static_cast<u8>(j), 1);
      qvSTM.clockIndex = static_cast<u32>(j);
    }
  }
  const i32 j = FirstIndexOfCode(code);
  if (j >= 0) return j;
  ReportError(kInternalError, "ClockType2Index %d %d", type, code);
  return ScanClockTable.FindNearest(1000.0, 1);
}

void stm_setADFilterSelect(u8 selector) {
  // The bit order is reversed: selector bit 0 goes to register bit 7 and bit 1 to bit 6, so
  // selector 1 sends 0x80. The getter must mirror this.
  const u8 bits = static_cast<u8>((selector & 1 ? 0x80 : 0) | (selector & 2 ? 0x40 : 0));
  SetRegisterBits(kRegFilterBiasNo, 0xC0, bits);
}

u8 stm_getADFilterSelect() {
  return static_cast<u8>((RegisterBit(kRegFilterBiasNo, 7) ? 1 : 0) |
                         (RegisterBit(kRegFilterBiasNo, 6) ? 2 : 0));
}

// Stores the position of the single set bit in bits 2 and 3: filter 8 is position 3, sent as 12,
// and the getter turns it back with 1 << 3. An unknown filter is stored as 0 and reads back as 1.
void stm_setScanFilter(i32 filter) {
  u8 code;
  switch (filter) {
    case 1: code = 0; break;
    case 2: code = 4; break;
    case 4: code = 8; break;
    case 8: code = 12; break;
    default: ReportError(kInternalError, "stm_setScanFilter %d", filter); code = 0;
  }
  SetRegisterBits(kRegFilterBiasNo, 0x0C, code);
}

i32 stm_getScanFilter() { return 1 << (RegisterBits(kRegFilterBiasNo, 0x0C) >> 2); }
