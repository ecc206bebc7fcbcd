/*
 * Sweeps the drive frequency or the phase shifter, records the response in a data item and derives
 * the resonance from it. A frequency sweep saves the ADC settings, prepares an item, scans with
 * DDSScan, and leaves the peak, the crossings and Q in KOLTParam through EvaluateQCurve.
 * FindFrequencyPeak chains such sweeps over narrowing ranges. Work on data items and the display
 * goes through OnHostThread, and g_result carries the kept curve from one step to the next. The
 * i16 status results are 0 for success and 1 for a stop or failure.
 */
#include "scan/procedures/frequency_sweep.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "display/info_panel.h"
#include "display/spectrum_plot.h"
#include "platform/clock.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/procedures/autotune_dialogs.h"
#include "scan/procedures/autotune_thread.h"
#include "vorlan/image_record.h"

// Read by both the ADC save and the item preparation, so a procedure sets it before calling
// either.
SweepChannelType SweepChannels[2] = {{src::kAmplitude, 1}, {src::kPhase, 1}};
f64 PeakSearchSpan = 0.0;
ForceConversionRecord AutotuneForceRecord;

namespace {

// Marks a crossing that was not found. It is compared through Missing and must keep its magnitude
// when the other frequencies are scaled.
constexpr f32 kNoCrossing = -1e20f;
constexpr f64 kFirstSettleMs = 2000;

// The result item of the last single sweep (host's thread only).
ImageHeaderType* g_result = nullptr;

// The board's count of failed single reads when the procedure began.
std::atomic<u32> g_reads_at_begin{0};

// The ADC settings of the two sweep sources before the outermost save, and
// the sources they belong to: the tunings change the channel list between
// the save and the restore.
ADCSetting g_saved_adc[2] = {};
i32 g_saved_source[2] = {0, 0};
// Saves nest: only the first save of a slot records the settings and only the last restore puts
// them back.
int g_save_depth[2] = {0, 0};

// The filter frequencies SetAutotuneFilters replaced.
i16 g_saved_lp = 0, g_saved_hp = 0;

// The generator of the simulated curves with the range their noise was
// made for (0..32767).
int WinRand() { return std::rand() & 0x7FFF; }

bool IntClk() { return IntClkFlag.load() != 0; }
bool Verbose() { return VerboseFlag.load() != 0; }
bool Stopped() { return AutotuneInterrupted(); }
// A threshold instead of equality, since -1e20f is not exactly -1e20 once widened to f64.
bool Missing(f64 v) { return v <= -1e19; }

void SaveSweepADC(int slot) {
  OnHostThread([slot] {
    const i32 source = SweepChannels[slot].source;
    ADCSetting now{};
    ADCChannels.GetADCSettingRecord(&now, source);
    if (g_save_depth[slot]++ == 0) {
      g_saved_adc[slot] = now;
      g_saved_source[slot] = source;
    }
    // An inner save also forces gain 1 and offset 0; filter and autoset keep their present values.
    ADCChannels.SetADCSettingBySource(1, now.filter, 0, now.autoset, source);
  });
}

void RestoreSweepADC(int slot) {
  OnHostThread([slot] {
    // A restore without a matching save does nothing. DDSScan relies on this: it restores both
    // slots even when a single-channel repeated sweep saved only the first.
    if (g_save_depth[slot] == 0 || --g_save_depth[slot] > 0) return;
    const ADCSetting& a = g_saved_adc[slot];
    ADCChannels.SetADCSettingBySource(a.gain, a.filter, a.offset, a.autoset, g_saved_source[slot]);
  });
}

// Posts the progress only when its value changes.
struct Progress {
  // No progress value is -1, so the first one is posted.
  i32 last = -1;
  void operator()(i32 pos) {
    if (pos == last) return;
    last = pos;
    SetAutotuneProgress(pos);
  }
};

// Needs at least one point. The strict comparison keeps the first of several equal maxima; either
// output pointer may be null.
int FirstMaximum(const f32* y, i32 n, f32* ymax, f32* ymin) {
  int peak = 0;
  f32 hi = y[0], lo = y[0];
  for (i32 i = 1; i < n; ++i) {
    if (y[i] > hi) {
      hi = y[i];
      peak = i;
    }
    if (y[i] < lo) lo = y[i];
  }
  if (ymax) *ymax = hi;
  if (ymin) *ymin = lo;
  return peak;
}

void EraseResultItem() {
  OnHostThread([] {
    if (!g_result) return;
    // EraseCurrent works on the current item, so the result is selected first. Clearing g_result
    // afterwards keeps a second call from touching an erased item.
    SetCurrentData(g_result);
    EraseCurrent();
    g_result = nullptr;
  });
}

// The pass of a repeated sweep: 0 to go on, 1 when stopped or failed.
i16 RepeatedSweepPass(i16 phase_display, f64 start, f64 end, i16 upward, i32 pass, i32 sweep_ms) {
  const i32 channels = phase_display ? 2 : 1;
  SweepChannels[0] = {src::kAmplitude, 1};
  SweepChannels[1] = {src::kPhase, 1};
  for (int c = 0; c < channels; ++c) SaveSweepADC(c);
  SweepItem sw;
  if (!PrepareSweepItem(&sw, channels * kSweepPoints, channels, acq::kFrequencySweep)) {
    // DDSScan will not run, so its restore has to be done here.
    for (int c = 0; c < channels; ++c) RestoreSweepADC(c);
    return 1;
  }
  const i16 stopped = DDSScan(upward, sweep_ms, phase_display, start, end, sw.x, sw.y, kSweepPoints,
                              channels, sw.adc, sw.gains, sw.offsets, pass);
  // Evaluated in place: the item stays with this function and is freed below whether or not the
  // pass was completed.
  if (stopped == 0) EvaluateQCurve(phase_display, sw.x, sw.y, kSweepPoints, sw.item, true);
  ForgetSweepItem(sw.item);
  if (stopped != 0) {
    SetAutotuneProgress(0);
    return 1;
  }
  return 0;
}

bool FirstGeneration() { return !SecondGenerationKolt(); }

// For a first-generation unit at 75 kHz the limits 65 and 85 select a high-pass of 50 and a
// low-pass of 100.
void FiltersAround(f64 f0) {
  if (FirstGeneration())
    SetAutotuneFilters(f0 - 10.0, f0 + 10.0);
  else
    SetAutotuneBandPass(f0);
}

// -1.0 asks the first-generation function to put the replaced filters back; for the second
// generation it switches the band-pass off.
void RestoreFilters() {
  if (FirstGeneration())
    SetAutotuneFilters(-1.0, -1.0);
  else
    SetAutotuneBandPass(-1.0);
}

}  // namespace

// Frees the curve and then the header, clearing the pointer between so that the header no longer
// refers to freed memory. `item` must not be null.
void ForgetSweepItem(ImageHeaderType* item) {
  OnHostThread([item] {
    FreeSpecMem(item->specData);
    item->specData = nullptr;
    FreeHeader(item);
  });
}

bool PrepareSweepItem(SweepItem* sweep, i32 points, i32 channels, i32 mode) {
  // Starts as failed. The lambda may write to it by reference because OnHostThread waits.
  i16 prepared = 1;
  OnHostThread([&] {
    // The size is set before the item is created; `points` counts all channels together and must
    // fit an i16.
    scan_nx = static_cast<i16>(points);
    scan_ny = 1;
    prepared = PrepareSweepDataItem(&sweep->item, &sweep->x, &sweep->y, channels, sweep->adc,
                                    sweep->gains, sweep->offsets, mode);
  });
  return prepared == 0;
}

// Restores before dropping the copy; once it is cleared, IsStoreCurrentParam lets the next
// procedure store its own.
void ReturnToStoredParam() {
  KOLTParam.RestoreCurrentParam();
  KOLTParam.ClearStoreCurrentParam();
}

// Remembers the running failure count instead of resetting it; a later difference means that a
// read failed since this call.
void BeginAutotuneReads() { g_reads_at_begin.store(FailedADCReads()); }

bool AutotuneReadFailed() { return FailedADCReads() != g_reads_at_begin.load(); }

// The sweep loops poll this, so a failed read ends a sweep the same way as a request to stop.
bool AutotuneInterrupted() { return EscapeThread.load() != 0 || AutotuneReadFailed(); }

i32 ProgressPercent(f64 value) {
  if (!(value >= 0.0)) return 0;  // also NaN
  // The upper limit is tested before the cast, so huge values cannot overflow; fractions are
  // dropped, 99.9 giving 99.
  return value >= 100.0 ? 100 : static_cast<i32>(value);
}

u32 ReadSweepRaw(i32 source, u32* gain, i32* offset) {
  const i32 channel = CADCChannel::Source2Channel(source);
  *gain = 1;
  *offset = 0;
  ADCChannels.GetGainOffset(gain, offset, source);
  i32 raw = 0;  // a reading refused by a busy A/D counts as 0 V
  // After a failed read the procedure ends: the board is not asked again.
  if (!AutotuneReadFailed()) ReadADCValue(static_cast<u16>(channel), static_cast<u16>(*gain), &raw);
  return static_cast<u32>(raw);
}

f64 ReadSweepSource(i32 source) {
  u32 gain = 1;
  i32 offset = 0;
  const u32 raw = ReadSweepRaw(source, &gain, &offset);
  // Negated as in the sweeps, so single readings and curves have the same sign.
  return -ADC2real(raw, source, static_cast<i32>(gain), offset, 1);
}

void SaveSweepADCSettings() {
  SaveSweepADC(0);
  SaveSweepADC(1);
}

void RestoreSweepADCSettings() {
  RestoreSweepADC(0);
  RestoreSweepADC(1);
}

// Runs on the host's thread through PrepareSweepItem and returns 0 on success. On failure the
// output pointers are not set and nothing is left to free.
i16 PrepareSweepDataItem(ImageHeaderType** item, f32** x, f32** y, i32 channels, i32 adc_channels[],
                         u32 gains[], i32 offsets[], i32 mode) {
  if (stm_isScanning() != 0) return 1;
  ImageHeaderType* im = nullptr;
  if (InitialiseRawDataBuffer(&im, mode) != 0) return 1;
  // A sweep item holds a curve and no image, so its pixel data is dropped first.
  FreeItemData(im);
  im->pixelAllocated = 0;
  im->pixelData = nullptr;
  const i32 n = im->nx;
  // The block is used as two halves of n values, y first and x after it; n already includes both
  // channels of a two-channel sweep.
  im->specData = AllocateSpecMem(n);
  if (im->specData == nullptr) {
    FreeHeader(im);
    return 1;
  }
  strncpy0(im->path, mode == acq::kFrequencySweep ? "Q-Curve" : "Phase scan in FM",
           static_cast<int>(sizeof im->path));
  *item = im;
  *y = im->specData;
  *x = im->specData + n;
  for (i32 c = 0; c < channels; ++c) {
    const i32 source = SweepChannels[c].source;
    adc_channels[c] = CADCChannel::Source2Channel(source);
    // Read after the sources were saved and set to gain 1 and offset 0, so the arrays match what
    // the converter uses during the sweep.
    ADCChannels.GetGainOffset(&gains[c], &offsets[c], source);
  }
  OscilStop();
  if (IntClk()) std::srand(static_cast<unsigned>(vorlan::platform::GetClock().UnixSeconds()));
  return 0;
}

// Returns 0 for a complete curve and 1 otherwise. The caller must have saved the ADC settings and
// must not restore them itself, as this function does so on the way out.
i16 DDSScan(i16 upward, i32 sweep_ms, i16 mirror, f64 start, f64 end, f32* x, f32* y, i32 n,
            i32 channels, const i32 adc_channels[], const u32 gains[], const i32 offsets[],
            i32 pass) {
  if (Verbose()) AutotuneTrace("DDSScan: Scan Frequency Range: %.3f - %.3f\n", start, end);
  // Computed in 64 bits because sweep_ms * 1000 could overflow an i32. 5000 ms over 1000 points
  // gives 5000 us for one channel and 2500 us for each of two.
  const std::int64_t step_us = static_cast<std::int64_t>(sweep_ms) * 1000 / n / channels;
  Progress progress;
  i32 i = 0;
  for (; i < n && !Stopped(); ++i) {
    if (i == 0) {
      if (pass == 0) {
        SetAutotuneStatus("Now scanning the frequency...");
      } else {
        // A repeated sweep shows the peak and Q held in KOLTParam before this pass, which from the
        // second pass on are the previous pass's results.
        char text[96];
        std::snprintf(text, sizeof text, "(%2d) Peak Freq. %.3lfkHz  Q Factor %.3lf", pass,
                      KOLTParam.f0, KOLTParam.Q);
        SetAutotuneStatus(text);
      }
    }
    // The bar counts down from 100 and is cleared after the loop.
    progress(100 - i * 100 / n);
    // The far end is not reached: 70 to 80 kHz upward in 1000 points stops at 79.99, while a
    // downward sweep starts at 80.
    const f64 f = upward ? start + (end - start) * i / n : end - (end - start) * i / n;
    KOLTParam.SetFrequency(f);
    // Read back from KOLTParam and converted to Hz, so x holds the frequency it reports, which may
    // differ from the one requested.
    x[i] = static_cast<f32>(KOLTParam.GetFrequency(-1) * 1000.0);
    // The second channel is stored backwards after the first: with 1000 points, point 0 goes to
    // index 1999 and point 999 to 1000. x is mirrored the same way so that the pairs match.
    if (mirror) x[n * channels - 1 - i] = x[i];
    // The long settling time applies to a single sweep and to the first repeated pass; later
    // passes go straight on.
    if (i == 0 && pass < 2)
      Delay_ms(static_cast<u32>(kFirstSettleMs));
    else
      Delay_us(step_us);
    for (i32 c = 0; c < channels; ++c) {
      f32 v;
      if (IntClk()) {
        v = c == 0 ? SimulatedAmplitude(start * 1000.0, end * 1000.0, x[i])
                   : SimulatedPhase(start * 1000.0, end * 1000.0, x[i]);
      } else {
        if (c > 0) Delay_us(step_us);
        i32 raw = 0;
        // After a failure the break leaves only the channel loop; the outer loop then ends because
        // Stopped also reports failed reads.
        ReadADCValue(static_cast<u16>(adc_channels[c]), static_cast<u16>(gains[c]), &raw);
        if (AutotuneReadFailed()) break;  // reported; the point has no value
        v = -ADC2real(static_cast<u32>(raw), SweepChannels[c].source, static_cast<i32>(gains[c]),
                      offsets[c], 1);
      }
      if (c == 0)
        y[i] = v;
      else
        y[n * channels - 1 - i] = v;
    }
  }
  SetAutotuneProgress(0);
  // Done on stopped sweeps too; it undoes one level of the caller's save.
  RestoreSweepADCSettings();
  KoltDebugUpdate();
  // A read that failed at the last point leaves a full loop but no curve.
  return i < n || AutotuneReadFailed() ? 1 : 0;
}

// Finds the peak and the two frequencies where the amplitude crosses 0.707 of it, and stores them
// with Q in KOLTParam. With in_place the item remains the caller's. Otherwise a copy takes over
// the curve as g_result and the item is freed; g_result stays null if the copy failed, and the
// caller then still owns the item.
void EvaluateQCurve(i16 phase_display, f32* x, f32* y, i32 n, ImageHeaderType* item,
                    bool in_place) {
  f32 ymax = 0.0f, ymin = 0.0f;
  const int peak = FirstMaximum(y, n, &ymax, &ymin);
  // About 1/sqrt(2) of the peak, the half-power points that define the width.
  const f32 threshold = 0.707f * ymax;
  f32 f1 = kNoCrossing, f2 = kNoCrossing;
  // Takes the first rising crossing from the left end, and below the first falling one after the
  // peak. There is no interpolation: the point to the left of the crossing is used.
  for (int i = 0; i < peak; ++i) {
    if (y[i] <= threshold && threshold <= y[i + 1]) {
      f1 = x[i];
      break;
    }
  }
  for (int i = peak; i <= n - 2; ++i) {
    if (y[i] >= threshold && threshold >= y[i + 1]) {
      f2 = x[i];
      break;
    }
  }
  // A peak at 75000 Hz with crossings at 74900 and 75100 gives Q = 75000 / 200 = 375. With a
  // crossing missing, or f2 not above f1, Q is 0, which is reported as a detection failure.
  const f64 q = f1 > 0.0f && f2 > f1 ? x[peak] / (static_cast<f64>(f2) - f1) : 0.0;
  KOLTParam.f0 = x[peak] / 1000.0;
  // The marker is kept unscaled: divided by 1000 it would be -1e17, which Missing does not
  // recognise.
  KOLTParam.f1 = f1 == kNoCrossing ? kNoCrossing : f1 / 1000.0;
  KOLTParam.f2 = f2 == kNoCrossing ? kNoCrossing : f2 / 1000.0;
  KOLTParam.Ymax = ymax;
  KOLTParam.Q = q;
  KOLTParam.SetFrequencyPeakStrPtr("%.3f", KOLTParam.f0);
  if (q == 0.0)
    KOLTParam.SetQFactorStrPtr("%s", "Detection failure");
  else
    KOLTParam.SetQFactorStrPtr("%.3f", q);
  // The phase half is rescaled to the amplitude's range so both fit one plot: with phase -90 to 90
  // and amplitude 0 to 2, phase 0 becomes 1. The measured phase values are overwritten.
  if (phase_display) {
    f32 pmin = y[n], pmax = y[n];
    for (i32 i = n; i < 2 * n; ++i) {
      pmin = std::fmin(pmin, y[i]);
      pmax = std::fmax(pmax, y[i]);
    }
    // A flat phase would divide by zero; with this huge range its points land on ymin.
    if (pmin >= pmax) pmax = pmin + 1e20f;
    for (i32 i = n; i < 2 * n; ++i) y[i] = (y[i] - pmin) * (ymax - ymin) / (pmax - pmin) + ymin;
  }
  const f32 f0_khz = static_cast<f32>(KOLTParam.f0);
  OnHostThread([&] {
    if (in_place) {
      ShowSpectrum(item);
      ClearInfoLines();
      return;
    }
    ImageHeaderType* result = CopyDataItem(item, GetLastDataItem());
    if (result == nullptr) {
      // No copy: the sweep item keeps its data and is freed by the caller.
      return;
    }
    result->cantileverPeakFreq = f0_khz;
    result->cantileverQ = static_cast<f32>(q);
    g_result = result;
    ShowSpectrum(result);
    item->specData = nullptr;  // the result item holds the data now
    FreeHeader(item);
  });
  if (Verbose())
    AutotuneTrace("DDSScan Result: PeakX=%.3f PeakY=%.3f Q1=%.3f Q2=%.3f\n", KOLTParam.f0,
                  KOLTParam.Ymax, KOLTParam.f1, KOLTParam.f2);
}

// Runs one sweep. `amplitude` is applied only when the unit is in mode 4 or 0. A result_handling
// of 0 discards the curve and 1 asks whether to keep it; other values leave it in g_result for the
// caller.
i16 FrequencySweep(i16 phase_display, f64 start, f64 end, i32 sweep_ms, i16 result_handling,
                   i16 check_phase, f64 amplitude) {
  // When an outer procedure has already stored the parameters, restoring them is left to that
  // procedure.
  bool stored = false;
  if (KOLTParam.IsStoreCurrentParam() == 0) {
    KOLTParam.StoreCurrentParam();
    stored = true;
  }
  // Only the pointer is dropped; an earlier result item is not erased.
  OnHostThread([] { g_result = nullptr; });
  const i16 mode = KOLTParam.GetMode();
  const bool fm_like = mode == 4 || mode == 0;
  const i32 channels = phase_display ? 2 : 1;
  SweepChannels[0] = {src::kAmplitude, 1};
  SweepChannels[1] = {src::kPhase, 1};
  // Both slots are saved even for one channel, matching the restore of both in DDSScan.
  SaveSweepADCSettings();
  SweepItem sw;
  const bool prepared =
      PrepareSweepItem(&sw, channels * kSweepPoints, channels, acq::kFrequencySweep);
  ImageHeaderType* item = sw.item;
  f32* y = sw.y;
  i16 result = 1;
  if (!prepared) {
    RestoreSweepADCSettings();
  } else {
    if (fm_like) {
      KOLTParam.SetMode(2);
      KOLTParam.SetAmpV(amplitude, 0);
      KoltDebugUpdate();
    }
    const i16 stopped = DDSScan(1, sweep_ms, phase_display, start, end, sw.x, y, kSweepPoints,
                                channels, sw.adc, sw.gains, sw.offsets, 0);
    // The mode is put back before the outcome is looked at, so a stopped sweep does not leave the
    // unit in mode 2.
    if (fm_like) {
      KOLTParam.SetMode(mode);
      KoltDebugUpdate();
    }
    if (stopped != 0) {
      ForgetSweepItem(item);
    } else {
      EvaluateQCurve(phase_display, sw.x, y, kSweepPoints, item, false);
      ImageHeaderType* kept = nullptr;
      OnHostThread([&] { kept = g_result; });
      // The result item is the sign that the curve changed hands; without it the sweep item is
      // still owned here.
      if (kept == nullptr) {
        ForgetSweepItem(item);  // the copy could not be made
      } else if (check_phase && phase_display && !fm_like && !IntClk() &&
                 y[kSweepPoints] < y[2 * kSweepPoints - 1]) {
        // The phase half is mirrored, so the test compares the last frequency with the first: a
        // phase lower at the end than at the start rejects the sweep and leaves the result at 1.
        // Rescaling did not change their order, and y is still valid because the result item holds
        // the same block.
        EraseResultItem();
      } else {
        result = 0;
        if (result_handling == 0) {
          EraseResultItem();
        } else if (result_handling == 1) {
          OnHostThread([kept] { SetCurrentData(kept); });
          // Without an open dialog the answer stays 0, and the curve is erased.
          i16 answer = 0;
          WaitForAutotuneInput(kept, &answer);
          if (answer == 1) {
            OnHostThread([kept, phase_display] {
              kept->oscSetting3048 = phase_display;
              DumpFreqScanDataToTempDirectory(kept, 0);
              DisplayImageInformation(kept);
              // From here the item is kept, so a later EraseResultItem must not reach it.
              g_result = nullptr;
            });
          } else {
            EraseResultItem();
          }
        }
      }
    }
  }
  if (stored) ReturnToStoredParam();
  if (IntClk() && !Stopped()) result = 0;
  vorlan::platform::GetClock().SleepMs(100);
  return result;
}

void FrequencySweep2(i16 phase_display, f64 start, f64 end, i32 sweep_ms) {
  KOLTParam.StoreCurrentParam();
  // Goes on until a pass is stopped or fails. Passes count from 1 because 0 selects the
  // single-sweep status text.
  for (i32 pass = 1; RepeatedSweepPass(phase_display, start, end, 1, pass, sweep_ms) == 0; ++pass) {
  }
  ReturnToStoredParam();
}

// Records the response against phase shift in two halves, rising with normal polarity and then
// falling with reversed polarity, over about ten seconds plus settling.
i16 PhaseScan(f64 from, f64 to, f32* x, f32* y, i32 n, i32 adc_channel, u32 gain, i32 offset) {
  KOLTParam.SetPhasePolRev(0);
  KoltDebugUpdate();
  Delay_ms(500);
  const std::int64_t step_us = 10000000 / n;
  const i32 half = n / 2;
  // For -135 to 135 degrees and 1000 points per half the step is 0.27 degrees.
  const f64 step = to * 2.0 / half;
  Progress progress;
  auto read = [&](i32 i, f64 sign) {
    if (IntClk()) {
      // 0.0174 converts degrees to radians. The sign is used only here, to imitate the reversed
      // polarity in the second half.
      y[i] = static_cast<f32>(std::sin(sign * x[i] * 0.0174) + WinRand() / 100000.0);
      return;
    }
    i32 raw = 0;
    ReadADCValue(static_cast<u16>(adc_channel), static_cast<u16>(gain), &raw);
    y[i] = -ADC2real(static_cast<u32>(raw), src::kAmplitude, static_cast<i32>(gain), offset, 1);
  };
  SetAutotuneStatus("Now scanning the phase shifter...");
  for (i32 i = 0; i < half && !Stopped(); ++i) {
    progress(100 - i * 100 / n);
    KOLTParam.SetPhaseShift(from + step * i);
    x[i] = static_cast<f32>(KOLTParam.GetPhaseShift(-1));
    if (i == 0)
      Delay_ms(500);
    else
      Delay_us(step_us);
    read(i, 1.0);
  }
  if (!Stopped()) {
    KOLTParam.SetPhasePolRev(1);
    KoltDebugUpdate();
    // The reversed polarity gets time to settle before its first reading.
    Delay_ms(500);
    for (i32 i = half; i < n && !Stopped(); ++i) {
      progress(100 - i * 100 / n);
      KOLTParam.SetPhaseShift(to - step * (i - half));
      x[i] = static_cast<f32>(KOLTParam.GetPhaseShift(-1));
      Delay_us(step_us);
      read(i, -1.0);
    }
  }
  SetAutotuneProgress(0);
  KoltDebugUpdate();
  // PhaseSweep saves only slot 0, so only that one is restored.
  RestoreSweepADC(0);
  return Stopped() ? 1 : 0;
}

i16 PhaseSweep(i16 show, i16* polarity) {
  bool stored = false;
  if (KOLTParam.IsStoreCurrentParam() == 0) {
    KOLTParam.StoreCurrentParam();
    stored = true;
  }
  constexpr i32 n = 2 * kSweepPoints;
  const bool second = SecondGenerationKolt();
  // The first half runs upward from `from` and the second downward from `to`.
  const f64 from = second ? 0.0 : -135.0, to = second ? 360.0 : 135.0;
  KoltDebugUpdate();
  Delay_ms(500);
  SweepChannels[0] = {src::kAmplitude, 1};
  SaveSweepADC(0);
  SweepItem sw;
  if (!PrepareSweepItem(&sw, n, 1, acq::kPhaseShift)) {
    // PhaseScan restores the ADC setting otherwise; here it is not reached.
    RestoreSweepADC(0);
    if (stored) ReturnToStoredParam();
    return 1;
  }
  f32* x = sw.x;
  f32* y = sw.y;
  ImageHeaderType* item = sw.item;
  KoltDebugUpdate();
  i16 result = 1;
  if (PhaseScan(from, to, x, y, n, sw.adc[0], sw.gains[0], sw.offsets[0]) != 0) {
    if (stored) ReturnToStoredParam();
  } else {
    f32 ymax = 0.0f;
    const int peak = FirstMaximum(y, n, &ymax, nullptr);
    // The second half was scanned with reversed polarity, so a peak there means that reversal
    // gives the larger response. `polarity` may be null.
    if (polarity) *polarity = peak >= kSweepPoints ? 1 : 0;
    KOLTParam.maxPhaseResponse = y[peak];
    KOLTParam.maxPhaseResponsePhase = x[peak];
    if (show)
      OnHostThread([item] {
        ShowSpectrum(item);
        ClearInfoLines();
      });
    // A peak of 10.0 or more counts as failure, the same limit at which FindFrequencyPeak reduces
    // the drive.
    result = KOLTParam.maxPhaseResponse < 10.0 ? 0 : 1;
    // Only the stored copy is dropped, without restoring it, so the response just found stays in
    // KOLTParam.
    if (stored) KOLTParam.ClearStoreCurrentParam();
  }
  ForgetSweepItem(item);
  return result;
}

// Replaces both filters of a first-generation unit, or puts them back when `low` is -1.0. One pair
// is remembered, so undo a replacement before making the next.
void SetAutotuneFilters(f64 low, f64 high) {
  if (SecondGenerationKolt()) return;
  if (low == -1.0) {
    KOLTParam.SetLPFrequency(g_saved_lp);
    KOLTParam.SetHPFrequency(g_saved_hp);
  } else {
    g_saved_lp = KOLTParam.GetLPFrequency(-1);
    g_saved_hp = KOLTParam.GetHPFrequency(-1);
    // Takes the smallest low-pass at or above `high` and the largest high-pass at or below `low`,
    // with 600 and 1 as the outer limits. For 290 and 310 that is 400 and 200.
    i16 lp = 600;
    for (i16 f : {50, 100, 150, 200, 300, 400, 500}) {
      if (f >= high) {
        lp = f;
        break;
      }
    }
    i16 hp = 1;
    for (i16 f : {400, 300, 200, 150, 100, 50, 10}) {
      if (f <= low) {
        hp = f;
        break;
      }
    }
    KOLTParam.SetLPFrequency(lp);
    KOLTParam.SetHPFrequency(hp);
  }
  KoltDebugUpdate();
}

void SetAutotuneBandPass(f64 khz) {
  // The centre is set in whole kHz, 75.8 becoming 75, before the filter is switched on. Values up
  // to 10, -1.0 among them, switch it off.
  if (khz > 10.0) {
    KOLTParam.SetBPFrequency(static_cast<i32>(khz));
    KOLTParam.SetBPF(1);
  } else {
    KOLTParam.SetBPF(0);
  }
  KoltDebugUpdate();
}

// Narrows in on the resonance in three stages: the full range with a falling drive until the peak
// fits the converter, then a window that shrinks until both crossings are resolved, and a slower
// final sweep sized by the measured width.
i16 FindFrequencyPeak(f64 start, f64 end, f64 amplitude) {
  SweepChannels[0] = {src::kAmplitude, 1};
  SweepChannels[1] = {src::kPhase, 1};
  // An outer save level; the sweeps below save and restore inside it.
  SaveSweepADCSettings();
  OnHostThread([] { stm_setHold(1); });
  KOLTParam.SetMode(2);
  KOLTParam.SetAmpV(amplitude, 0);
  KOLTParam.SetPhaseShift(0.0);
  KOLTParam.SetOSC(1);
  KoltDebugUpdate();
  // Smaller drives until the peak no longer saturates the converter.
  bool last = false;
  for (;;) {
    if (FirstGeneration())
      SetAutotuneFilters(start - 10.0, end + 10.0);
    else
      SetAutotuneBandPass(-1.0);
    if (FrequencySweep(0, start, end, 5000, 0, 0, amplitude) != 0) return 1;
    bool leave = true;
    // The drive is divided by 5 while the peak reaches 10.0: 1.0, 0.2, 0.04 and so on. Once it
    // would fall to 1e-5 or less it is set to 0.0001 for one last sweep, whose peak is accepted as
    // it is, so the loop ends.
    if (KOLTParam.Ymax >= 10.0 && !IntClk() && !last) {
      amplitude /= 5.0;
      if (amplitude <= 1e-5) {
        amplitude = 0.0001;
        last = true;
      }
      // Set here because FrequencySweep applies its amplitude only in modes 4 and 0, and mode 2
      // was selected above.
      KOLTParam.SetAmpV(amplitude, 0);
      KoltDebugUpdate();
      leave = false;
    }
    RestoreFilters();
    if (leave) break;
  }
  f64 span = 10.0;
  for (;;) {
    // Read again in each round, so the window is centred on the latest peak.
    const f64 f0 = KOLTParam.f0;
    FiltersAround(f0);
    if (FrequencySweep(0, f0 - span, f0 + span, 5000, 0, 0, amplitude) != 0 && !IntClk()) return 1;
    // f2 equals f0 when the point after the peak is already below the threshold, so the resonance
    // is narrower than the steps show. A missing crossing leaves the width unknown as well.
    const bool unresolved = KOLTParam.f1 == KOLTParam.f0 || KOLTParam.f2 == KOLTParam.f0 ||
                            Missing(KOLTParam.f1) || Missing(KOLTParam.f2);
    if (unresolved) {
      // Half-widths of 10, 5, 2.5, 1.25 and 0.625 kHz are tried; if the last also fails, the
      // search gives up.
      if (span <= 1.0) {
        ShowAutotuneFailure("Cannot Find the Frequency Peak!");
        return 1;
      }
      span /= 2.0;
      KOLTParam.f1 = KOLTParam.f2 = kNoCrossing;
    }
    RestoreFilters();
    if (!unresolved) break;
  }
  const f64 f0 = KOLTParam.f0;
  // Three times the wider side: f0 = 75.0 with crossings at 74.9 and 75.2 gives 0.6, a final sweep
  // from 74.4 to 75.6.
  span = std::fmax(3.0 * std::fabs(f0 - KOLTParam.f1), 3.0 * std::fabs(f0 - KOLTParam.f2));
  PeakSearchSpan = span;
  FiltersAround(f0);
  i16 result = 1;
  if (FrequencySweep(0, f0 - span, f0 + span, 10000, 0, 0, amplitude) == 0) {
    RestoreFilters();
    const f64 g0 = KOLTParam.f0, g1 = KOLTParam.f1, g2 = KOLTParam.f2;
    // Accepts a peak only within 1 to 1000 kHz and strictly between its crossings; a missing
    // crossing fails these tests.
    if (1.0 <= g0 && g0 <= 1000.0 && g1 >= 1.0 && g2 <= 1000.0 && g1 < g0 && g0 < g2) result = 0;
  }
  OnHostThread([] { g_result = nullptr; });
  return result;
}

// Writes the tuned values into the result item, shows them and lets the person title, keep or
// discard the curve. A failed tuning erases the item, and without an item nothing is shown.
void ShowAutotuneResult(i16 failed, i16 nc_mode) {
  if (failed != 0) {
    EraseResultItem();
    return;
  }
  ImageHeaderType* item = nullptr;
  OnHostThread([&] { item = g_result; });
  if (item == nullptr) return;
  char lines[5][96];
  std::snprintf(lines[0], sizeof lines[0], "%s Autotune Result (%s)", "Ravo-B",
                nc_mode ? "NC" : "AC");
  std::snprintf(lines[1], sizeof lines[1], "Frequency    %.3f [kHz]", KOLTParam.GetFrequency(-1));
  const f64 phase = KOLTParam.GetPhaseShift(-1);
  if (SecondGenerationKolt())
    std::snprintf(lines[2], sizeof lines[2], "Phase Shift  %.1f [deg]", phase);
  else
    std::snprintf(lines[2], sizeof lines[2], "Phase Shift  %.1f [deg] (%s)", phase,
                  KOLTParam.GetPhasePolRev(-1) != 0 ? "ON" : "OFF");
  std::snprintf(lines[3], sizeof lines[3], "Amplitude    %.4f [V]", KOLTParam.GetAmpV(-1, 0));
  f64 reference = 0.0;
  OnHostThread([&] { reference = stm_getCurrent(); });
  std::snprintf(lines[4], sizeof lines[4], "Reference   %.3f [V]", reference);
  f32 f0 = 0.0f, q = 0.0f;
  OnHostThread([&] {
    SetCurrentData(item);
    // The free amplitude is updated only outside FM mode; Q is updated in both cases.
    if (KOLTParam.IsFMMode() == 0) AutotuneForceRecord.freeAmplitude = KOLTParam.Ymax;
    AutotuneForceRecord.q = KOLTParam.Q;
    for (int i = 0; i < 5; ++i)
      strncpy0(item->comment[i], lines[i], static_cast<int>(sizeof item->comment[i]));
    f0 = item->cantileverPeakFreq;
    q = item->cantileverQ;
    ShowSpectrum(item);
  });
  char q_text[32];
  // EvaluateQCurve stores 0 when a crossing was not found.
  if (q == 0.0f)
    std::snprintf(q_text, sizeof q_text, "%s", "Detection failure");
  else
    std::snprintf(q_text, sizeof q_text, "%.3f", q);
  char text[96];
  std::snprintf(text, sizeof text, "Peak Frequency %.3f kHz (Q=%s)", f0, q_text);
  if (AutotuneCantiDlg* dialog = OpenAutotuneDialog()) dialog->ShowFinished(text, 0);
  bool auto_title = false;
  OnHostThread([&] { auto_title = qvSTM.AutoTitle != 0; });
  // Starts as accepted, so with automatic titles or no open dialog the curve is kept.
  i16 answer = 1;
  if (auto_title)
    OnHostThread([item] { GetDataWindowTitle(item, item->title, sizeof item->title, 1); });
  else
    WaitForAutotuneInput(item, &answer);
  if (answer == 1) {
    OnHostThread([item] {
      DumpFreqScanDataToTempDirectory(item, 0);
      DisplayImageInformation(item);
      // The item is kept now, so the pointer is dropped to protect it from a later erase.
      g_result = nullptr;
    });
  } else {
    EraseResultItem();
  }
}

f32 SimulatedAmplitude(f64 start, f64 end, f64 x) {
  // The nearest of 1024 steps across the range, so the peak is at the middle, k = 512.
  const i32 k = static_cast<i32>((x - start) / ((end - start) / 1024.0) + 0.5);
  if (k == 512) std::srand(static_cast<unsigned>(vorlan::platform::GetClock().UnixSeconds()));
  const f64 s = AutotuneSetting.acOutputTarget;
  const f64 d = k - 512.0;
  // A parabola with a little noise: an output target of -2 gives about 2 at the centre and about 0
  // at the ends.
  return static_cast<f32>(s * (d * d / (512.0 * 512.0) - 1.0 + WinRand() / 1e6));
}

// A straight line from 0 at the start to 180 at the end, 90 in the middle; the two limits must
// differ.
f32 SimulatedPhase(f64 start, f64 end, f64 x) {
  return static_cast<f32>(-((x - start) * (-180.0 / (end - start))));
}
