/*
 * Tunes the KOLT unit for FM operation, starting from a resonance search in mode 2 and ending with
 * the set-point in mode 4. Both entry points save the unit's state first and leave through
 * EndNCAutotune, on failure as well as on success. The steps hand results on through KOLTParam:
 * the resonance is read from f0, the drive is tuned there, and the phase and detector steps build
 * on that drive. One variant walks the frequency until the detector crosses its threshold; the
 * other stays at the resonance and scans the phase shifter, before and after the PLL is switched
 * on. The loops poll Stopped() so that a run can be ended between points.
 */
#include "scan/procedures/nc_autotune.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/timers.h"
#include "display/info_panel.h"
#include "display/spectrum_plot.h"
#include "platform/clock.h"
#include "platform/kolt_unit.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/procedures/ac_autotune.h"
#include "scan/procedures/autotune_dialogs.h"
#include "scan/procedures/autotune_thread.h"
#include "scan/procedures/frequency_sweep.h"
#include "vorlan/image_record.h"

namespace {

// While this flag is set, the loops below use computed values in place of detector readings, so a
// run can go through without a real signal.
bool IntClk() { return IntClkFlag.load() != 0; }
bool Verbose() { return VerboseFlag.load() != 0; }
bool Stopped() { return AutotuneInterrupted(); }

void Sleep(u32 ms) { vorlan::platform::GetClock().SleepMs(ms); }

// Corrects by one turn at most, so the input must lie within -360..720. The second scan of
// NCAutotuneKOLT2 covers phase - 90 to phase + 90, which stays inside that: -90 becomes 270 and
// 450 becomes 90. Exactly 360 is kept, not folded to 0.
f64 WrapPhase(f64 phase) {
  if (phase < 0.0) phase += 360.0;
  if (phase > 360.0) phase -= 360.0;
  return phase;
}

// Both variants' start: the unit's sets stored, the controller's state
// saved.
void StartNCAutotune() {
  KOLTParam.StoreCurrentParam();
  KOLTParam.StoreCurrentParamAC();
  OnHostThread([] { AutotuneForceRecord.q = 0.0; });
  SaveAutotuneState();
}

// Set-point, FM-detector origin and lift amplitude of a finished tuning.
void FinishNCAutotune(f64 v) {
  const f64 range = KOLTParam.GetPLLDynamicRange(-1);
  // The detector spans 10 V over the PLL's dynamic range, so the approach shift, in the range's
  // unit, is scaled to volts before it is added. With a range of 1000, a shift of 50 and v = 1.2,
  // the reference is 1.2 + 50 * 0.01 = 1.7 V.
  const f64 reference = v + AutotuneSetting.approachShift * (10.0 / range);
  const f64 lift = KOLTParam.GetAmpV(-1, 0);
  f64 set = 0.0;
  // The lambda writes the local variable set, which is read just below, so this relies on
  // OnHostThread returning only after the lambda has run.
  OnHostThread([&] {
    stm_setCurrent(reference);
    CurrentSPMCal().fmdOrigin = v;
    stm_setLiftAmp(lift);
    set = stm_getCurrent();
  });
  if (Verbose()) {
    AutotuneTrace("Set Reference Voltage = %.3f\n", set);
    AutotuneTrace("NC Auto Tune: Finished: Freq=%.3f  ReferenceV=%.3f PhaseShift = %.3f(%d)\n",
                  KOLTParam.GetFrequency(-1), set, KOLTParam.GetPhaseShift(-1),
                  KOLTParam.GetPhasePolRev(-1));
  }
}

// Common exit of both variants. It undoes the StoreCurrentParamAC of StartNCAutotune, so a return
// that bypasses it would leave the AC set unrestored.
i16 EndNCAutotune(i16 result) {
  KOLTParam.RestoreCurrentParamAC();
  ShowAutotuneResult(result, 1);
  RestoreAfterAutotune(result);
  return result;
}

}  // namespace

// Scales the drive once from a first reading, then steps it until the amplitude signal crosses
// -target; the signal has the opposite sign to the target, so v + target is the remaining error.
// Returns 0 only for a crossing without a stop. The last drive is written to drive_out even when
// the search ends without one, so callers must test the result first.
i16 RMSSigAutotuneNC(i16 fm_mode, f64 target, f64 f, f64* drive_out) {
  i32 count = 0;
  f64 drive = KOLTParam.GetAmpV(-1, 0);
  f64 max = KOLTParam.GetMaxAmpV();
  KOLTParam.SetMode(fm_mode ? 4 : 2);
  KOLTParam.SetFrequency(f);
  KoltDebugUpdate();
  SweepChannels[0] = {src::kAmplitude, 1};
  f64 v = IntClk() ? target - 0.5 : ReadSweepSource(src::kAmplitude);
  if (!ScaledDrive(drive, target, v, &drive)) return 1;
  KOLTParam.SetAmpV(drive, 0);
  KoltDebugUpdate();
  // The limit is read again after the scaled drive has been set, and the steps and the clamp below
  // use this newer value.
  max = KOLTParam.GetMaxAmpV();
  Delay_ms(500);
  v = IntClk() ? target - 0.1 : ReadSweepSource(src::kAmplitude);
  // The direction is fixed once, from the side the signal starts on. With a target of -5, a
  // reading of 4 gives an upward search that ends above 5, and a reading of 6 a downward one that
  // ends below 5.
  const bool upward = !(v > -target);
  // Coarse steps are a thousandth of the maximum and fine ones a ten-thousandth: 0.01 V and 0.001
  // V for a maximum of 10 V. Fine steps are used within 0.5 V of the target or when the drive is
  // smaller than one coarse step. Once fine, the step is not made coarse again.
  f64 step = std::fabs(v + target) >= 0.5 ? max * 0.001 : max * 0.0001;
  if (max * 0.001 > drive) step = max * 0.0001;
  SetAutotuneStatus("Now tuning the output...");
  bool done = false;
  while (!done && 0.0001 < drive && drive < 10.0 && !Stopped()) {
    if (!upward && drive - step < max * 0.001) step = max * 0.0001;
    drive += upward ? step : -step;
    drive = std::clamp(drive, 0.001, std::min(10.0, max));
    KOLTParam.SetAmpV(drive, 0);
    KoltDebugUpdate();
    // The first step gets a longer settling time than those that follow.
    Delay_ms(count == 0 ? 500 : 20);
    ++count;
    v = IntClk() ? count * 0.1 : ReadSweepSource(src::kAmplitude);
    SetAutotuneProgress(ProgressPercent(std::fabs(v + target) * 100.0 / std::fabs(target)));
    // The crossing is tested before the limit check below, so a target reached exactly at the
    // drive limit still counts as success.
    if ((upward && v > -target) || (!upward && v < -target)) done = true;
    if (std::fabs(v + target) < 0.5) step = max * 0.0001;
    // A drive held at its limit cannot reach the target.
    if (!done && (drive <= 0.001 || drive >= std::min(10.0, max))) break;
  }
  SetAutotuneProgress(0);
  if (Verbose())
    AutotuneTrace("RMSSigAutotuneNC: RMS value setting done: AmpV = %.3f. v=%.3f\n", drive, v);
  if (drive_out) *drive_out = drive;
  return done && !Stopped() ? 0 : 1;
}

// Applies what PhaseSweep found: the phase from KOLTParam and the polarity from the caller's
// variable. The last wait lets the signal settle before the next step reads it. On failure the
// phase and polarity are not set here.
i16 NCPhaseSweep(i16 show, i16* polarity) {
  if (PhaseSweep(show, polarity) != 0) return 1;
  Sleep(100);
  KOLTParam.SetPhaseShift(KOLTParam.maxPhaseResponsePhase);
  KOLTParam.SetPhasePolRev(*polarity);
  KoltDebugUpdate();
  Sleep(500);
  return 0;
}

// Steps the frequency until the detector's output crosses the threshold, then averages that output
// as the origin. It expects mode 4 with drive and phase already tuned. The output is written on
// failure too, so it counts only when the result is 0.
i16 NCCentreFrequency(f64* out) {
  i16 result = 1;
  const f64 threshold = std::fabs(AutotuneSetting.fmThreshold);
  const f64 range = KOLTParam.GetPLLDynamicRange(-1) / 1000.0;
  const f64 drive = KOLTParam.GetAmpV(-1, 0);
  const f64 f0 = KOLTParam.GetFrequency(-1);
  // With a dynamic range of 600, range is 0.6 kHz and a step 0.001 kHz. The walk starts 0.18 kHz
  // below the present frequency.
  const f64 step = range / 600.0;
  SetAutotuneStatus("Now tuning the center locked frequency...");
  f64 kept_filter = 0.0;
  OnHostThread([&] {
    kept_filter = ADCChannels.GetFilter(src::kFrequency);
    // The filter is changed for this search only. There is no return before it is put back at the
    // end, and an added early return would have to restore it too.
    ADCChannels.SetFilter(100.0, src::kFrequency);
  });
  SweepChannels[0] = {src::kFrequency, 1};
  f64 f = KOLTParam.GetFrequency(-1) - range / 2.0 * 0.6;
  KOLTParam.SetFrequency(f);
  KoltDebugUpdate();
  Delay_ms(500);
  KOLTParam.SetAmpV(drive, 0);
  KoltDebugUpdate();
  Delay_ms(500);
  f64 v = IntClk() ? 5.0 : ReadSweepSource(src::kFrequency);
  // An output at or above the threshold raises the frequency and one below lowers it, which
  // presumes an output that falls as the frequency rises.
  const bool upward = !(threshold > v);
  i32 count = 0;
  f64 travelled = 0.0;
  do {
    f += upward ? step : -step;
    // Distance is measured from f0, not from the start of the walk. Starting 0.3 of the range
    // below, an upward walk can cover 1.3 ranges and a downward one 0.7 before it gives up.
    travelled = std::fabs(f - f0);
    KOLTParam.SetFrequency(f);
    KoltDebugUpdate();
    Delay_ms(count == 0 ? 500 : 200);
    ++count;
    v = IntClk() ? count * 0.1 + 7.0 : ReadSweepSource(src::kFrequency);
    SetAutotuneProgress(ProgressPercent(std::fabs(threshold - v) * 100.0 / 8.0));
    if ((upward && threshold > v) || (!upward && v > threshold)) result = 0;
  } while (result != 0 && travelled < range && !Stopped());
  SetAutotuneProgress(0);
  Sleep(2000);
  // The detector's mean output in the volts the host reads it in: the
  // origin that dl_CalcFreqShift measures from.
  v = IntClk() ? AutotuneSetting.fmThreshold : AutotuneSignalMean(src::kFrequency, 100.0, 100);
  if (AutotuneReadFailed()) result = 1;  // no origin from a failed reading
  if (Verbose())
    AutotuneTrace("NC Auto Tune Output: RMS value setting done: Freq=%.3f  v=%.3f\n",
                  KOLTParam.GetFrequency(-1), v);
  OnHostThread([kept_filter] { ADCChannels.SetFilter(kept_filter, src::kFrequency); });
  *out = v;
  return result;
}

i16 NCAutotune() {
  StartNCAutotune();
  i16 result = 1;
  const i16 show = KoltDbgFlag.load();
  // The copy keeps these values fixed for the run, but NCCentreFrequency and FinishNCAutotune read
  // AutotuneSetting itself.
  const AutotuneSettingParam s = AutotuneSetting;
  KOLTParam.SetMode(2);
  KoltDebugUpdate();
  f64 drive = 0.0, v = 0.0;
  if (FindFrequencyPeak(s.lowerFrequency / 1000.0, s.upperFrequency / 1000.0, s.ncDriveAmplitude) !=
      0)
    return EndNCAutotune(result);
  SetAutotuneFilters(10.0, 600.0);
  if (RMSSigAutotuneNC(0, s.ncTargetRms, KOLTParam.f0, &drive) != 0) return EndNCAutotune(result);
  (void)FrequencySweep(0, KOLTParam.f0 - PeakSearchSpan, KOLTParam.f0 + PeakSearchSpan, 10000, 2, 0,
                       drive);
  // The sweep above has its result discarded, so its failure does not end the tuning. The
  // resonance is set again before the change to mode 4.
  KOLTParam.SetFrequency(KOLTParam.f0);
  KOLTParam.SetMode(4);
  KoltDebugUpdate();
  SetAutotuneFilters(10.0, 600.0);
  // Half the dynamic range below the resonance, converted to kHz: for f0 = 300 and a range of 600
  // this is 299.7.
  const f64 f = KOLTParam.f0 - KOLTParam.GetPLLDynamicRange(-1) / 1000.0 / 2.0;
  KOLTParam.SetFrequency(f);
  KOLTParam.SetAmpV(drive, 0);
  KoltDebugUpdate();
  i16 polarity = 0;
  if (NCPhaseSweep(show, &polarity) != 0) return EndNCAutotune(result);
  if (RMSSigAutotuneNC(1, s.ncTargetRms, f, nullptr) != 0) return EndNCAutotune(result);
  // The phase is swept again because the drive has changed since the first sweep; the centre
  // search then runs with both settled.
  if (NCPhaseSweep(show, &polarity) != 0 || NCCentreFrequency(&v) != 0)
    return EndNCAutotune(result);
  result = 0;
  FinishNCAutotune(v);
  return EndNCAutotune(result);
}

// Records the source over the phase range and picks one point: 0 the maximum, 1 the minimum, 2 or
// 3 the point nearest the threshold, searched from the maximum or the minimum. A stopped scan or a
// failed reading returns 1 and leaves *phase unchanged.
i16 PhaseScanKOLT2(f64 from, f64 to, i32 source, f64* phase, i16 pick, f64 threshold, i16 show) {
  bool stored = false;
  // Only a set stored here is restored here. When a caller has already stored its own, the scan
  // leaves it alone.
  if (KOLTParam.IsStoreCurrentParam() == 0) {
    KOLTParam.StoreCurrentParam();
    stored = true;
  }
  constexpr i32 n = 2 * kSweepPoints;
  SweepChannels[0] = {source, 1};
  SweepItem sw;
  if (!PrepareSweepItem(&sw, n, 1, acq::kPhaseShift)) {
    if (stored) ReturnToStoredParam();
    return 1;
  }
  f32* x = sw.x;
  f32* y = sw.y;
  SetAutotuneStatus("Now scanning the phase shifter...");
  i32 imin = 0, imax = 0;
  f32 vmin = 10.0f, vmax = 0.0f;
  i32 i = 0;
  for (; i < n && !Stopped(); ++i) {
    SetAutotuneProgress(100 - i * 100 / n);
    KOLTParam.SetPhaseShift(WrapPhase((to - from) / n * i + from));
    Delay_ms(i == 0 ? 500 : 5);
    u32 gain = 1;
    i32 offset = 0;
    const u32 raw = ReadSweepRaw(source, &gain, &offset);
    x[i] = static_cast<f32>(KOLTParam.GetPhaseShift(1));
    y[i] = IntClk() ? static_cast<f32>((std::cos(i * 360.0 / 2048.0 * 0.0174) + 1.0) * 5.0 +
                                       (std::rand() & 0x7FFF) / 100000.0)
                    : -ADC2Volts(raw, static_cast<i32>(gain), offset);
    if (y[i] < vmin) {
      vmin = y[i];
      imin = i;
    }
    if (y[i] > vmax) {
      vmax = y[i];
      imax = i;
    }
  }
  i16 result = 1;
  if (i == n && !AutotuneReadFailed()) {
    if (show)
      OnHostThread([item = sw.item] {
        ShowSpectrum(item);
        ClearInfoLines();
      });
    i32 chosen = pick == 1 ? imin : imax;
    if (pick == 2 || pick == 3) {
      const i32 start = pick == 2 ? imax : imin;
      // The search runs forward from the chosen extreme for as many points as separate the two,
      // wrapping at n. With imin = 200 and imax = 1200, pick 3 examines points 200 to 1200. The
      // strict comparison keeps the first of equally near points.
      const i32 walk = std::abs(imax - imin);
      const f64 target = std::fabs(threshold);
      chosen = start;
      f64 best = std::fabs(y[start] - target);
      for (i32 k = 1; k <= walk; ++k) {
        const i32 j = (start + k) % n;
        if (std::fabs(y[j] - target) < best) {
          best = std::fabs(y[j] - target);
          chosen = j;
        }
      }
    }
    *phase = WrapPhase((to - from) / n * chosen + from);
    result = 0;
  }
  SetAutotuneProgress(0);
  ForgetSweepItem(sw.item);
  if (stored) ReturnToStoredParam();
  return result;
}

i16 NCAutotuneKOLT2() {
  StartNCAutotune();
  i16 result = 1;
  const i16 show = KoltDbgFlag.load();
  const AutotuneSettingParam s = AutotuneSetting;
  KOLTParam.SetMode(4);
  KOLTParam.SetPLLRef(0);
  KOLTParam.SetPLLAGC(0);
  // The PLL stays off until the first phase scan has found a phase to lock at.
  KOLTParam.SetPLL(0);
  KOLTParam.SetPDGain(1.6f);
  KOLTParam.SetPLLLLFilter(4);
  KOLTParam.SetPLLLLF(static_cast<i16>(s.usePhaseFilter));
  KOLTParam.SetPLLPGain(static_cast<i16>(s.pllRange));
  KOLTParam.SetRMSDCGain(static_cast<i16>(s.rmsDcGain));
  KOLTParam.SetABGain(static_cast<i16>(s.abGain));
  KOLTParam.SetAFMSigRev(0);
  KOLTParam.SetMode(2);
  KOLTParam.SetRMSDCGain(KOLTParam.GetRMSDCGain(1));
  KOLTParam.SetABGain(KOLTParam.GetABGain(1));
  KoltDebugUpdate();
  f64 drive = 0.0, phase = 0.0;
  if (FindFrequencyPeak(s.lowerFrequency / 1000.0, s.upperFrequency / 1000.0, s.ncDriveAmplitude) !=
          0 ||
      RMSSigAutotuneNC(0, s.ncTargetRms, KOLTParam.f0, &drive) != 0)
    return EndNCAutotune(result);
  (void)FrequencySweep(0, KOLTParam.f0 - PeakSearchSpan, KOLTParam.f0 + PeakSearchSpan, 10000, 2, 0,
                       drive);
  const f64 f0 = KOLTParam.f0;
  KOLTParam.SetFrequency(f0);
  KOLTParam.SetMode(4);
  KOLTParam.SetAmpV(drive, 0);
  KOLTParam.SetFrequency(f0);
  KoltDebugUpdate();
  SetAutotuneBandPass(f0);
  // With the PLL still off, this looks for the phase whose detector output is nearest the
  // threshold, starting from the minimum.
  if (PhaseScanKOLT2(0.0, 360.0, src::kFrequency, &phase, 3, s.fmThreshold, show) != 0)
    return EndNCAutotune(result);
  KOLTParam.SetPhaseShift(phase);
  Delay_ms(1000);
  KOLTParam.SetPLL(1);
  KoltDebugUpdate();
  const bool filter = s.usePhaseFilter != 0;
  switch (s.pllRange) {  // the PLL range code, not a mode
    case 4: KOLTParam.SetPDGain(filter ? 6.3f : 1.6f); break;
    case 21:
    case 42: KOLTParam.SetPDGain(filter ? 10.8f : 3.2f); break;
    case 84: KOLTParam.SetPDGain(filter ? 10.8f : 6.3f); break;
    default: break;
  }
  KoltDebugUpdate();
  // With the PLL on, the phase is refined to the largest amplitude within 90 degrees of the first
  // result. The limits are passed by value, so writing the result into the same variable does not
  // disturb them.
  if (PhaseScanKOLT2(phase - 90.0, phase + 90.0, src::kAmplitude, &phase, 0, 0.0, show) != 0)
    return EndNCAutotune(result);
  KOLTParam.SetPhaseShift(phase);
  KoltDebugUpdate();
  Delay_ms(1000);
  result = 0;
  if (s.useAmplitudeControl != 0) {
    // The reference is set before the amplitude control is switched on, so the control does not
    // start with an old one.
    KOLTParam.SetPLLAGCRef(std::fabs(s.ncTargetRms));
    KOLTParam.SetPLLAGC(1);
  }
  if (s.fmPolarity != 0) KOLTParam.SetAFMSigRev(1);
  KoltDebugUpdate();
  const f64 v = IntClk() ? s.fmThreshold : AutotuneSignalMean(src::kFrequency, 50000.0, 100);
  if (AutotuneReadFailed()) return EndNCAutotune(1);  // no origin from a failed reading
  FinishNCAutotune(v);
  return EndNCAutotune(result);
}
