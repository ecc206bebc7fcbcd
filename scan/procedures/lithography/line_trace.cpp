/*
 * Moves the probe along a line in steps, reads one or two signals at each step and turns each
 * signal into a spectrum of reading against distance. DoLineTraceRun makes the spectra first, then
 * brackets its point loops with Start and End, so the changed conditions are put back after a
 * cancelled run too. EscapeThread is the shared stop flag: cleared as the run begins, polled
 * before each point and set again at its end. Finished items pass through Lithography.result to
 * StoreLineTraceResult, which titles, links and saves them, or erases them.
 */
#include "scan/procedures/lithography/line_trace.h"

#include <cmath>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/strings.h"
#include "base/timers.h"
#include "display/spectrum_plot.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/procedures/lithography/lithography_state.h"

namespace {

namespace pf = vorlan::platform;

constexpr pf::Colour kMagenta = pf::Rgb(255, 0, 255);
constexpr pf::Colour kCyan = pf::Rgb(0, 255, 255);
constexpr i32 kStageSTMDialogue = 2;

// An unused second signal keeps a null item, which the freeing loops rely on.
struct Signal {
  i32 source = 0;
  u16 channel = 0;
  u32 gain = 1;
  i32 offset = 0;
  ImageHeaderType* item = nullptr;  // outside the list until kept
};

// The spectrum of one signal as for the run's acquisition mode.
ImageHeaderType* MakeSpectrum(const wint_LineTraceDataType& job, i32 mode, i32 source) {
  ImageHeaderType* item = nullptr;
  if (InitialiseRawDataBuffer(&item, mode) != 0) return nullptr;
  // Only the header is wanted here, so the pixel fields are cleared to leave no reference to the
  // released data.
  FreeItemData(item);
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  // Room for job.points readings followed by job.points distances; Point fills index k and points
  // + k.
  item->specData = AllocateSpecMem(job.points);
  if (!item->specData) {
    FreeHeader(item);
    return nullptr;
  }
  item->setPoint = static_cast<f32>(job.setpoint);
  item->biasVoltage = static_cast<f32>(job.bias);
  // The wait is in microseconds, as Delay_us takes it, so 2500 is stored as 2.5 ms.
  item->clockPeriod = static_cast<f32>(job.waitPerPoint / 1000.0);
  item->source = static_cast<u32>(GetDataSource(source, mode));
  return item;
}

void FreeSpectrum(ImageHeaderType*& item) {
  if (!item) return;
  FreeSpecMem(item->specData);
  FreeHeader(item);
  item = nullptr;
}

// Start and End both ask this of the same unchanged job, so the oscillator is switched back on
// exactly when it was switched off.
bool OscillatorSwitched(const wint_LineTraceDataType& job) {
  return job.condition.stage != kStageSTMDialogue && job.condition.afmMode != afm::kContact &&
         job.keepOscillator == 0;
}

// The run's start: the probe at the line's start with the run's condition.
void Start(LithoDialog& dialog, const wint_LineTraceDataType& job, bool dpat, f64 lift_height) {
  const wint_SPMConditionDataType& c = job.condition;
  dialog.Text("The probe is moving to start position now.");
  if (!dpat) {
    InitManipulationPosition(static_cast<u16>(job.Xs), static_cast<u16>(job.Ys), true);
    Delay_ms(500);
    stm_setCurrent(job.setpoint);
    SetBiasVolts(job.bias);
    HoldSwitch(job.sampleHold, c.mainSampleHold);
  } else {
    // Here the setpoint, bias and position all change while the hold is set; releasing it only
    // after the move is followed by a second of settling.
    stm_setHold(1);
    stm_setCurrent(job.setpoint);
    // With highBias set, SetBiasVolts gets a twentieth: a job bias of 10 becomes 0.5.
    SetBiasVolts(c.highBias ? job.bias / 20.0 : job.bias);
    InitManipulationPosition(static_cast<u16>(job.Xs), static_cast<u16>(job.Ys), true);
    Delay_ms(500);
    stm_setHold(0);
    Delay_ms(1000);
    if (job.sampleHold != c.mainSampleHold) {
      stm_setMainSampleHold(job.sampleHold);
      Delay_ms(100);
      // End tests the same condition before it puts the earlier lift height back.
      if (job.sampleHold == 1 && lift_height != 0.0) stm_setLiftHeight(lift_height);
    }
  }
  if (OscillatorSwitched(job)) {
    KOLTParam.SetOSC(0);
    Delay_ms(100);
  }
  // The DPAT branch has already waited this second after releasing its hold.
  if (!dpat) Delay_ms(1000);
}

// The run's end: the condition restored and the probe home.
void End(LithoDialog& dialog, const wint_LineTraceDataType& job, bool dpat, f64 lift_height,
         f64 live_lift) {
  const wint_SPMConditionDataType& c = job.condition;
  dialog.Text("The probe is moving to initial position now.");
  if (!dpat) {
    stm_setCurrent(c.setpoint);
    SetBiasVolts(c.bias);
    if (OscillatorSwitched(job)) KOLTParam.SetOSC(1);
    HoldSwitch(c.mainSampleHold, job.sampleHold);
    InitManipulationPosition(0, 0, false);
    stm_setHold(1);
    Delay_ms(100);
    stm_setfinexy(c.xOffset, c.yOffset);
    stm_setHold(0);
    Delay_ms(100);
  } else {
    // The hold stays set until the position, oscillator, setpoint, bias and sample hold are all
    // restored; the last call then returns it to the state recorded in the low 16 bits of
    // stageFlag.
    stm_setHold(1);
    InitManipulationPosition(0, 0, false);
    stm_setfinexy(c.xOffset, c.yOffset);
    if (OscillatorSwitched(job)) KOLTParam.SetOSC(1);
    Delay_ms(100);
    stm_setCurrent(c.setpoint);
    SetBiasVolts(c.bias);
    if (job.sampleHold != c.mainSampleHold) {
      if (job.sampleHold == 1 && lift_height != 0.0) stm_setLiftHeight(live_lift);
      stm_setMainSampleHold(c.mainSampleHold);
      Delay_ms(100);
    }
    stm_setHold(static_cast<i16>(c.stageFlag & 0xFFFF));
  }
}

// One point: the marker and its dot, the signals read into index k, the
// offsets moved to `offset_step` steps from the base.
void Point(LithoDialog& dialog, const wint_LineTraceDataType& job, Signal* signals, int count,
           bool dpat, f64* spot_x, f64* spot_y, f64 dx, f64 dy, pf::Colour colour, i32 k,
           f32 x_value, f64 offset_steps, f64 tx, f64 ty) {
  dialog.Point(*spot_x, *spot_y, colour);
  *spot_x += dx, *spot_y += dy;
  // The marker shows the spot already advanced by one step; clamping keeps a line that leaves the
  // 0..1023 field within what u16 can hold.
  ap_ShowTipPosition(static_cast<u16>(std::clamp(*spot_x, 0.0, 1023.0)),
                     static_cast<u16>(std::clamp(*spot_y, 0.0, 1023.0)), -1);
  for (int s = 0; s < count; ++s) {
    Signal& sig = signals[s];
    i32 raw = 0;
    ReadADCValue(sig.channel, static_cast<u16>(sig.gain), &raw);
    const f32 value = ADC2real(static_cast<u32>(raw), sig.source, static_cast<i32>(sig.gain),
                               sig.offset, job.condition.preampGain);
    sig.item->specData[k] = dpat ? -value : value;
    sig.item->specData[job.points + k] = x_value;
  }
  // The move follows the readings, so each value belongs to the position reached by the previous
  // step.
  stm_setfinexy(job.condition.xOffset + offset_steps * tx,
                job.condition.yOffset + offset_steps * ty);
  // Waits under 1 us would truncate to 0 and are skipped, as are infinite ones; the 9.2e18 cap
  // keeps the conversion within i64.
  if (job.waitPerPoint >= 1.0 && std::isfinite(job.waitPerPoint))
    Delay_us(static_cast<i64>(std::fmin(job.waitPerPoint, 9.2e18)));
}

void KeepResults(Signal* signals, int count) {
  // Both slots are emptied first, so a run with one signal leaves no second result from an earlier
  // run.
  for (int s = 0; s < 2; ++s) Lithography.result[s] = nullptr;
  for (int s = 0; s < count; ++s) {
    ImageHeaderType* kept = CopyDataItem(signals[s].item, GetCurrentData());
    // A kept copy takes over the spectrum memory; without one it is freed here. The caller frees
    // the original header either way.
    if (!kept) FreeSpecMem(signals[s].item->specData);
    Lithography.result[s] = kept;
  }
}

}  // namespace

void DoLineTraceRun(LithoDialog& dialog, const wint_LineTraceDataType& job, bool dpat,
                    f64 lift_height) {
  // A round trip of one point would make m zero below, and the step sizes are divided by m.
  if (job.points < 2) {
    ReportError(kInternalError, "%s points=%d", dpat ? "dl_DoDPAT" : "dl_DoLineTrace", job.points);
    return;
  }
  EscapeThread = 0;
  const i32 mode = dpat ? acq::kDpat : acq::kLineTrace;
  const i32 saved_sources[2] = {ScanChannels[0].source, ScanChannels[1].source};
  const int count = job.source2 != 0 ? 2 : 1;
  Signal signals[2];
  signals[0].source = static_cast<i32>(job.source1);
  signals[1].source = static_cast<i32>(job.source2);
  for (int s = 0; s < count; ++s) {
    ScanChannels[s].source = signals[s].source;
    signals[s].channel = static_cast<u16>(CADCChannel::Source2Channel(signals[s].source));
    ADCChannels.GetGainOffset(&signals[s].gain, &signals[s].offset, signals[s].source);
  }
  // scan_nx is 16 bits wide, so 40000 points are recorded as 32767, while the buffers and loops
  // still use job.points.
  scan_nx = static_cast<i16>(std::min(job.points, 32767));
  scan_ny = 1;
  bool prepared = true;
  for (int s = 0; s < count && prepared; ++s) {
    signals[s].item = MakeSpectrum(job, mode, signals[s].source);
    prepared = signals[s].item != nullptr;
  }
  if (!prepared) {
    for (Signal& s : signals) FreeSpectrum(s.item);
    ScanChannels[0].source = saved_sources[0];
    ScanChannels[1].source = saved_sources[1];
    EscapeThread = 1;
    return;
  }

  // A round trip splits the points between the two directions: 200 points give m = 100, and a line
  // length of 50 then gives an x_step of 0.5.
  const i32 m = job.roundTrip ? job.points / 2 : job.points;
  const f64 x_step = job.lineLength / m;
  const f64 tx = job.travelX / m, ty = job.travelY / m;
  const f64 dx = (static_cast<f64>(job.Xe) - job.Xs) / m;
  const f64 dy = (static_cast<f64>(job.Ye) - job.Ys) / m;
  // Read before Start, which may change the lift height.
  const f64 live_lift = stm_getLiftHeight();
  Start(dialog, job, dpat, lift_height);
  dialog.Text("Now scanning (press ESC to cancel)");
  f64 px = job.Xs, py = job.Ys;
  i32 taken = 0;
  for (i32 i = 0; i < m && EscapeThread == 0; ++i, ++taken)
    Point(dialog, job, signals, count, dpat, &px, &py, dx, dy, kMagenta, i,
          static_cast<f32>(i * x_step), i + 1, tx, ty);
  if (job.roundTrip) {
    // The return fills the second half from the far end: with m = 100, i = 100 goes to index 100
    // at distance 100 steps and moves to offset 99, and i = 1 goes to index 199 and moves to
    // offset 0.
    for (i32 i = m; i >= 1 && EscapeThread == 0; --i, ++taken)
      Point(dialog, job, signals, count, dpat, &px, &py, -dx, -dy, kCyan, m + (m - i),
            static_cast<f32>(i * x_step), i - 1, tx, ty);
  }
  End(dialog, job, dpat, lift_height, live_lift);

  // Counting points rather than testing the flag keeps a run whose cancel came after its last
  // reading.
  const bool complete = taken == (job.roundTrip ? 2 * m : m);
  if (complete) {
    KeepResults(signals, count);
  } else {
    for (int s = 0; s < count; ++s) FreeSpecMem(signals[s].item->specData);
  }
  for (Signal& s : signals)
    if (s.item) FreeHeader(s.item);
  ScanChannels[0].source = saved_sources[0];
  ScanChannels[1].source = saved_sources[1];
  EscapeThread = 1;
}

void StoreLineTraceResult(const wint_LineTraceDataType& job) {
  wint_LithoLineRectType line{};
  dl_ChangeVectorCoordinate2ImageCoordinate(&job, &line);
  for (int s = 0; s < 2; ++s) {
    ImageHeaderType* item = ListedItem(Lithography.result[s]);
    // Emptied before any early continue, so a result is offered only once.
    Lithography.result[s] = nullptr;
    if (!item) continue;
    const u16 window = static_cast<u16>(6 + s);
    ap_OpenDisplayWindow(
        window, 512, 256,
        s == 0 ? "Line Trace Measurement (Signal 1)" : "Line Trace Measurement (Signal 2)");
    SetCurrentData(item);
    ShowSpectrum(item);
    bool titled = true;
    if (qvSTM.AutoTitle) {
      GetDataWindowTitle(item, item->title, sizeof item->title, 1);
    } else {
      // lastTitle is updated after each stored item, so the second signal is offered the title
      // just given to the first.
      titled = EnterTitle(item, Lithography.lastTitle[0] ? Lithography.lastTitle : "Line Trace",
                          nullptr) != 0;
    }
    if (!titled) {
      // The neighbour must be fetched before the item is erased; when the item itself comes back
      // there is no neighbour, and the last item in the list is shown instead.
      ImageHeaderType* previous = PreviousDataItem(item);
      EraseCurrentData(item);
      SetCurrentData(previous != item ? previous : GetLastDataItem());
      continue;
    }
    ImageHeaderType* parent = ParentImage();
    item->groupId = parent ? static_cast<i32>(parent->itemId) : -1;
    // The parent image gets the line's end points as well as the item; a missing parent is
    // skipped.
    for (ImageHeaderType* h : {item, parent}) {
      if (!h) continue;
      h->stsPointX = static_cast<i16>(line.x0);
      h->stsPointY = static_cast<i16>(line.y0);
      h->routeEndX = static_cast<i16>(line.x1);
      h->routeEndY = static_cast<i16>(line.y1);
    }
    DumpImageToTempDirectory(item, acq::kLineTrace, s);
    strncpy0(Lithography.lastTitle, item->title, sizeof Lithography.lastTitle);
  }
}
