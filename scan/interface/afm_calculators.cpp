#include "scan/interface/afm_calculators.h"

#include <cmath>

#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/engine/scan_process.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/procedures/frequency_sweep.h"

namespace {
constexpr u8 kRegOutSrc = 60;  // output-source selector; bit 7 its flag
}  // namespace

f64 dl_CalcRMS2Amplitude(f64 rms) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  if (!cal.rmsCalValid) return 0.0;
  return std::fabs(cal.rmsSensitivity * rms);
}

f64 dl_CalcV2Force(f64 volts) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  if (!cal.forceCalValid) return 0.0;
  return cal.springConstant * cal.deflectionSensitivity * (volts - cal.zeroDeflectionVoltage);
}

i16 dl_CanCalcRMS2Force() {
  return AutotuneForceRecord.freeAmplitude != 0.0 && AutotuneForceRecord.q != 0.0 ? 1 : 0;
}

f64 dl_CalcRMS2Force(f64 rms) {
  const f64 q = AutotuneForceRecord.q, a0_rms = AutotuneForceRecord.freeAmplitude;
  if (rms == 0.0 || q == 0.0 || a0_rms == 0.0) return 0.0;
  const f64 a0 = dl_CalcRMS2Amplitude(a0_rms);
  const f64 a = dl_CalcRMS2Amplitude(rms);
  // Without an RMS calibration the amplitude is 0: no force rather than a
  // division by zero.
  if (a == 0.0) return 0.0;
  return CurrentSPMCal().springConstant * (a0 * a0 - a * a) / (2.0 * a * q);
}

f64 dl_CalcFreqShift(f64 volts) {
  const wint_SPMCalType& cal = CurrentSPMCal();
  if (!cal.fmdCalValid) return 0.0;
  const i16 range = KOLTParam.GetPLLDynamicRange(-1);
  if (range == 0) return 0.0;
  return (volts - cal.fmdOrigin) / (10.0 / range);
}

f64 dl_GetCurrentSignalValue(i32 source, f64 filter_hz, i32 count) {
  if (count < 1) count = 1;  // a mean needs one reading at least
  const i32 selected = stm_getOutputSource();
  const bool flag = RegisterBit(kRegOutSrc, 7);
  const f64 filter = ADCChannels.GetFilter(source);
  ADCChannels.SetFilter(filter_hz, source);
  stm_setOutputSource(source);
  const u16 channel = static_cast<u16>(CADCChannel::Source2Channel(source));
  u32 gain = 1;
  i32 offset = 0;
  ADCChannels.GetGainOffset(&gain, &offset, source);
  f64 sum = 0.0;
  Delay_ms(500);  // the new filter and selection settle
  i32 taken = 0;
  const u32 failed = FailedADCReads();
  for (; taken < count; ++taken) {
    i32 code = 0;  // a reading refused by a busy A/D counts as 0 V
    ReadADCValue(channel, static_cast<u16>(gain), &code);
    // A read the board failed is reported once and counts in no mean: the
    // board is not asked again for this one.
    if (FailedADCReads() != failed) break;
    sum += ADC2Volts(static_cast<u32>(code), static_cast<i32>(gain), offset);
  }
  stm_setOutputSource(selected);
  stm_setOutSrcBit7(flag ? 1 : 0);
  ADCChannels.SetFilter(filter, source);
  return taken > 0 ? sum / taken : 0.0;
}

void InstallAFMCalculators() {
  AFMSignalLinks links;
  links.v2force = dl_CalcV2Force;
  links.rms2force = dl_CalcRMS2Force;
  links.rms2amplitude = dl_CalcRMS2Amplitude;
  links.freq_shift = dl_CalcFreqShift;
  links.signal_value = dl_GetCurrentSignalValue;
  SetAFMSignalLinks(links);
}
