/*
 * Forwards questions from lower modules to functions that higher modules install, and answers with
 * a default while a pointer is null.
 */
#include "scan/hardware/engine_links.h"

#include "scan/hardware/daq_board.h"

namespace {
EngineLinks g_links;
}  // namespace

// Replaces the whole set, so an owner adding one answer should start from a copy of
// GetEngineLinks() or the other answers are lost.
void SetEngineLinks(const EngineLinks& links) { g_links = links; }
const EngineLinks& GetEngineLinks() { return g_links; }

f64 LinkedTipVelocity(i32 mode, f64 clock_ms, f64 size_nm) {
  return g_links.tip_velocity ? g_links.tip_velocity(mode, clock_ms, size_nm) : 0.0;
}
f64 LinkedZCode2nm(f64 value) { return g_links.z_code_to_nm ? g_links.z_code_to_nm(value) : value; }
f64 LinkedZVolts2nm(f64 volts) {
  return g_links.z_volts_to_nm ? g_links.z_volts_to_nm(volts) : volts;
}
f64 LinkedZVolts2nmNonLinear(f64 volts) {
  return g_links.z_volts_to_nm_nonlinear ? g_links.z_volts_to_nm_nonlinear(volts) : volts;
}

f32 LinkedADC2Volts(u32 code, i32 gain, i32 offset_mv) {
  if (g_links.adc_to_volts) return g_links.adc_to_volts(code, gain, offset_mv);
  // With shift 4, code 1024 becomes 16384, or 5000 mV; gain 10 and offset 100 mV then give 0.6 V.
  // Gain 0 counts as 1 to avoid dividing by zero.
  const i32 scaled = static_cast<i32>(code << DAQBoard.ad_format.shift);
  const f64 g = gain == 0 ? 1.0 : gain;
  return static_cast<f32>((scaled * 10000.0 / 32768.0 / g + offset_mv) / 1000.0);
}

i32 LinkedSPMType() { return g_links.spm_type ? g_links.spm_type() : 0; }
