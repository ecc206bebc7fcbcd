// What the geometry, sweep and stage setters ask of modules that are built
// on top of them: the scan engine's tip velocity and Z conversions, its A/D
// code conversion, and the device's SPM type. Each owner installs its
// answer; until then the stated default holds.
#pragma once
#include "base/types.h"

struct EngineLinks {
  // TipVelocity (nm/s) of an acquisition mode, clock period (ms) and scan
  // size (nm). Default 0: the offset move then uses its own fallback speed.
  f64 (*tip_velocity)(i32 mode, f64 clock_ms, f64 size_nm) = nullptr;
  // ZCode2nm, ZVolts2nm and ZVolts2nmNonLinear. Default: the value as it is
  // (sweep levels stay in volts).
  f64 (*z_code_to_nm)(f64 value) = nullptr;
  f64 (*z_volts_to_nm)(f64 volts) = nullptr;
  f64 (*z_volts_to_nm_nonlinear)(f64 volts) = nullptr;
  // ADC2Volts (code, gain, offset mV). Default: the code scaled to 16 bits
  // by the board's resolution shift over +-10 V, plus the offset.
  f32 (*adc_to_volts)(u32 code, i32 gain, i32 offset_mv) = nullptr;
  // The device's SPM type (default 0).
  i32 (*spm_type)() = nullptr;
};

// Installs the answers (a default-constructed set restores the defaults).
void SetEngineLinks(const EngineLinks& links);
const EngineLinks& GetEngineLinks();

f64 LinkedTipVelocity(i32 mode, f64 clock_ms, f64 size_nm);
f64 LinkedZCode2nm(f64 value);
f64 LinkedZVolts2nm(f64 volts);
f64 LinkedZVolts2nmNonLinear(f64 volts);
f32 LinkedADC2Volts(u32 code, i32 gain, i32 offset_mv);
i32 LinkedSPMType();
