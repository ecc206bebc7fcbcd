/*
 * Runs the scan controls of the controller and answers questions about the scan state. Single-bit
 * setters merge into the register shadow, and the getters read that shadow, so they tell what was
 * last stored and not what the hardware reports. stm_setSPMScanMode is the one switch that spans
 * several registers: it holds, prepares three shadow bytes, sends them, then informs the linked
 * lock-in code. Display mode, contrast, brightness and tilt are only kept as values here and reach
 * no register from this code.
 */
#include "scan/hardware/scan_control.h"

#include <cmath>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/number_utils.h"
#include "base/timers.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_mode.h"

namespace {

constexpr u8 kRegScanMode = 46;
constexpr u8 kRegScanSps = 52;
constexpr u8 kRegControl = 53;
constexpr u8 kRegZcontIGain = 57;
constexpr u8 kRegMisc1 = 59;
constexpr u8 kRegMfmData = 126;
constexpr u8 kRegDspDebug = 127;

u32 g_spm_scan_mode = spmscan::kNormal;
u32 g_display_mode = 0;
u16 g_contrast_step = 1;
i32 g_brightness = 0;
f64 g_tilt_x = 0.0, g_tilt_y = 0.0;

bool Verbose() { return VerboseFlag.load() != 0; }
const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

// Blocks the caller for 10 ms and leaves the bit at 0, even if it was 1 before.
void Pulse(u8 reg, int bit) {
  SetRegisterBit(reg, bit, true);
  Delay_ms(10);
  SetRegisterBit(reg, bit, false);
}

// NaN fails both comparisons and would pass through unchanged without its own test; infinities end
// at the limits.
f64 ClampTilt(f64 v) { return v < -20.0 ? -20.0 : v > 20.0 ? 20.0 : std::isnan(v) ? 0.0 : v; }

}  // namespace

void stm_setPause(i16 on) {
  if (Verbose()) TracePrintf("PAUSE %s\n", OnOff(on));
  SetRegisterBit(kRegControl, 6, on != 0);
}
i16 stm_getPause() { return RegisterBit(kRegControl, 6) ? 1 : 0; }

void stm_resetScan(i16 on) {
  if (Verbose()) TracePrintf("RESET SCAN %s\n", OnOff(on));
  if (!on) {
    SetRegisterBit(kRegControl, 5, false);
  } else {
    // The extra pulse on bit 7 must finish before bit 5 rises. It depends on the stored
    // acquisition mode, so setAcqMode has to run before the reset; curve modes skip the pulse.
    if (!stm_isCurveAcqMode(static_cast<i32>(AcqMode.load()))) stm_pulseControlBit7();
    SetRegisterBit(kRegControl, 5, true);
  }
  Delay_ms(3);
}
i16 stm_getResetScan() { return RegisterBit(kRegControl, 5) ? 1 : 0; }

void stm_pulseControlBit7() { Pulse(kRegControl, 7); }

void stm_restartScan() {
  if (Verbose()) TracePrintf("RESTART on/off\n");
  Pulse(kRegControl, 3);
}

void stm_finishScan() {
  if (Verbose()) TracePrintf("FIN on/off\n");
  Pulse(kRegScanSps, 6);
  // Together with the pulse the call blocks for at least 110 ms.
  Delay_ms(100);
}

void stm_setPSPS(i16 on) {
  if (Verbose()) TracePrintf("PSPS: %s\n", OnOff(on));
  SetRegisterBit(kRegControl, 4, on != 0);
}

void stm_setControlBit2(i16 on) { SetRegisterBit(kRegControl, 2, on != 0); }
// Inverted bit: a non-zero argument clears it, and the getter inverts it back. SPSSettleTime reads
// the raw bit, so a non-zero argument here selects the 0.0017 s settle time.
void stm_setSPSBit3(i16 on) { SetRegisterBit(kRegScanSps, 3, on == 0); }
i16 stm_getSPSBit3() { return RegisterBit(kRegScanSps, 3) ? 0 : 1; }
void stm_setSPSBit4(i16 on) { SetRegisterBit(kRegScanSps, 4, on != 0); }
i16 stm_getSPSBit4() { return RegisterBit(kRegScanSps, 4) ? 1 : 0; }
void stm_setSPSBit5(i16 on) { SetRegisterBit(kRegScanSps, 5, on != 0); }
i16 stm_getSPSBit5() { return RegisterBit(kRegScanSps, 5) ? 1 : 0; }
void stm_setScanModeBit2(i16 on) { SetRegisterBit(kRegScanMode, 2, on != 0); }
void stm_setMisc1Bit0(i16 on) { SetRegisterBit(kRegMisc1, 0, on != 0); }
i16 stm_getMisc1Bit0() { return RegisterBit(kRegMisc1, 0) ? 1 : 0; }
void stm_setMisc1Bit1(i16 on) { SetRegisterBit(kRegMisc1, 1, on != 0); }
i16 stm_getMisc1Bit1() { return RegisterBit(kRegMisc1, 1) ? 1 : 0; }
void stm_setDspDebugBit7(u8 on) { SetRegisterBit(kRegDspDebug, 7, on != 0); }

void stm_setSPMScanMode(u32 mode) {
  // The stored mode starts as kNormal, so a first request for kNormal sends nothing to the
  // controller.
  if (mode == g_spm_scan_mode) return;
  // The mode registers change under hold; a hold set here is still on when the method returns.
  if (!stm_getHold()) {
    stm_setHold(1);
    Delay_ms(2);
  }
  u8 field57 = 0, bit46 = 0, bit126 = 0;
  switch (mode) {  // not an acquisition mode: the SPM scan mode
    case spmscan::kNormal:
    case spmscan::kVeAfm:
    case spmscan::kLmFfm:
    case spmscan::kSkpm:
    case spmscan::kScfm: break;
    case spmscan::kMfmPP: field57 = 16; break;
    case spmscan::kMfmLL:
      field57 = 8;
      bit46 = 1;
      bit126 = 8;
      break;
    // An unknown mode continues as kNormal with all three fields 0, so the registers and the
    // stored mode stay consistent.
    default: ReportError(kInternalError, "stm_setSPMScanMode %d", mode); mode = spmscan::kNormal;
  }
  // Both mode bits, 8 and 16, are cleared before the new one goes in; otherwise a change from
  // kMfmPP to kMfmLL would leave both set.
  ControllerRegisterShadow.Set(
      kRegZcontIGain,
      static_cast<u8>((ControllerRegisterShadow[kRegZcontIGain] & ~0x18) | field57));
  ControllerRegisterShadow.Set(
      kRegScanMode, static_cast<u8>((ControllerRegisterShadow[kRegScanMode] & ~1) | bit46));
  ControllerRegisterShadow.Set(
      kRegMfmData, static_cast<u8>((ControllerRegisterShadow[kRegMfmData] & ~8) | bit126));
  // Sending starts only when all three shadow bytes are complete, which keeps the register writes
  // close together.
  for (u8 reg : {kRegZcontIGain, kRegScanMode, kRegMfmData})
    stm_setreg(reg, ControllerRegisterShadow[reg]);
  g_spm_scan_mode = mode;
  // The Kelvin-probe mode leaves the KFM parameter copy alone: the record
  // is 24 bytes, and a write at its byte 30 would land beyond it.
  const ControllerLinks& links = GetControllerLinks();
  // The link is optional. It is called last, so a callee that asks for the scan mode already gets
  // the new one.
  if (links.set_lia_signal_control) links.set_lia_signal_control(mode);
}

u32 stm_getSPMScanMode() { return g_spm_scan_mode; }

i16 stm_isLiftScanAcq(i32 acq_mode) {
  // Two-input acquisition alone is not enough: the scan mode must be kMfmLL and the active
  // dialogue must not be 1.
  if (LinkedActiveDialogue() == 1 || g_spm_scan_mode != spmscan::kMfmLL) return 0;
  return acq_mode == acq::kTwoInputs || acq_mode == acq::kTwoInputs512 ? 1 : 0;
}

i16 stm_isScanning() {
  const i32 state = ScanMode.load();
  if (state != kScanScanning && state != kScanPaused && state != kScanNoise && state != kScanRepeat)
    return 0;
  const u32 mode = AcqMode.load();
  // The range test relies on the numeric order of the acquisition constants; a mode numbered
  // outside it never counts as scanning, whatever the scan state. setClock uses this answer to
  // report clock changes during a scan.
  return mode >= acq::kLine1024 && mode <= acq::kMfmLiftLine && mode != acq::kFrequencySweep ? 1
                                                                                             : 0;
}

i16 stm_isLineAcqMode(i32 mode) {
  return mode == acq::kLine1024 || mode == acq::kLine512 || mode == acq::kLine256 ||
                 mode == acq::kLine128
             ? 1
             : 0;
}
i16 stm_isCurveAcqMode(i32 mode) { return acq::IsCurveMode(mode) ? 1 : 0; }
i16 stm_isCurveOrLMCMode(i32 mode) { return stm_isCurveAcqMode(mode) || mode == acq::kLmc ? 1 : 0; }

void stm_setDisplayMode(u32 mode) { g_display_mode = mode; }
u32 stm_getDisplayMode() { return g_display_mode; }

// Only the step is kept, so the getter returns the speed of that step, which can differ from the
// value passed in.
void stm_setContrast(f64 speed) { g_contrast_step = static_cast<u16>(ZStepFromSpeed(speed)); }
f64 stm_getContrast() { return ZStep2Speed(g_contrast_step); }

void stm_setBrightness(f64 value) {
  // Testing the floating-point value first keeps NaN and huge numbers away from the integer
  // conversion. The second test is still needed because an end value such as 2047.5 can round to
  // 2048. A refused value leaves the old brightness in place.
  if (value >= -2048.5 && value <= 2047.5) {
    const i32 v = RoundToInt(value);
    if (v >= -2048 && v <= 2047) {
      g_brightness = v;
      return;
    }
  }
  ReportError(kInternalError, "set brightness %f", value);
}
i32 stm_getBrightness() { return g_brightness; }

void stm_setTiltX(f64 degrees) { g_tilt_x = ClampTilt(degrees); }
f64 stm_getTiltX() { return g_tilt_x; }
void stm_setTiltY(f64 degrees) { g_tilt_y = ClampTilt(degrees); }
f64 stm_getTiltY() { return g_tilt_y; }
