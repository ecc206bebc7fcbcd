/*
 * Runs vector, pulse and trace jobs on the probe. The first two go through ForEachElement between
 * JobStart and JobEnd, and each element is either jumped over or walked point by point by Walk,
 * which takes the work for a point as a callback. EscapeThread is cleared at the start, tested
 * after each point and set to 1 at the end. An escape ends the list, but JobEnd still brings the
 * probe back. A trace entry has no walk and leaves EscapeThread alone.
 */
#include "scan/procedures/lithography/vector_lithography.h"

#include <cmath>

#include "base/errors.h"
#include "base/timers.h"
#include "platform/function_generator.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/feedback.h"
#include "scan/procedures/lithography/lithography_elements.h"

namespace {

bool Escaped() { return EscapeThread != 0; }

// Waits a time given in microseconds as a float, truncated.
void WaitUs(f64 us) {
  // Under 1 us, NaN and infinity wait for nothing; the cap keeps the conversion to i64 in range.
  if (us >= 1.0 && std::isfinite(us)) Delay_us(static_cast<i64>(std::fmin(us, 9.2e18)));
}

// The job's resting controller bits, set-point and bias.
void Rest(const wint_SPMConditionDataType& c) {
  SetAddBits(c.registerBits[0], c.registerBits[1], c.registerBits[2], c.registerBits[3]);
  stm_setCurrent(c.setpoint);
  SetBiasVolts(c.bias);
}

void VectorAction(const wint_VectorDataType& e, const wint_SPMConditionDataType& c) {
  // A disabled element writes no condition but still spends pointTime at each point, so it keeps
  // its timing.
  if (e.enable) {
    stm_setCurrentAmpGain(static_cast<u16>(e.gain));
    SetAddBits(e.addX, e.addY, e.addZ, e.addB);
    stm_setCurrent(e.setpoint);
    SetBiasVolts(e.bias);
    Delay_us(e.applicableTime);
    // Add bits, set-point and bias go back to rest before the probe moves on, so they act at the
    // point and not along the way.
    Rest(c);
  }
  WaitUs(e.pointTime);
}

// A move-only element: the probe jumps to the end; a line shows the way.
template <typename Element>
void Jump(LithoDialog& dialog, const Element& e) {
  SetManipulationPosition(e.Xe, e.Ye);
  dialog.Line(e.Xs, e.Ys, e.Xe, e.Ye, kGreen);
}

// Walks the element's n points from its start, calling `action` at each
// after the move; false when an escape stopped it.
template <typename Element, typename Action>
bool Walk(LithoDialog& dialog, const Element& e, i32 n, Action action) {
  // n must be above 0; the callers send other elements to Jump. From 0 to 10 with 4 points the
  // step is 2.5 and the probe visits 0, 3, 5 and 8. The position is summed unrounded and only the
  // written spot is rounded up, so rounding errors do not add up.
  const f64 dx = (static_cast<f64>(e.Xe) - e.Xs) / n;
  const f64 dy = (static_cast<f64>(e.Ye) - e.Ys) / n;
  f64 x = e.Xs, y = e.Ys;
  for (i32 i = 0; i < n; ++i) {
    SetManipulationPosition(static_cast<i32>(std::ceil(x)), static_cast<i32>(std::ceil(y)));
    action();
    dialog.Point(std::ceil(x), std::ceil(y), kGreen);
    x += dx, y += dy;
    // The test follows the action, so a point once begun is finished.
    if (Escaped()) return false;
  }
  return true;
}

// One element; false when it saw an escape.
bool VectorElement(LithoDialog& dialog, wint_VectorDataType& e,
                   const wint_SPMConditionDataType& c) {
  // The element is passed by address, and points and pointTime are read only after this call.
  CalcVectorPoints(&e, c.scanSize);
  // An element without length is a move: there is no step to write along.
  if (e.pointTime == 0.0 || e.points <= 0) {
    Jump(dialog, e);
    return !Escaped();
  }
  HoldSwitch(e.feedbackHold, c.mainSampleHold);
  // The result is held back so that the sample/hold is restored on an escape too.
  const bool done = Walk(dialog, e, e.points, [&] { VectorAction(e, c); });
  HoldSwitch(c.mainSampleHold, e.feedbackHold);
  return done;
}

void Pulse(const wint_PulseLithographDataType& job, const wint_PulseDataType& e) {
  const wint_SPMConditionDataType& c = job.condition;
  // The width is turned into milliseconds plus one: 0.5 gives 501 ms. The cap of 4.0e9 below keeps
  // it within u32.
  const f64 wait = e.width / 0.001 + 1.0;
  const u32 pulse_wait_ms =
      std::isfinite(wait) && wait > 0.0 ? static_cast<u32>(std::fmin(wait, 4.0e9)) : 0;
  HoldSwitch(e.feedbackHold, c.mainSampleHold);
  bool setpoint_changed = false;
  // The hold is read back after the switch: the set-point is changed only while it reads 0. The
  // flag makes sure that only a change made here is undone, before the hold is switched back.
  if (stm_getMainSampleHold() == 0 && e.setpoint != c.setpoint) {
    stm_setCurrent(e.setpoint);
    Delay_ms(10);
    setpoint_changed = true;
  }
  CAG33220A* generator = job.functionGenerator;
  // The generator's answers are not looked at: a trigger fires one pulse.
  if (job.waveform) (void)generator->VISA_SetWaveForm(e.voltage, e.width);
  (void)generator->VISA_Trigger();
  if (job.waveform)
    Delay_ms(pulse_wait_ms);
  else
    Delay_ms(e.waitTime);
  if (setpoint_changed) {
    stm_setCurrent(c.setpoint);
    Delay_ms(10);
  }
  HoldSwitch(c.mainSampleHold, e.feedbackHold);
}

bool PulseElement(LithoDialog& dialog, wint_PulseDataType& e,
                  const wint_PulseLithographDataType& job) {
  CalcPulsePoints(&e, job.condition.scanSize);
  if (e.pointTime == 0.0 || e.points <= 0) {
    Jump(dialog, e);
  } else if (!Walk(dialog, e, e.points, [&] { WaitUs(e.pointTime); })) {
    return false;
  }
  // This also covers the jump, which has no escape test of its own: no pulse fires once an escape
  // is seen.
  if (Escaped()) return false;
  if (e.pulseOn) Pulse(job, e);
  return true;
}

}  // namespace

void DoVectorLithograph(LithoDialog& dialog, const wint_VectorLithographDataType& job) {
  EscapeThread = 0;
  JobStart(dialog);
  ForEachElement(job.current,
                 [&](wint_VectorDataType& e) { return VectorElement(dialog, e, job.condition); });
  JobEnd(dialog);
  EscapeThread = 1;
}

void DoPulseLithograph(LithoDialog& dialog, const wint_PulseLithographDataType& job) {
  // The list is gone through once without moving, to learn whether a pulse will fire. Pulse uses
  // the generator without a null test and relies on this check.
  bool fires = false;
  ForEachElement(job.current, [&](wint_PulseDataType& e) {
    fires = fires || e.pulseOn != 0;
    return true;
  });
  if (fires && !job.functionGenerator) {
    ReportError(kInternalError, "%s", "dl_DoPulseLithograph: no function generator");
    return;
  }
  EscapeThread = 0;
  JobStart(dialog);
  ForEachElement(job.current, [&](wint_PulseDataType& e) { return PulseElement(dialog, e, job); });
  JobEnd(dialog);
  EscapeThread = 1;
}

void DoTraceLithograph(const wint_TraceLithographDataType& job, i32 entry) {
  if (entry < 0 || entry >= kTraceLithographEntries) {
    ReportError(kInternalError, "dl_DoTraceLithograph entry=%d", entry);
    return;
  }
  const wint_TraceLithographEntryType& t = job.entry[entry];
  const wint_SPMConditionDataType& c = job.condition;
  stm_setCurrentAmpGain(t.gain);
  HoldSwitch(t.feedbackHold, c.mainSampleHold);
  SetAddBits(t.addX, t.addY, t.addZ, t.addB);
  stm_setCurrent(t.setpoint);
  SetBiasVolts(t.bias);
  // The wait runs to its end: there is no escape test in a trace entry.
  Delay_us(t.time);
  HoldSwitch(c.mainSampleHold, t.feedbackHold);
  Rest(c);
}
