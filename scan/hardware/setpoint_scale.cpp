/*
 * Converts between set-point currents and DAC codes on a logarithmic scale. The range limits come
 * from converting both end codes at the present gain, and the inverse conversion clamps to them
 * first.
 */
#include "scan/hardware/setpoint_scale.h"

#include <algorithm>
#include <cmath>

#include "scan/hardware/adc_codes.h"
#include "scan/hardware/feedback.h"

f64 DAC2CurrentSetpoint(u16 code, i16 gain) {
  const f64 g = gain == 0 ? 1.0 : gain;
  const f64 mv = OffsetBinary2Signed16(code) * 10000.0 / 32768.0;
  const f64 current = std::pow(10.0, (mv + 4000.0) / 4000.0) / g;
  // The cap takes effect from 8000 mV, where 10^(12000 / 4000) = 1000.
  return std::min(current, 1000.0 / g);
}

f64 DAC2CurrentSetpointG(u32 code) {
  return DAC2CurrentSetpoint(static_cast<u16>(code), static_cast<i16>(getHAgain()));
}

f64 MaxCurrentSetpoint() { return std::max(DAC2CurrentSetpointG(0), DAC2CurrentSetpointG(65535)); }
f64 MinCurrentSetpoint() { return std::min(DAC2CurrentSetpointG(0), DAC2CurrentSetpointG(65535)); }

void CurrentSetpoint2DAC(f64* current, u32* code) {
  if (!current || !code) return;
  f64 c = *current;
  if (!(c >= MinCurrentSetpoint()))
    c = DAC2CurrentSetpointG(1);  // NaN too
  else if (c > MaxCurrentSetpoint())
    c = DAC2CurrentSetpointG(65534);
  // Multiplying by the gain cancels the division in DAC2CurrentSetpoint, so 10 nA at gain 1 gives
  // 0 mV.
  const f64 gained = c * getHAgain();
  *current = gained;
  f64 mv = std::trunc(std::log10(gained) * 4000.0 - 4000.0);
  mv = std::clamp(mv, -10000.0, 10000.0);
  *code = Signed2OffsetBinary16(static_cast<i32>(std::trunc(mv * 32768.0 / 10000.0))) & 0xFFFFu;
}
