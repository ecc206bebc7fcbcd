// Frequency and phase sweeps of the KOLT amplifier unit: the oscillator
// (or the phase shifter) is stepped while the cantilever's amplitude and
// phase signals are read through the A/D converter; the peak, its 0.707
// crossings and the Q factor are evaluated; the autotunes' peak search
// narrows in on the resonance. Everything here runs on an autotune worker;
// the data items, the display and the controller are reached through the
// host's thread (autotune_thread.h).
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The sweep channel list: entry 0 the amplitude (source 128), entry 1 the
// phase (source 512).
struct SweepChannelType {
  i32 source;
  i32 enabled;
};
extern SweepChannelType SweepChannels[2];
inline constexpr int kSweepPoints = 1024;

// What the force conversion (dl_CalcRMS2Force) reads of the last autotune,
// recorded with its result: the free amplitude (the sweep's peak; an FM-mode
// autotune keeps the one before) and the Q factor (0 while an NC autotune
// runs). Host's thread.
struct ForceConversionRecord {
  f64 freeAmplitude = 0.0;
  f64 q = 0.0;
};
extern ForceConversionRecord AutotuneForceRecord;

// Half-width (kHz) of the window around f0 that the last peak search used.
extern f64 PeakSearchSpan;

// A single A/D read the board fails during an autotune or sweep (its status
// reported through the catalogue where it failed) ends the procedure through
// its failure path, as Stop does, but as a failure: no point of a curve and
// no tuning step goes on from the preset value of a read that did not
// happen. The worker marks where its procedure begins.
void BeginAutotuneReads();
bool AutotuneReadFailed();
// Stop pressed or a read failed since the procedure began: its loops end.
bool AutotuneInterrupted();

// Returns the unit to the parameter set that the caller stored and drops
// the set, so that the next sweep stores (and restores) its own.
void ReturnToStoredParam();

// A reading of a source: the negated physical value of one A/D conversion.
f64 ReadSweepSource(i32 source);
// One conversion of a source's ADC with the gain and offset in use.
u32 ReadSweepRaw(i32 source, u32* gain, i32* offset);
// Saves the ADC settings of the sweep sources (gain 1, offset 0 during the
// sweep) and writes them back.
void SaveSweepADCSettings();
void RestoreSweepADCSettings();

i16 PrepareSweepDataItem(ImageHeaderType** item, f32** x, f32** y, i32 channels, i32 adc_channels[],
                         u32 gains[], i32 offsets[], i32 mode);

// A sweep's item and its channels' converters, prepared on the host's
// thread for `points` points (the scan's point count) from the worker.
struct SweepItem {
  ImageHeaderType* item = nullptr;
  f32* x = nullptr;
  f32* y = nullptr;
  i32 adc[2] = {};
  u32 gains[2] = {};
  i32 offsets[2] = {};
};
[[nodiscard]] bool PrepareSweepItem(SweepItem* sweep, i32 points, i32 channels, i32 mode);
// Frees the item and its spectrum memory (host's thread).
void ForgetSweepItem(ImageHeaderType* item);
i16 DDSScan(i16 upward, i32 sweep_ms, i16 mirror, f64 start_khz, f64 end_khz, f32* x, f32* y, i32 n,
            i32 channels, const i32 adc_channels[], const u32 gains[], const i32 offsets[],
            i32 pass);
void EvaluateQCurve(i16 phase_display, f32* x, f32* y, i32 n, ImageHeaderType* item, bool in_place);
// Result handling 0 discards the item, 1 asks for a title and saves or
// discards it, 2 keeps it as the result item. 0 complete, 1 failed or
// stopped.
i16 FrequencySweep(i16 phase_display, f64 start_khz, f64 end_khz, i32 sweep_ms, i16 result_handling,
                   i16 check_phase, f64 amplitude_v);
// Repeats sweeps, evaluated in place, until the person presses Stop.
void FrequencySweep2(i16 phase_display, f64 start_khz, f64 end_khz, i32 sweep_ms);
i16 PhaseScan(f64 from_deg, f64 to_deg, f32* x, f32* y, i32 n, i32 adc_channel, u32 gain,
              i32 offset);
i16 PhaseSweep(i16 show, i16* polarity);
// The autotunes' peak search: 0 found (KOLTParam f0, f1, f2), 1 failure.
i16 FindFrequencyPeak(f64 start_khz, f64 end_khz, f64 amplitude_v);
void SetAutotuneFilters(f64 low_khz, f64 high_khz);
void SetAutotuneBandPass(f64 khz);
// Shows (or on failure erases) the result item of the last sweep and asks
// for its title.
void ShowAutotuneResult(i16 failed, i16 nc_mode);
// The curves of the internal-clock option.
f32 SimulatedAmplitude(f64 start_hz, f64 end_hz, f64 x_hz);
f32 SimulatedPhase(f64 start_hz, f64 end_hz, f64 x_hz);

// A progress value 0..100 from a ratio that may be out of range or not a
// number (a vanished signal), so that no conversion of inf reaches an int.
i32 ProgressPercent(f64 value);
