/*
 * Tunes the KOLT unit for AC mode as a chain: find the resonance, raise the drive until the
 * amplitude suffices, turn the phase shifter to its target, detune the frequency, and derive the
 * feedback reference from the amplitude that remains. ACAutotune runs the chain, ends it at the
 * first step that returns non-zero, and hands the amplitude from the drive step to the detuning
 * step. The steps share the unit's state in KOLTParam and select what they read through
 * SweepChannels[0]. SaveAutotuneState has to run before RestoreAfterAutotune, which puts back what
 * it saved.
 */
#include "scan/procedures/ac_autotune.h"

#include <algorithm>
#include <cmath>

#include "base/data_sources.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_process.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/procedures/autotune_dialogs.h"
#include "scan/procedures/autotune_thread.h"
#include "scan/procedures/frequency_sweep.h"

namespace {

// A reading below this (V) is no amplitude to scale the drive by: three
// steps of the converter at gain 1.
constexpr f64 kNoAmplitudeVolts = 1e-3;

// One saved state for the whole program: a second SaveAutotuneState before the restore overwrites
// the first, so autotunes must not overlap.
i16 g_saved_afm_mode = 0;
i16 g_saved_hold = 0;

// When set, the loops below use computed values instead of readings; the phase search, for
// example, takes its round number as the phase and succeeds at round 90.
bool IntClk() { return IntClkFlag.load() != 0; }
bool Verbose() { return VerboseFlag.load() != 0; }
bool Stopped() { return AutotuneInterrupted(); }

void SetDrive(f64 volts) {
  KOLTParam.SetAmpV(volts, 0);
  KoltDebugUpdate();
}

}  // namespace

// After a failed read this returns 0.0, which ScaledDrive rejects as too small, so the drive step
// fails instead of scaling by a stale value.
f64 AutotuneSignalMean(i32 source, f64 filter_hz, i32 count) {
  f64 v = 0.0;
  if (AutotuneReadFailed()) return v;  // the procedure ends; no more reads
  OnHostThread([&] { v = CurrentSignalValue(source, filter_hz, count); });
  return v;
}

// Assumes amplitude proportional to drive: 0.5 V giving a reading of 4 with a target of 2 yields
// 0.25 V. The negated comparison also rejects a NaN reading, and *scaled is left untouched on
// false.
bool ScaledDrive(f64 drive, f64 target, f64 reading, f64* scaled) {
  if (!(std::fabs(reading) >= kNoAmplitudeVolts)) return false;
  const f64 v = drive * std::fabs(target / reading);
  *scaled = std::clamp(v, 0.0, static_cast<f64>(KOLTParam.GetMaxAmpV()));
  return true;
}

void SaveAutotuneState() {
  OnHostThread([] {
    g_saved_afm_mode = stm_getAFMMode();
    g_saved_hold = stm_getHold();
  });
}

void RestoreAfterAutotune(i16 failed) {
  OnHostThread([] {
    stm_setAFMMode(g_saved_afm_mode);
    stm_setHold(g_saved_hold);
  });
  RestoreSweepADCSettings();
  if (failed == 0) {
    KOLTParam.ClearStoreCurrentParam();
    KOLTParam.SetDDS(false);
  } else {
    ReturnToStoredParam();  // dropped as after a success
  }
  KoltDebugUpdate();
}

// Jumps to the drive that one averaged reading predicts, then climbs in steps of a thousandth of
// the maximum until the target, a levelling amplitude or a 10 V drive is reached. *amplitude
// receives the last reading, and is written only if the procedure was not stopped.
i16 ACOutputTuning(f64 f, f64* amplitude) {
  if (amplitude == nullptr || Stopped()) return 1;
  const f64 target = std::fabs(AutotuneSetting.acOutputTarget);
  SetAutotuneStatus("Now tuning the output...");
  SweepChannels[0] = {src::kAmplitude, 1};
  KOLTParam.SetFrequency(f);
  KoltDebugUpdate();
  f64 v = IntClk() ? 4.0 : AutotuneSignalMean(src::kAmplitude, 50000.0, 100);
  f64 drive = 0.0;
  if (!ScaledDrive(KOLTParam.GetAmpV(-1, 0), target, v, &drive)) return 1;
  SetDrive(drive);
  // Read back so that the steps build on the drive the unit reports, not on the one requested.
  drive = KOLTParam.GetAmpV(-1, 0);
  Delay_ms(500);
  const f64 max = KOLTParam.GetMaxAmpV();
  const f64 step = max * 0.001;
  f64 a = 0.0, b = 0.0;
  bool done = false;
  for (i32 k = 0; !done && !Stopped(); ++k) {
    if (k > 0) {
      SetDrive(std::min(drive + step, max));
      drive = KOLTParam.GetAmpV(-1, 0);
      Delay_ms(100);
    }
    v = IntClk() ? k * 0.1 + 4.0 : ReadSweepSource(src::kAmplitude);
    // The levelling test needs two earlier readings, a and then b. Readings of 1.0, 1.5 and 1.58
    // give 0.08 / 0.5 = 0.16, at most 0.2, so more drive gains little and the climb ends below the
    // target.
    if (k >= 2) {
      if (drive >= 10.0)
        done = true;
      else
        done =
            std::fabs(v) >= target || (std::fabs(v) >= 1.0 && std::fabs((v - b) / (b - a)) <= 0.2);
    }
    a = b;
    b = v;
    SetAutotuneProgress(ProgressPercent(std::fabs(target - v) * 100.0 / target));
  }
  if (Stopped()) return 1;
  *amplitude = v;
  if (Verbose())
    AutotuneTrace("AC Auto Tune Gain: 1st scan done: ampV = %.3f[V].   RMS = %.3f[V]\n", drive, v);
  return done ? 0 : 1;
}

// Round 0 reads the phase once, jumps to an estimated shift and works out which way to walk; later
// rounds walk in steps of 0.1 degrees. The limit of 3600 rounds bounds the walk to about 360
// degrees of travel.
i16 ACPhaseSearch(f64* phase) {
  SweepChannels[0] = {src::kPhase, 1};
  SetAutotuneStatus("Now scanning the phase shifter...");
  f64 ph = *phase;
  bool found = false, upward = true;
  i32 rounds = 0;
  do {
    KOLTParam.SetPhaseShift(ph);
    KoltDebugUpdate();
    if (rounds == 0) {
      Delay_ms(500);
      const f64 p = ReadSweepSource(src::kPhase);
      if (89.5 <= p && p <= 90.5) {
        found = true;
      } else {
        // The shift is taken to add directly to the reading: a phase of 30 asks for a shift of 60.
        // Reversed polarity turns the sign round.
        f64 guess = 90.0 - p;
        if (KOLTParam.GetPhasePolRev(-1) != 0) guess = -guess;
        guess = std::clamp(guess, -135.0, 135.0);
        KOLTParam.SetPhaseShift(guess);
        Delay_ms(20);
        const f64 p1 = ReadSweepSource(src::kPhase);
        KOLTParam.SetPhaseShift(guess - 10.0);
        Delay_ms(20);
        const f64 p2 = ReadSweepSource(src::kPhase);
        // Compares the readings at the guess and 10 degrees below it. With 80 at the guess and 70
        // below, a larger shift moves towards 90, so the walk goes up; above 90 it goes up when
        // the lower shift reads higher.
        upward = (p1 < 90.0 && 90.0 - p2 > 90.0 - p1) || (p1 > 90.0 && 90.0 - p1 > 90.0 - p2);
        ph = guess;
        Delay_ms(500);
      }
    } else {
      Delay_ms(20);
      const f64 p = IntClk() ? rounds : ReadSweepSource(src::kPhase);
      SetAutotuneProgress(ProgressPercent(std::fabs(90.0 - p)));
      if (89.5 <= p && p <= 90.5) {
        found = true;
      } else if (std::fabs(ph) > 135.0) {
        // Past 135 degrees the polarity is switched and the walk turns back, so the same range is
        // searched again with the other polarity.
        KOLTParam.SetPhasePolRev(KOLTParam.GetPhasePolRev(-1) != 0 ? 0 : 1);
        KoltDebugUpdate();
        upward = !upward;
      }
      ph += upward ? 0.1 : -0.1;
    }
    ++rounds;
  } while (!found && !Stopped() && rounds < 3600);
  *phase = ph;
  if (Verbose()) AutotuneTrace("AC Auto Tune Phase: PhaseShift=%.3f\n", ph);
  SetAutotuneProgress(0);
  return found ? 1 : 0;
}

// Searches with normal polarity first and checks the result with a sweep around the resonance.
// Only if that sweep objects is the search repeated, once, with reversed polarity; the second
// sweep's result does not affect the outcome.
i16 ACPhaseTuning(f64 f) {
  if (Stopped()) return 1;
  KOLTParam.SetFrequency(f);
  KOLTParam.SetPhasePolRev(0);
  KoltDebugUpdate();
  f64 phase = KOLTParam.GetPhaseShift(-1);
  i16 found = ACPhaseSearch(&phase);
  if (found == 0) return 1;
  KOLTParam.SetPhaseShift(phase);
  KoltDebugUpdate();
  Delay_ms(500);
  const f64 span = PeakSearchSpan;
  if (FrequencySweep(1, f - span, f + span, 5000, 2, 1, KOLTParam.GetAmpV(-1, 0)) != 0) {
    // The phase falls across the resonance: the other polarity.
    KOLTParam.SetPhasePolRev(1);
    // The second search starts from the resonance and a zero shift, not from where the sweep and
    // the first search left the unit.
    KOLTParam.SetFrequency(KOLTParam.f0);
    KOLTParam.SetPhaseShift(0.0);
    KoltDebugUpdate();
    phase = KOLTParam.GetPhaseShift(-1);
    found = ACPhaseSearch(&phase);
    if (found != 0) {
      KOLTParam.SetPhaseShift(phase);
      KoltDebugUpdate();
      Delay_ms(500);
      (void)FrequencySweep(1, f - span, f + span, 5000, 2, 0, KOLTParam.GetAmpV(-1, 0));
    }
  }
  return found != 0 && !Stopped() ? 0 : 1;
}

// Walks the shifter in half-degree steps over a full circle until the negated phase voltage lies
// within 4.98 to 5.02 V, then checks the slope with a sweep. A wrong slope allows one more pass
// from the opposite phase.
i16 ACPhaseTuningKOLT2(f64 f) {
  if (Stopped()) return 1;
  SweepChannels[0] = {src::kPhase, 1};
  KOLTParam.SetFrequency(f);
  KoltDebugUpdate();
  SetAutotuneStatus("Now scanning the phase shifter...");
  auto volts = [] {
    u32 gain = 1;
    i32 offset = 0;
    const u32 raw = ReadSweepRaw(src::kPhase, &gain, &offset);
    return -static_cast<f64>(ADC2Volts(raw, static_cast<i32>(gain), offset));
  };
  u32 gain = 1;
  i32 offset = 0;
  const u32 raw = ReadSweepRaw(src::kPhase, &gain, &offset);
  const f64 p = ADC2real(raw, src::kPhase, static_cast<i32>(gain), offset, 1);
  // The first estimate: a reading of 130 gives -30, which becomes 330 and is walked downwards,
  // while a reading of 40 gives 60 and is walked upwards.
  f64 phase = 100.0 - p;
  bool upward = true;
  if (phase < 0.0) {
    phase += 360.0;
    upward = false;
  }
  f64 v = IntClk() ? 10.0 : -static_cast<f64>(ADC2Volts(raw, static_cast<i32>(gain), offset));
  auto on_target = [&v] { return 4.98 <= v && v <= 5.02; };
  bool found = on_target();
  for (int pass = 0; pass < 2; ++pass) {
    while (!found && !Stopped()) {
      KOLTParam.SetPhaseShift(phase);
      KoltDebugUpdate();
      Delay_ms(20);
      v = IntClk() ? v - 0.5 : volts();
      SetAutotuneProgress(ProgressPercent(100.0 - (v > 5.0 ? 5.0 / v * 100.0 : v / 5.0 * 100.0)));
      if (upward) {
        phase += 0.5;
        if (phase >= 360.0) phase = 0.0;
      } else {
        phase -= 0.5;
        if (phase <= 0.0) phase = 360.0;
      }
      found = on_target();
    }
    SetAutotuneProgress(0);
    Delay_ms(500);
    if (!found || Stopped()) return 1;
    const f64 span = PeakSearchSpan;
    if (FrequencySweep(1, f - span, f + span, 5000, 2, 1, KOLTParam.GetAmpV(-1, 0)) == 0) break;
    // The phase falls across the resonance: half a turn on.
    if (upward) {
      // The direction changes when the half turn wraps: 200 becomes 380, then 20, and the walk
      // continues downwards.
      phase += 180.0;
      if (phase >= 360.0) {
        phase -= 360.0;
        upward = false;
      }
    } else {
      phase -= 180.0;
      if (phase <= 0.0) {
        phase += 360.0;
        upward = true;
      }
    }
    // Forces a fresh search in the second pass; after that pass it makes the function return
    // failure, because both phases had the wrong slope.
    found = false;
  }
  return found && !Stopped() ? 0 : 1;
}

// Moves off the resonance in 0.01 steps until the amplitude drops to the wanted share: 95 percent
// of 4.0 gives a target of 3.8. At 100 percent the frequency stays put. *amplitude is the
// resonance amplitude on entry and a new averaged reading on return.
i16 ACFrequencyTuning(f64 f, f64* amplitude) {
  if (amplitude == nullptr || Stopped()) return 1;
  const AutotuneSettingParam& s = AutotuneSetting;
  SweepChannels[0] = {src::kAmplitude, 1};
  KOLTParam.SetFrequency(f);
  KoltDebugUpdate();
  SetAutotuneStatus("Now tuning the output...");
  const f64 share = s.acDetuning / 100.0;
  bool done = s.acDetuning == 100;
  const f64 target = share * *amplitude;
  f = KOLTParam.GetFrequency(-1);
  f64 v = 0.0;
  for (i32 steps = 0; !done && f < 1000.0 && steps < 1000 && !Stopped(); ++steps) {
    f += s.acDetuningDirection == 1 ? 0.01 : -0.01;
    KOLTParam.SetFrequency(f);
    KoltDebugUpdate();
    Delay_ms(40);
    v = IntClk() ? target : ReadSweepSource(src::kAmplitude);
    done = std::fabs(target) >= std::fabs(v);
    SetAutotuneProgress(ProgressPercent(std::fabs(target - v) * 100.0 / target));
  }
  *amplitude = IntClk() ? s.acDetuning * s.acOutputTarget / 100.0
                        : AutotuneSignalMean(src::kAmplitude, 50000.0, 100);
  if (Verbose())
    AutotuneTrace(
        "AC Auto Tune : Adjust frequency to reduce by %.2lf: Freq=%.3f  ampV = %.3f.   v=%.3f\n",
        share, KOLTParam.GetFrequency(-1), KOLTParam.GetAmpV(-1, 0), v);
  return done && !Stopped() ? 0 : 1;
}

i16 ACAutotune() {
  // Stored before anything is changed, because a failed run returns the unit to this state.
  KOLTParam.StoreCurrentParam();
  EscapeThread = 0;
  i16 result = 1;
  SaveAutotuneState();
  const AutotuneSettingParam s = AutotuneSetting;
  if (FindFrequencyPeak(s.lowerFrequency / 1000.0, s.upperFrequency / 1000.0, s.acDriveAmplitude) ==
      0) {
    const f64 f0 = KOLTParam.f0;
    KOLTParam.SetFrequency(f0);
    KoltDebugUpdate();
    if (SecondGenerationKolt())
      SetAutotuneBandPass(f0);
    else
      SetAutotuneFilters(10.0, 600.0);
    f64 amplitude = 0.0;
    if (ACOutputTuning(f0, &amplitude) == 0 &&
        (SecondGenerationKolt() ? ACPhaseTuningKOLT2(f0) : ACPhaseTuning(f0)) == 0 &&
        ACFrequencyTuning(f0, &amplitude) == 0) {
      result = 0;
      // Uses the amplitude after detuning, since that is what feedback will see: 80 percent of 3.8
      // gives 3.04.
      const f64 reference = s.acTargetAmplitude / 100.0 * amplitude;
      const f64 lift = KOLTParam.GetAmpV(-1, 0);
      f64 set = 0.0;
      OnHostThread([&] {
        stm_setCurrent(reference);
        stm_setLiftAmp(lift);
        set = stm_getCurrent();
      });
      if (Verbose()) {
        AutotuneTrace("Set Reference Voltage = %.3f\n", set);
        AutotuneTrace("AC Auto Tune: Finished: Freq=%.3f Gain = %.3f\n", KOLTParam.GetFrequency(-1),
                      KOLTParam.GetAmpV(-1, 0));
      }
    }
  }
  ShowAutotuneResult(result, 0);
  RestoreAfterAutotune(result);
  return result;
}
