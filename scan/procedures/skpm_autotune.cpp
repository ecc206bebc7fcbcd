/*
 * Finds the bias at the extreme of a signal-against-bias parabola, then sets up a lock-in
 * amplifier and checks that the CPD signal follows the bias. SKPMAutotuneSequence is the path
 * through it all: SKPMFindBias repeats SKPMFVSweep until the fit is good, SKPMTuneLockIn uses the
 * width found, and SKPMCheckCPDChange decides the outcome. The record carries sweepCentre and
 * voltageWidth between the steps, so their order matters. The fit coefficients are shared globals,
 * and EscapeThread is the stop flag that the steps poll. A failure at any step leads to the
 * rollback at the end of the sequence.
 */
#include "scan/procedures/skpm_autotune.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/golden_section.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/timers.h"
#include "display/spectrum_fit.h"
#include "platform/clock.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/procedures/ac_autotune.h"
#include "scan/procedures/autotune_thread.h"
#include "scan/procedures/frequency_sweep.h"
#include "scan/procedures/skpm_autotune_dialog.h"
#include "vorlan/image_record.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_params.h"

// Constant, linear and quadratic terms of the latest fit. They are global because Parabola, handed
// to the minimum search, takes only x. Each fit overwrites them, and for the force signal they
// hold the turned-over parabola.
f64 SKPMFitCoefficients[3] = {0.0, 0.0, 0.0};

namespace {

constexpr i32 kSweepPoints = 1024;
constexpr f64 kMaxAmplitude = 10.0;  // V
constexpr f64 kGoodCorrelation = 0.9;
constexpr f64 kPhaseTolerance = 5.0;  // degrees between two automatic phases
// Also the resolution of the width: the search below moves away from the minimum 1 mV at a time.
constexpr f64 kWidthStep = 0.001;     // V
// Beyond this the width counts as an overflow: a flat fit never reaches the
// threshold, and the search for it stops here.
constexpr f64 kWidthLimit = 20.0;

bool Stopped() { return EscapeThread.load() != 0; }
bool SimulatedSignal() { return IntSkpmFlag.load() != 0; }

LIA_SignalControlType& SkpmEntry() {
  return LIASignalControl[LIASignalControlIndex(spmscan::kSkpm)];
}

// A bias in mV, truncated and held to +-10 V (a centre the host made no
// number of holds the lower end).
i32 BiasMillivolts(f64 mv) {
  const f64 t = std::trunc(mv);
  // The negated comparison is also true for a value that is not a number, so such a value never
  // reaches the integer cast. For ordinary input 1234.9 gives 1234 and 12000 gives 10000.
  if (!(t >= -10000.0)) return -10000;
  return t > 10000.0 ? 10000 : static_cast<i32>(t);
}

f64 Parabola(f64 x) {
  return SKPMFitCoefficients[0] + SKPMFitCoefficients[1] * x + SKPMFitCoefficients[2] * x * x;
}

// The simulated force signal: a parabola with its extreme at 4.5 V and the
// noise of the generator's 0..32767 range.
f32 SimulatedSignalValue(i32 source, f64 x) {
  const f64 noise = (std::rand() & 0x7FFF) / 300000.0;
  // The other sources get the same curve upside down, with a minimum of -21.25 at 4.5 V. Once
  // FitFVSweep has turned the force fit over, both cases lead to the same bias.
  const f64 v = source == src::kForce ? -x * x + 9.0 * x + 1.0 : x * x - 9.0 * x - 1.0;
  return static_cast<f32>(v + noise);
}

i32 DataSourceOf(i32 source) {
  switch (source) {
    case src::kForce: return srcid::kForce;
    case src::kAmplitude: return srcid::kAmplitude;
    case src::kFrequency: return srcid::kFrequency;
    default: return 0;
  }
}

// The sweep's item (not in the data list) and the converter of its source.
struct FVSweepItem {
  ImageHeaderType* item = nullptr;
  i32 channel = 0;
  u32 gain = 1;
  i32 offset = 0;
  ADCSetting saved{};
};

// Saves the converter's setting, switches the source to gain 1 and builds an item that holds curve
// data instead of pixels. On failure the converter may already be changed, so the caller must call
// ReleaseFVSweepItem in that case too.
bool PrepareFVSweepItem(FVSweepItem* sw, i32 source) {
  bool made = false;
  OnHostThread([&] {
    scan_nx = kSweepPoints;
    scan_ny = 1;
    ADCChannels.GetADCSettingRecord(&sw->saved, source);
    ADCChannels.SetADCSettingBySource(1, sw->saved.filter, sw->saved.offset, sw->saved.autoset,
                                      source);
    sw->channel = CADCChannel::Source2Channel(source);
    // Gain and offset are read after the setting has changed, so that the conversion of the
    // readings matches what the converter now uses.
    ADCChannels.GetGainOffset(&sw->gain, &sw->offset, source);
    ImageHeaderType* im = nullptr;
    if (InitialiseRawDataBuffer(&im, acq::kFVCurve) != 0) return;
    FreeItemData(im);
    im->pixelAllocated = 0;
    im->pixelData = nullptr;
    im->specData = AllocateSpecMem(kSweepPoints);
    if (im->specData == nullptr) {
      FreeHeader(im);
      return;
    }
    sw->item = im;
    made = true;
  });
  return made;
}

// Puts the converter back and drops the item. The item is null after a failed preparation, and the
// setting is restored all the same.
void ReleaseFVSweepItem(FVSweepItem* sw, i32 source) {
  OnHostThread([sw, source] {
    const ADCSetting& a = sw->saved;
    ADCChannels.SetADCSettingBySource(a.gain, a.filter, a.offset, a.autoset, source);
  });
  if (sw->item) ForgetSweepItem(sw->item);
  sw->item = nullptr;
}

// The sweep's points from the centre c over +-a; false when stopped.
bool RunFVPoints(const FVSweepItem& sw, f64 c, f64 a, i32 source) {
  f32* y = sw.item->specData;
  // The item's one block holds the signal values first and the bias values after them, so it must
  // have room for twice kSweepPoints.
  f32* x = y + kSweepPoints;
  // The full width 2a in mV divided by the points: a = 1 V gives about 1.95 mV. Point 0 lies at c
  // - a, point 512 at c, and the last one a step short of c + a.
  const f64 step_mv = a * 2000.0 / kSweepPoints;
  i32 saved_bias = 0;
  i16 saved_hold = 0;
  OnHostThread([&] {
    saved_bias = stm_getbias();
    saved_hold = stm_getMainSampleHold();
    stm_setMainSampleHold(1);
  });
  // Both exits call this, so the bias and the hold state return to their values from before the
  // sweep even when it is stopped.
  const auto restore = [&] {
    OnHostThread([&] {
      stm_setbias(saved_bias);
      stm_setMainSampleHold(static_cast<u32>(saved_hold));
    });
  };
  i32 last_progress = -1;
  for (i32 i = 0; i < kSweepPoints; ++i) {
    if (i == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Now F-V scanning from %.3fV to %.3fV...",
                    std::clamp(c - a, -10.0, 10.0), std::clamp(c + a, -10.0, 10.0));
      SKPMSetStatus(text);
    }
    const i32 progress = 100 - i * 100 / kSweepPoints;
    // The display is updated only when the whole percentage changes, about once in ten points.
    if (progress != last_progress) SKPMSetProgress(last_progress = progress);
    // Points beyond +-10 V are held at the limit, so with c = 9.5 and a = 1 the last quarter of
    // the sweep stays at 10 V.
    const i32 mv = BiasMillivolts(i * step_mv - a * 1000.0 + c * 1000.0);
    OnHostThread([&] {
      stm_setbias(mv);
      // The bias is read back rather than taken from the request, so the fit uses the value the
      // hardware layer reports after limiting and truncation.
      x[i] = static_cast<f32>(stm_getbias() / 1000.0);
    });
    // The first point needs a longer wait because the bias jumps there from its old value to the
    // start of the sweep.
    Delay_ms(i == 0 ? 500 : 1);
    if (SimulatedSignal()) {
      y[i] = SimulatedSignalValue(source, x[i]);
    } else {
      i32 raw = 0;  // a reading refused by a busy A/D counts as 0 V
      ReadADCValue(static_cast<u16>(sw.channel), static_cast<u16>(sw.gain), &raw);
      y[i] = ADC2real(static_cast<u32>(raw), source, static_cast<i32>(sw.gain), sw.offset, 1);
    }
    if (Stopped()) {
      restore();
      return false;
    }
  }
  SKPMSetProgress(0);
  restore();
  return true;
}

// Fits the sweep (drawn in the measurement window); the force signal's
// parabola opens downward and is turned over.
bool FitFVSweep(const FVSweepItem& sw, i32 source, f64* coefficient) {
  // Starts as a failure; only a 0 from the fit counts as success.
  i32 fitted = 1;
  OnHostThread([&] {
    sw.item->source = static_cast<i16>(DataSourceOf(source));
    fitted = FitSpectrumPolynomial(sw.item, 2, SKPMFitCoefficients, nullptr, coefficient, 1);
  });
  if (fitted != 0) return false;
  // All three terms change sign, which keeps the position of the extreme but makes it a minimum:
  // -x*x + 9x + 1 becomes x*x - 9x - 1, still at 4.5. The sign test and the minimum search in
  // SKPMFVSweep can then treat every source alike.
  if (source == src::kForce)
    for (f64& c : SKPMFitCoefficients) c = -c;
  return true;
}

}  // namespace

// One sweep with its evaluation, repeated on the same item while the person asks for another.
// Bias, offset and coefficient count only when the result is true, since some are written before a
// later check fails. The width is also left in the record, where SKPMTuneLockIn needs it.
bool SKPMFVSweep(f64 amplitude, wint_SKPMAutotuneParamType* r, f64* bias, f64* kfm_offset,
                 f64* coefficient) {
  const f64 c = r->sweepCentre;
  const i32 source = static_cast<i32>(r->sweepSource);
  if (SimulatedSignal())
    std::srand(static_cast<unsigned>(vorlan::platform::GetClock().UnixSeconds()));
  FVSweepItem sw;
  if (!PrepareFVSweepItem(&sw, source)) {
    // Needed although nothing was swept, because the preparation may have switched the converter
    // to gain 1.
    ReleaseFVSweepItem(&sw, source);
    return false;
  }
  bool ok = false;
  for (;;) {
    if (!RunFVPoints(sw, c, amplitude, source)) break;
    if (!FitFVSweep(sw, source, coefficient)) break;
    // A negative quadratic term means the parabola has no minimum to search for.
    if (SKPMFitCoefficients[2] < 0.0) {
      if (SKPMAskScanAgain("Cannot approximate because 2nd coefficient is negative.")) continue;
      break;
    }
    i32 status = 0;
    const f64 x0 = GoldenSectionMin(Parabola, -10.0, 10.0, &status);
    if (status != 0) {
      SKPMShowFinished("Couldn't calculate minimum voltage");
      break;
    }
    *bias = x0;
    const f64 y0 = Parabola(x0);
    f64 x = x0;
    // Walks right from the minimum until the curve has risen by the threshold. For a quadratic
    // term of 1 and a threshold of 0.25 the width is about 0.5 V and the offset about -0.5. A
    // curve too flat to get there ends just past kWidthLimit, which the check below reports as an
    // overflow.
    while (std::fabs(Parabola(x) - y0) < r->forceThreshold && x - x0 <= kWidthLimit)
      x += kWidthStep;
    *kfm_offset = -(x - x0);
    r->voltageWidth = static_cast<f32>(x - x0);
    if (std::fabs(x0) > 10.0 || x - x0 > 10.0) {
      r->sweepCentre = 0.0f;
      if (SKPMAskScanAgain("The result of approximation was overflow.")) continue;
      break;
    }
    ok = true;
    break;
  }
  ReleaseFVSweepItem(&sw, source);
  return ok;
}

// Widens the sweep from +-1 V in 1 V steps until the correlation reaches 0.9, then sweeps again
// centred on the bias found and asks the person. With 0.7 at 1 V and 0.93 at 2 V, the centred
// sweep also runs at 2 V. The amplitude is never reduced, and a poor fit at 10 V ends the search.
bool SKPMFindBias(wint_SKPMAutotuneParamType* r, f64* bias, f64* kfm_offset) {
  f64 a = 1.0, coefficient = 0.0;
  const auto sweep = [&] {
    const bool ok = SKPMFVSweep(a, r, bias, kfm_offset, &coefficient);
    if (ok) Delay_ms(100);
    return ok;
  };
  for (;;) {
    // A fit good enough at the growing amplitude...
    if (!sweep()) return false;
    // A fit without a correlation (a flat signal) is no good fit either.
    while (!(coefficient >= kGoodCorrelation)) {
      if (a >= kMaxAmplitude) return false;
      a += 1.0;
      if (!sweep()) return false;
    }
    // ... and again around the bias it found.
    r->sweepCentre = static_cast<f32>(*bias);
    // The centred sweep replaces bias, offset and width, so the results handed on come from this
    // one. If its fit is poor, the loop starts over with a larger amplitude around the new centre.
    if (!sweep()) return false;
    if (!(coefficient >= kGoodCorrelation)) {
      if (a >= kMaxAmplitude) return false;
      a += 1.0;
      continue;
    }
    switch (SKPMAskBiasResult(*bias, coefficient, r->sweepCentre + a)) {
      case kAnswerYes:
        // The host receives the bias the person accepted (the centred
        // sweep's), not the first estimate the sweep was centred on.
        r->sweepCentre = static_cast<f32>(*bias);
        return true;
      case kAnswerGrow: a += 1.0; break;
      // Any other answer is a refusal; setting the stop flag also ends whatever else polls it.
      default: EscapeThread = 1; return false;
    }
  }
}

// Sets or releases the hold, then waits for the feedback to follow, from 7 s up to 17 s depending
// on the filter code. The result is true when the run was stopped, not when the move succeeded, so
// callers give up on true.
bool SKPMTipRetract(bool on) {
  i32 filter = 0;
  OnHostThread([&] {
    stm_setHold(on ? 1 : 0);
    filter = FBFilter2Wint(qvSTM.fbFilter);
  });
  const i32 ms = filter == 0 ? 17000 : filter == 1 ? 12000 : filter == 2 ? 9000 : 7000;
  SKPMCountDown(on ? "Tip Retract ON" : "Tip Retract OFF", ms);
  return Stopped();
}

namespace {

// Two automatic phases that differ by more than the tolerance fail.
bool AutoPhaseTwice(const std::function<void()>& auto_phase) {
  f64 phase[2] = {0.0, 0.0};
  const char* texts[2] = {"Now tuning the phase of lock-in amplifier",
                          "Now checking the phase of lock-in amplifier"};
  for (int k = 0; k < 2; ++k) {
    auto_phase();
    SKPMCountDown(texts[k], 5000);
    phase[k] = LIAOptions.lockIn[0].referencePhase;
    if (Stopped()) return false;
  }
  if (!SimulatedSignal() && std::fabs(phase[0] - phase[1]) > kPhaseTolerance) {
    SKPMShowFinished("The tuning of Lock-in amplifier was failed.");
    return false;
  }
  return true;
}

// Sensitivity comes first, then a slow time constant for a steady phase reading. The final setting
// replaces the slow one only after both phases agree.
bool TuneModel5110() {
  const char* sensitivity = "Now tuning the sensitivity of lock-in amplifier";
  SKPMSetStatus(sensitivity);
  lia_AutoConfigure(0, 1);
  SKPMCountDown(sensitivity, 1000);
  if (Stopped()) return false;
  lia_setTimeConstant(0, 0.3);
  SKPMCountDown("Now tuning the time constant of lock-in amplifier", 10000);
  const bool ok = AutoPhaseTwice([] { lia_AutoConfigure(0, 2); });
  if (ok) {
    lia_setTimeConstant(0, 0.0);
    Delay_ms(100);
  }
  return ok;
}

bool TuneModel7265() {
  const char* sensitivity = "Now tuning the sensitivity of lock-in amplifier";
  SKPMSetStatus(sensitivity);
  lia_AutoSensitivityConfigure();
  SKPMCountDown(sensitivity, 1000);
  if (Stopped()) return false;
  // The fast option limits the time constant; it is off while the slow
  // one is set.
  const i16 fast = Lia7265OptionFlag.load();
  // The flag is cleared just for the call below and put back at once, because its saved value also
  // selects the final time constant.
  Lia7265OptionFlag = 0;
  lia_setTimeConstant(0, 0.5);
  Lia7265OptionFlag = fast;
  SKPMCountDown("Now tuning the time constant of lock-in amplifier", 10000);
  const bool ok = AutoPhaseTwice([] { lia_AutoPhaseConfigure(); });
  if (ok) {
    lia_setTimeConstant(0, fast != 0 ? 1e-5 : 0.005);
    Delay_ms(100);
  }
  return ok;
}

}  // namespace

// Must follow a successful SKPMFindBias, since the oscillation level is derived from the record's
// voltageWidth. The tip is retracted before the oscillation is changed and let back before the
// amplifier is tuned. A stop during either wait returns false.
bool SKPMTuneLockIn(wint_SKPMAutotuneParamType* r) {
  if (OpenLockInAmp() == 0) return false;
  OnHostThread([] { dl_GetSPMParam_ScanOption(&LIAOptions); });
  if (SKPMTipRetract(true)) return false;
  SKPMSetStatus("Now tuning the bias oscillation signal");
  f64 khz = 0.0, level = 0.0;
  switch (r->mode) {  // not an acquisition mode: the SKPM set-up 1 or 2
    case 1:
      // A third of the resonance, cut to whole kHz: 300.5 gives 100. A resonance below 3 kHz gives
      // 0, which is refused further down unless the signal is simulated.
      khz = std::trunc(KOLTParam.f0 / 3.0);
      // With a width of 0.5 V and a factor of 1, this set-up gives a level of about 0.035, and the
      // other one, without the division by 10, about 0.35.
      level = r->voltageWidth / (std::sqrt(2.0) * 10.0) * r->levelFactor1;
      break;
    case 2:
      khz = 1.0;
      level = r->voltageWidth / std::sqrt(2.0) * r->levelFactor2;
      break;
    default: return false;
  }
  if (!std::isfinite(level)) return false;  // a level factor the host made no number
  OnHostThread([level] {
    LIAOptions.lockIn[0].oscLevel = level;
    LIAOscillatorLevel = level;
  });
  lia_setOscFreq(0, khz);
  Delay_ms(100);
  OnHostThread([] {
    SkpmEntry().signalOn = 1;
    stm_setLIASignalOn(1);
  });
  Delay_ms(100);
  if (!SimulatedSignal() && (khz == 0.0 || level == 0.0)) return false;
  if (SKPMTipRetract(false)) return false;
  bool ok = false;
  switch (LockInModelFlag.load()) {
    case 5110: ok = TuneModel5110(); break;
    case 7265: ok = TuneModel7265(); break;
    default: return false;
  }
  // The lock-in settings go back to the library even when the tuning itself returned false; only
  // the earlier returns skip this.
  OnHostThread([] {
    wint_SPMParamScanOptionType options = LIAOptions;
    dl_SetSPMParam_ScanOption(&options);
  });
  return ok;
}

// Compares the mean signal at the present bias with the mean after the bias has been raised by 1 V
// in ten steps. The signal must have increased; an unchanged one fails, unless the signal is
// simulated. A stop returns before any verdict is shown.
bool SKPMCheckCPDChange() {
  SKPMSetStatus("Now checking the change of CPD signal");
  i32 b0 = 0;
  OnHostThread([&] { b0 = static_cast<i32>(qvSTM.bias * 1000.0); });
  const auto set_bias = [](i32 mv) { OnHostThread([mv] { stm_setbias(mv); }); };
  const f64 s0 = AutotuneSignalMean(src::kAux3, 50000.0, 100);
  Delay_ms(10);
  for (i32 i = 1; i <= 10; ++i) {
    set_bias(b0 + 100 * i);
    SKPMSetProgress(100 - 100 * i / 20);
    Delay_ms(10);
  }
  const f64 s1 = AutotuneSignalMean(src::kAux3, 50000.0, 100);
  Delay_ms(10);
  if (Stopped()) return false;
  const bool pass = s1 - s0 > 0.0 || SimulatedSignal();
  if (!pass) SKPMShowFinished("The changing of CPD signal is illegal.");
  for (i32 i = 1; i <= 10; ++i) {
    set_bias(b0 - 100 * i);
    SKPMSetProgress(100 - 100 * (i + 10) / 20);
    Delay_ms(10);
  }
  return pass;
}

// Saves the state, switches the KFM feedback off for the bias search, then tunes the lock-in and
// restarts the feedback. done becomes true only when every step has passed; every other path falls
// through to the rollback.
bool SKPMAutotuneSequence(wint_SKPMAutotuneParamType* r) {
  SKPMSetStatus("Autotune is being prepared.");
  wint_KFMParamType kfm{};
  f64 setpoint = 0.0, bias0 = 0.0;
  const f32 centre = r->sweepCentre;
  bool lowering = false;
  OnHostThread([&] {
    CaptureSPMCondition();
    setpoint = qvSTM.current;
    bias0 = qvSTM.bias;
    dl_GetKFMParam(&kfm);
    // Must be read before the next block clears signalOn, or the test would no longer see the
    // state the run started from.
    lowering = SkpmEntry().signalOn == 0 && stm_getHold() == 0;
  });
  const f32 kfm_offset0 = kfm.offset;
  r->kfmFilter = 4;
  r->kfmGain = 8;
  OnHostThread([&] {
    kfm.kfmOn = 0;
    kfm.filter = 4;
    kfm.gain = 8;
    kfm.offset = 0.0f;
    SkpmEntry().signalOn = 0;
    SkpmEntry().secondMode = r->secondLockInMode;
    dl_SetKFMParam(&kfm);
  });
  if (lowering) {
    const i16 setup = r->mode;
    // The set-point is lowered by the amplitude of the active set-up; an unknown set-up or a value
    // that is not finite lowers it by 0.
    f64 amplitude = setup == 1 ? r->amplitude1 : setup == 2 ? r->amplitude2 : 0.0;
    if (!std::isfinite(amplitude)) amplitude = 0.0;  // the host's record made no number
    OnHostThread([&] {
      qvSTM.current -= amplitude;
      stm_setCurrent(qvSTM.current);
    });
  }
  const auto restore_setpoint = [&] {
    OnHostThread([&] {
      qvSTM.current = setpoint;
      stm_setCurrent(setpoint);
    });
  };
  SKPMCountDown("", 5000);
  bool done = false;
  f64 bias = 0.0, offset = 0.0;
  if (!SKPMFindBias(r, &bias, &offset)) {
    restore_setpoint();
  } else {
    OnHostThread([&] {
      qvSTM.bias = bias;
      stm_setbias(BiasMillivolts(bias * 1000.0));
      stm_setKFMOffset(static_cast<f32>(offset));
      // The offset is read back so that the record sent to the library later holds the value in
      // effect rather than the one requested.
      kfm.offset = static_cast<f32>(stm_getKFMOffset());
    });
    if (!SKPMTuneLockIn(r)) {
      restore_setpoint();
    } else if (!SKPMTipRetract(true)) {
      OnHostThread([&] {
        // The feedback is switched on while the tip is retracted, with its offset back at zero;
        // only then is the tip let back and the signal checked.
        kfm.kfmOn = 1;
        stm_setKFMControlBit5(1);
        stm_setKFMOffset(0.0f);
        kfm.offset = static_cast<f32>(stm_getKFMOffset());
      });
      SKPMCountDown("Now starting the CPD feedback", 1000);
      if (!SKPMTipRetract(false)) done = SKPMCheckCPDChange();
    }
  }
  if (done) {
    // The found bias was stored in qvSTM above and is applied again here, after the check has
    // moved the bias. The set-point is not put back on this path.
    OnHostThread([&] {
      ApplySPMCondition(&qvSTM);
      dl_SetKFMParam(&kfm);
    });
    return true;
  }
  // The search moves the centre in the record, so the caller's value is put back for another
  // attempt.
  r->sweepCentre = centre;
  OnHostThread([&] {
    // The feedback and the lock-in signal stay off after a failure, whatever they were before.
    // Offset, set-point and bias return to their saved values, and qvSTM must be corrected before
    // it is applied.
    kfm.kfmOn = 0;
    kfm.offset = kfm_offset0;
    SkpmEntry().signalOn = 0;
    dl_SetKFMParam(&kfm);
    qvSTM.current = setpoint;
    qvSTM.bias = bias0;
    ApplySPMCondition(&qvSTM);
  });
  return false;
}
