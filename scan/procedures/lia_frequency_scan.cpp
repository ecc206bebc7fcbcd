#include "scan/procedures/lia_frequency_scan.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/key_state.h"
#include "base/memory.h"
#include "base/number_utils.h"
#include "base/strings.h"
#include "base/timers.h"
#include "display/spectrum_plot.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_variables.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_control.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_link.h"
#include "scan/procedures/autotune_thread.h"

namespace {

std::atomic<LiaSweepDialog*> g_dialog{nullptr};

constexpr i32 kLockInSource = src::kAux1;  // the lock-in's output
constexpr u32 kFirstStepMs = 500;
constexpr i32 kNoWaitSeconds = 35;

bool Simulated() { return IntLiaFlag.load() != 0; }

// The sweep item: a spectrum of N points made for the frequency-sweep mode,
// "LIA frequency scan"; null when it cannot be had.
ImageHeaderType* MakeSweepItem() {
  ImageHeaderType* item = nullptr;
  if (InitialiseRawDataBuffer(&item, acq::kFrequencySweep) != 0) return nullptr;
  FreeItemData(item);
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  item->specData = AllocateSpecMem(kLiaSweepPoints);
  if (item->specData == nullptr) {
    FreeHeader(item);
    return nullptr;
  }
  strncpy0(item->path, "LIA frequency scan", static_cast<int>(sizeof item->path));
  return item;
}

// The sweep proper, with the link held; the item's values are filled.
// Returns the number of points measured (below N when cancelled).
int Sweep(LiaSweepDialog& dialog, f64 start, f64 end, i16 sweep_seconds, f32* y, f32* x) {
  const i32 amp_gain = getHAgain();
  const f64 old_frequency = lia_getOscFreq(0, Simulated() ? 0 : 1);
  const i32 channel = CADCChannel::Source2Channel(kLockInSource);
  u32 gain = 1;
  i32 offset = 0;
  ADCChannels.GetGainOffset(&gain, &offset, kLockInSource);
  OnHostThread([] { OscilStop(); });
  WaitEscReleased();
  LockInLink.noReply = true;
  dialog.SetStatusText("Now scanning the frequency...");
  constexpr int n = kLiaSweepPoints;
  const i32 step_ms = (sweep_seconds - kNoWaitSeconds) * 1000 / n;
  int i = 0;
  for (; i < n && EscapeThread == 0; ++i) {
    dialog.SetProgress(100 - i * 100 / n);
    const f64 f = (end - start) * i / n + start;
    x[i] = static_cast<f32>(f);
    lia_setOscFreq(0, f);
    if (i == 0)
      Delay_ms(kFirstStepMs);
    else if (step_ms > 0)
      Delay_ms(static_cast<u32>(step_ms));
    i32 reading = 0;
    ReadADCValue(static_cast<u16>(channel), 1, &reading);
    y[i] = ADC2real(static_cast<u32>(reading), kLockInSource, static_cast<i32>(gain), offset,
                    amp_gain);
    if (Simulated()) y[i] += 0.01f;
  }
  // The flag goes first, so that the restoring command reads its reply and
  // the link is left with none unread.
  LockInLink.noReply = false;
  lia_setOscFreq(0, old_frequency);
  dialog.SetStatusText("Finishing");
  dialog.SetProgress(0);
  return i;
}

// The index of the peak of y (of |y| with `magnitude`), or -1.
int PeakIndex(const f32* y, bool magnitude) {
  std::vector<f32> work(y, y + kLiaSweepPoints);
  if (magnitude)
    for (f32& v : work) v = std::fabs(v);
  f32 peak = 0.0f;
  return FloatArrayMax(work.data(), &peak, static_cast<i16>(kLiaSweepPoints));
}

}  // namespace

void SetActiveLiaSweepDialog(LiaSweepDialog* dialog) { g_dialog = dialog; }

f64 lia_FrequencyScan(f64 start_khz, f64 end_khz, i16 sweep_seconds, u32 magnitude) {
  f64 result = -1.0;
  OnHostThread([] {
    scan_nx = kLiaSweepPoints;
    scan_ny = 1;
  });
  LiaSweepDialog* dialog = g_dialog;
  bool gain_saved = false;
  u32 saved_gain = 0;
  if (stm_isScanning() == 0 && dialog != nullptr) {
    OnHostThread([&saved_gain] {
      ScanChannels[0] = {kLockInSource, 1};
      saved_gain = ADCChannels.GetGain(kLockInSource);
    });
    gain_saved = true;
    // One transaction for the whole sweep: no other caller's bytes may come
    // between its steps.
    const LiaTransaction transaction;
    ImageHeaderType* item = nullptr;
    if (transaction.held()) OnHostThread([&item] { item = MakeSweepItem(); });
    if (item != nullptr) {
      f32* y = item->specData;
      f32* x = item->specData + kLiaSweepPoints;
      if (Sweep(*dialog, start_khz, end_khz, sweep_seconds, y, x) < kLiaSweepPoints) {
        OnHostThread([item] {
          FreeSpecMem(item->specData);
          FreeHeader(item);
        });
      } else {
        ImageHeaderType* kept = nullptr;
        OnHostThread([&kept, item, y] {
          kept = CopyDataItem(item, GetLastDataItem());
          FreeHeader(item);
          if (kept == nullptr) {
            FreeSpecMem(y);
          } else {
            SetCurrentData(kept);
          }
        });
        if (kept != nullptr) {
          if (const int peak = PeakIndex(y, magnitude != 0); peak >= 0) result = x[peak];
          OnHostThread([kept] { ShowSpectrum(kept); });
          i16 answer = 0;
          dialog->WaitForUserInput(kept, &answer);
          OnHostThread([kept, answer] {
            if (answer == 1) {
              DumpFreqScanDataToTempDirectory(kept, 1);
            } else {
              // PreviousDataItem gives the item itself when it has no neighbour.
              ImageHeaderType* previous = PreviousDataItem(kept);
              EraseCurrent();
              if (previous != kept) SetCurrentData(previous);
            }
          });
        }
      }
    }
  }
  WaitEscReleased();
  if (gain_saved) OnHostThread([saved_gain] { ADCChannels.SetGain(saved_gain, kLockInSource); });
  return result;
}
