/*
 * Encodes Kelvin-probe and lock-in settings into register fields, with getters that decode the
 * same fields rather than keep a second copy. The lock-in signal switch works through the
 * installed links instead: it parks the oscillator level in LIAOscillatorLevel while the signal is
 * off and moves it back to the scan mode's block and the current level when it goes on. The links
 * must be installed first, or the switch returns at once. Cantilever calls go to the amplifier
 * unit, and the acquisition bits are set over a saved register value.
 */
#include "scan/hardware/kfm_lockin_switches.h"

#include <cmath>

#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/timers.h"
#include "scan/hardware/amplifier_unit.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_control.h"

namespace {

constexpr u8 kRegScanSps = 52;
constexpr u8 kRegMisc1 = 59;
constexpr u8 kRegLockInMode = 73;
constexpr u8 kRegKfmOffset = 96;
constexpr u8 kRegKfmControl = 97;
constexpr i32 kNoMode = 2147483647;

LockInSignalLinks g_lia;
bool g_lia_settings_sent = false;
u8 g_saved_scan_sps = 0;
bool g_scan_sps_saved = false;

// Code of a gain or filter step 1, 2, 4, 8 (0..3), -1 otherwise.
i32 StepCode(i32 v) {
  switch (v) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

// Lock-in mode fields: mode 1, 2, 3 as the bit patterns 4, 2, 1 of a field.
u8 ModePattern(i32 mode) { return mode >= 1 && mode <= 3 ? static_cast<u8>(4 >> (mode - 1)) : 0; }
// Inverse of ModePattern: mode 3 gives 4 >> 2 = 1, which reads back as 3; a field with no bit or
// several bits set gives kNoMode.
i32 PatternMode(u8 pattern) {
  switch (pattern) {
    case 4: return 1;
    case 2: return 2;
    case 1: return 3;
    default: return kNoMode;
  }
}

}  // namespace

void stm_setKFMOffset(f32 volts) {
  f64 v = volts;
  // With high bias on, the register holds a twentieth of the requested voltage, so 100 V is coded
  // as 5 V; the getter multiplies by 20 again.
  if (stm_getHighBias()) v /= 20.0;
  // Limits to the -10 to 10 V the byte can express; NaN fails both comparisons and becomes 0 V.
  v = v < -10.0 ? -10.0 : v > 10.0 ? 10.0 : std::isnan(v) ? 0.0 : v;
  // Maps -10..10 V onto 0..255: 5 V gives 191.25, stored as 191 and read back as about 4.98 V.
  stm_setreg8_and_store(kRegKfmOffset, static_cast<u32>(std::trunc((v + 10.0) * 255.0 / 20.0)));
}

f64 stm_getKFMOffset() {
  const f64 v = ControllerRegisterShadow[kRegKfmOffset] * 20.0 / 255.0 - 10.0;
  return stm_getHighBias() ? v * 20.0 : v;
}

void stm_setKFMgain(i32 gain) {
  i32 code = StepCode(gain);
  if (code < 0) {
    ReportError(kInternalError, "stm_setKFMgain %d", gain);
    // An unlisted gain is reported and then written as code 0, that is gain 1, so the field does
    // not keep its former value.
    code = 0;
  }
  SetRegisterBits(kRegKfmControl, 0x03, static_cast<u8>(code));
}
i32 stm_getKFMGain() { return 1 << RegisterBits(kRegKfmControl, 0x03); }

void stm_setKFMFilter(i32 filter) {
  i32 code = StepCode(filter);
  if (code < 0) {
    ReportError(kInternalError, "stm_setKFMFilter %d", filter);
    code = 0;
  }
  SetRegisterBits(kRegKfmControl, 0x0C, static_cast<u8>(code << 2));
}
i32 stm_getKFMFilter() { return 1 << (RegisterBits(kRegKfmControl, 0x0C) >> 2); }

void stm_setKFMControlBit4(i16 on) { SetRegisterBit(kRegKfmControl, 4, on != 0); }
i16 stm_getKFMControlBit4() { return RegisterBit(kRegKfmControl, 4) ? 1 : 0; }
void stm_setKFMControlBit5(i16 on) { SetRegisterBit(kRegKfmControl, 5, on != 0); }
i16 stm_getKFMControlBit5() { return RegisterBit(kRegKfmControl, 5) ? 1 : 0; }

void stm_setLockInAmpMode(i32 mode) {
  if (mode == stm_getLockInAmpMode()) return;
  SetRegisterBits(kRegLockInMode, 0x07, ModePattern(mode));
}
i32 stm_getLockInAmpMode() { return PatternMode(RegisterBits(kRegLockInMode, 0x07)); }

void stm_setLockInAmpModeB(i32 mode) {
  if (mode == stm_getLockInAmpModeB()) return;
  SetRegisterBits(kRegLockInMode, 0x38, static_cast<u8>(ModePattern(mode) << 3));
}
i32 stm_getLockInAmpModeB() {
  return PatternMode(static_cast<u8>(RegisterBits(kRegLockInMode, 0x38) >> 3));
}

void SetLockInSignalLinks(const LockInSignalLinks& links) {
  g_lia = links;
  // Makes the next switch call send the stored settings through the new links before it sets a
  // level.
  g_lia_settings_sent = false;
}

void stm_setLIASignalOn(i16 on) {
  if (!g_lia.open || !g_lia.open()) return;
  if (!g_lia_settings_sent) {
    if (g_lia.send_stored_settings) g_lia.send_stored_settings();
    g_lia_settings_sent = true;
  }
  const u32 mode = stm_getSPMScanMode();
  f64 unused_block = 0.0, unused_current = 0.0;
  f64* block = g_lia.mode_block_level ? g_lia.mode_block_level(mode) : nullptr;
  f64* current = g_lia.current_level ? g_lia.current_level() : nullptr;
  // Missing links are replaced by local dummies so that the code below can write through both
  // pointers unconditionally.
  if (!block) block = &unused_block;
  if (!current) current = &unused_current;
  if (on) {
    const f64 level = LIAOscillatorLevel == -1.0 ? 1.0 : LIAOscillatorLevel;
    *block = level;
    *current = level;
    LIAOscillatorLevel = -1.0;
  } else {
    f64* setpoint = g_lia.condition_setpoint ? g_lia.condition_setpoint() : nullptr;
    // Only in SKPM with the feedback not held: the set-point is lowered by the oscillation
    // amplitude and given 10 ms before the oscillator level drops to zero.
    if (mode == spmscan::kSkpm && !stm_getHold() && setpoint) {
      *setpoint -= g_lia.skpm_amplitude ? g_lia.skpm_amplitude() : 0.0;
      stm_setCurrent(*setpoint);
      Delay_ms(10);
    }
    // Must be read before the zeroing below, or the level for the next switch-on would be lost.
    LIAOscillatorLevel = *current;
    *block = 0.0;
    *current = 0.0;
  }
  if (g_lia.set_osc_level) g_lia.set_osc_level(*current);
}

i16 stm_getLIASignalOn() { return LIAOscillatorLevel == -1.0 ? 1 : 0; }

void stm_setCantileverFreq(f64 hz) {
  // Hz goes out divided by 1000, so 75000 becomes 75; when settings are not passed on, the value
  // from GetFrequency is handed back instead.
  KOLTParam.SetFrequency(KoltPassesSettings() ? hz / 1000.0 : KOLTParam.GetFrequency(-1));
}

void stm_setCantileverAmp(f64 volts) {
  KOLTParam.SetAmpV(KoltPassesSettings() ? volts : KOLTParam.GetAmpV(-1, 0), 0);
}

void stm_setCantileverOsc(u16 on) {
  KOLTParam.SetLMC(static_cast<i16>(on));
  KOLTParam.SetOSC(static_cast<i16>(on));
}

// The register is saved once per LMC acquisition: a second "on" keeps the
// first saved value, and an "off" without a saved value leaves the register
// as it is rather than restoring a value never taken.
void stm_setLMCAcqBits(u8 on) {
  if (on) {
    if (!g_scan_sps_saved) g_saved_scan_sps = ControllerRegisterShadow[kRegScanSps];
    g_scan_sps_saved = true;
    ControllerRegisterShadow.Set(kRegScanSps,
                                 static_cast<u8>(ControllerRegisterShadow[kRegScanSps] | 3));
  } else if (g_scan_sps_saved) {
    ControllerRegisterShadow.Set(kRegScanSps, g_saved_scan_sps);
    g_scan_sps_saved = false;
  }
  // Runs on both paths, so the controller is also sent the shadow value when an "off" had nothing
  // to restore.
  stm_setreg(kRegScanSps, ControllerRegisterShadow[kRegScanSps]);
}

void stm_setMisc1Bit7(u8 on) { SetRegisterBit(kRegMisc1, 7, on != 0); }
