// Kelvin-probe (KFM, SKPM) offset and control (registers 96, 97), the
// lock-in mode fields (register 73), the lock-in signal switch with its
// oscillator level, the cantilever drive of the LM-cantilever mode through
// the amplifier unit, and the LMC acquisition bits (register 52 bits 0-1,
// register 59 bit 7).
#pragma once
#include "base/types.h"

void stm_setKFMOffset(f32 volts);
f64 stm_getKFMOffset();
void stm_setKFMgain(i32 gain);  // 1, 2, 4, 8
i32 stm_getKFMGain();
void stm_setKFMFilter(i32 filter);  // 1, 2, 4, 8
i32 stm_getKFMFilter();
void stm_setKFMControlBit4(i16 on);
i16 stm_getKFMControlBit4();
void stm_setKFMControlBit5(i16 on);
i16 stm_getKFMControlBit5();

// Lock-in modes 1..3 in register 73 bits 0-2 (A) and 3-5 (B); the getters
// give 2147483647 for a pattern outside the table.
void stm_setLockInAmpMode(i32 mode);
i32 stm_getLockInAmpMode();
void stm_setLockInAmpModeB(i32 mode);
i32 stm_getLockInAmpModeB();

// What the lock-in signal switch needs of the lock-in link and the scan
// engine; the lock-in module installs it. Without it the lock-in counts as
// not enabled and the switch changes nothing.
struct LockInSignalLinks {
  // Lock-in enabled in the device options and OpenLockInAmp succeeded.
  bool (*open)() = nullptr;
  // Every stored lock-in setting sent to the amplifier.
  void (*send_stored_settings)() = nullptr;
  // The oscillator level in the parameter block of an SPM scan mode
  // (LockInAmpParamIndex), and the lock-in's current oscillator level.
  f64* (*mode_block_level)(u32 spm_scan_mode) = nullptr;
  f64* (*current_level)() = nullptr;
  // The set-point of the live controller-state record and the SKPM
  // oscillation amplitude.
  f64* (*condition_setpoint)() = nullptr;
  f64 (*skpm_amplitude)() = nullptr;
  // lia_setOscLevel on lock-in 0.
  void (*set_osc_level)(f64 level) = nullptr;
};
void SetLockInSignalLinks(const LockInSignalLinks& links);

// The stored oscillator level; -1 while the signal is on.
extern f64& LIAOscillatorLevel;
void stm_setLIASignalOn(i16 on);
i16 stm_getLIASignalOn();

void stm_setCantileverFreq(f64 hz);
void stm_setCantileverAmp(f64 volts);
void stm_setCantileverOsc(u16 on);
void stm_setLMCAcqBits(u8 on);
void stm_setMisc1Bit7(u8 on);
