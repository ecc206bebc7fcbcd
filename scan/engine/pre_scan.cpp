/*
 * Reads the data sources before a scan and sets their ADC offsets, and gains when interactive, to
 * fit what it saw. DoPreScan saves the feedback and spot settings, takes either one reading at the
 * present spot or a raster over the scan area, hands the ranges to SetFromRanges and restores what
 * it saved. The interactive raster runs when PreScanNeeded finds a changed area, with settings
 * chosen by PreScanSettingIndex. The host reads and writes those settings through
 * GetPreScanSettings and SetPreScanSettings; g_memory and g_clocks carry the last area and the
 * clock tables between calls.
 */
#include "scan/engine/pre_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/key_state.h"
#include "base/messages.h"
#include "base/timers.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_condition_record.h"

namespace {

// The examined data sources, in order.
constexpr i32 kSources[] = {src::kTopography, src::kForce,     src::kFriction,
                            src::kAmplitude,  src::kFrequency, src::kPhase,
                            src::kAux1,       src::kAux2,      src::kAux3};
constexpr int kSourceCount = sizeof kSources / sizeof kSources[0];

// Stands for "no area yet"; a real scan area differs from it, so the next check reports a change.
constexpr f64 kForgotten = -999999.0;
constexpr i32 kRasterLines = 32;
constexpr i32 kRasterPoints = 32;
// The farthest spot coordinate of the raster: the last of 32 columns lies at 31 * 1022 / 31 =
// 1022.
constexpr i32 kSpotSpan = 1022;

// The scan area of the last pre-scan.
struct ChangeMemory {
  f64 scanSize = kForgotten, xOffset = kForgotten, yOffset = kForgotten, angle = kForgotten;
};
ChangeMemory g_memory;

// The tip-speed tables of the nine entries; their current index is the
// stored clock index of the entry (PreScanSettings).
CClockTable g_clocks[kPreScanEntries];

// A comparison that cannot be ordered (NaN) counts as a change.
bool Differs(f64 a, f64 b) { return !(a == b); }

// The limits start beyond any expected code, so that the first reading replaces both. The gain and
// offset are those from before the pre-scan, kept here to be put back.
struct SourceRange {
  i32 minimum = 0xFFFFFF, maximum = -0xFFFFFF;
  f64 sum = 0.0;
  u32 gain = 1;
  i32 offset = 0;
};

// The gain that fits a range of r (the larger distance from the offset,
// in units of the 10 V input).
u32 FittingGain(i32 source, f64 r) {
  // The limits double as the gain halves, so a chosen gain above 1 fills less than half of the
  // input: r = 0.05 gives gain 8 and 0.4 of the range. Gains 16 and 32 are used for topography
  // only.
  if (source == src::kTopography) {
    if (r < 0.015625) return 32;
    if (r < 0.03125) return 16;
  }
  if (r < 0.0625) return 8;
  if (r < 0.125) return 4;
  if (r < 0.25) return 2;
  return 1;
}

// Converted through a signed integer, because turning a negative floating-point value directly
// into an unsigned one is undefined. A mean loses its fraction here.
i32 WholeMillivolts(f64 code) {
  return static_cast<i32>(ADC2Volts(static_cast<u32>(static_cast<i32>(code)), 1, 0) * 1000.0f);
}

// The tip's step (spot units) and the delay per step for an entry's clock.
void SpotStepping(const CClockTable& clock, i64* delay_us, i32* step) {
  // Single steps are tried first; when the delay falls below 2 us the step grows to 4 and then 16
  // units. A period of 1000 us gives 0 us at step 1 but 3 us at step 4. If even step 16 leaves no
  // delay, the step returns to 1.
  const f64 period = clock.GetCurrentClock_us();
  i32 s = 1;
  i64 d = static_cast<i64>(period / (1023.0 / s));
  if (d < 2) {
    s = 4;
    d = static_cast<i64>(period / (1023.0 / s));
  }
  if (d < 2) {
    s = 16;
    d = static_cast<i64>(period / (1023.0 / s));
  }
  if (d == 0) s = 1;
  *delay_us = d;
  *step = s;
}

// The raster's readings; false when ESC stopped it.
bool Raster(SourceRange (&ranges)[kSourceCount], bool interactive, i32 lines, i32 points, i64 delay,
            i32 step) {
  for (i32 r = 0; r < lines; ++r) {
    // ESC is looked at between lines, so a line that has begun is finished.
    if (IsEscPressed()) return false;
    if (interactive)
      ap_ShowProgress("Please wait for Pre Scan ...", static_cast<u16>(r * 100 / lines), 0);
    for (i32 c = 0; c < points; ++c) {
      // Without interaction the tip is not moved; the sources are read where it stands.
      if (interactive) {
        const i32 y = lines > 1 ? r * kSpotSpan / (lines - 1) : 0;
        i32 x = points > 1 ? c * kSpotSpan / (points - 1) : 0;
        // Odd lines run backwards, so the tip goes on from the end of the last line instead of
        // crossing the area.
        if (r % 2 == 1) x = kSpotSpan - x;
        SlowSetSpot(static_cast<i16>(x), static_cast<i16>(y), delay, step, 0);
      }
      for (int k = 0; k < kSourceCount; ++k) {
        i32 code = 0;
        ReadADCValue(static_cast<u16>(CADCChannel::Source2Channel(kSources[k])), 1, &code);
        SourceRange& range = ranges[k];
        range.sum += code;
        range.minimum = std::min(range.minimum, code);
        range.maximum = std::max(range.maximum, code);
      }
    }
  }
  return true;
}

// Each source's new offset (and, interactive, its gain) from what it saw.
void SetFromRanges(const SourceRange (&ranges)[kSourceCount], bool interactive, i32 samples) {
  for (int k = 0; k < kSourceCount; ++k) {
    const i32 source = kSources[k];
    const SourceRange& range = ranges[k];
    const i32 minimum = WholeMillivolts(range.minimum);
    const i32 maximum = WholeMillivolts(range.maximum);
    const i32 mean = WholeMillivolts(range.sum / samples);
    // The measured mean becomes the offset only where the source permits it and its autoset is on;
    // otherwise the present offset stays and the gain is fitted around that.
    const bool settable = CADCChannel::CanSetOffset(source) && ADCChannels.GetAutoset(source) != 0;
    const i32 offset = settable ? mean : ADCChannels.GetOffset(source);
    u32 gain = ADCChannels.GetGain(source);
    if (interactive) {
      // The larger distance from the offset counts. With -300 to 500 mV and an offset of 100 mV it
      // is 400 mV, so r = 0.04 and the gain becomes 8.
      const f64 r = std::max(std::abs(minimum - offset), std::abs(maximum - offset)) / 10000.0;
      gain = FittingGain(source, r);
    }
    ADCChannels.SetGainOffset(gain, offset, source);
    if (DebugFlag)
      TracePrintf("Pre Scan.  Set src=%d gain=%d offset=%d\n", static_cast<int>(source),
                  static_cast<int>(gain), static_cast<int>(offset));
  }
}

}  // namespace

// Three groups of three: 0 for the AC-type modes, 3 for contact, 6 for STM, plus 0, 1 or 2 for the
// scan size. Contact at size 5000 gives 3 + 1 = 4. An unknown mode is reported and uses group 0.
i32 PreScanSettingIndex(i32 stage, i32 afm_mode, f64 scan_size) {
  i32 base = 0;
  if (stage == kStageSTM) {
    base = 6;
  } else if (afm_mode == static_cast<i32>(afm::kContact)) {
    base = 3;
  } else if (afm_mode != static_cast<i32>(afm::kAc) && afm_mode != static_cast<i32>(afm::kNcAfm) &&
             afm_mode != static_cast<i32>(afm::kFms) && afm_mode != static_cast<i32>(afm::kPhase)) {
    ReportError(kInternalError, "DoPreScan %d", static_cast<int>(afm_mode));
  }
  const i32 size_class = scan_size >= 10000.0 ? 2 : scan_size >= 1000.0 ? 1 : 0;
  return base + size_class;
}

// Asking also remembers the area, so a second call without a change returns 0. A reset forgets it
// without storing the present one, so the next plain call returns 1 too. While pre-scan is
// disabled the result is 0 and the memory is untouched.
u8 PreScanNeeded(u8 reset) {
  if (qvSTM.preScanEnabled == 0) return 0;
  if (reset != 0) {
    g_memory = ChangeMemory{};
    return 1;
  }
  const ChangeMemory now{stm_getScanSize(), stm_getXOffset(), stm_getYOffset(),
                         static_cast<f64>(stm_getScanAngle())};
  const bool changed = Differs(now.scanSize, g_memory.scanSize) ||
                       Differs(now.xOffset, g_memory.xOffset) ||
                       Differs(now.yOffset, g_memory.yOffset) || Differs(now.angle, g_memory.angle);
  g_memory = now;
  return changed ? 1 : 0;
}

// With interaction off or pre-scan disabled, a single reading per source still renews the offsets.
// An interactive request on an unchanged area reads nothing, but the restoring steps and the
// finish notice still run.
void DoPreScan(u8 interactive_request) {
  const u32 loop_gain = getLoopGain();
  const f64 filter = stm_getFBfilter();
  const i16 scan_enable = stm_getScanEnable();
  const u16 spot_x = stm_getspotx(), spot_y = stm_getspoty();
  const bool interactive = interactive_request != 0 && qvSTM.preScanEnabled != 0;

  i32 lines = 1, points = 1, step = 1;
  i64 delay = 0;
  bool run = true;
  if (interactive) {
    run = PreScanNeeded(0) == 1;
    if (run) {
      const i32 index = PreScanSettingIndex(StageMode.load(), stm_getAFMMode(), stm_getScanSize());
      stm_setLoopGain(PreScanSettings.second[index]);
      stm_setFBfile(Wint2FBFilter(PreScanSettings.first[index]));
      g_clocks[index].nCurrent = static_cast<i32>(PreScanSettings.clockIndex[index]);
      SpotStepping(g_clocks[index], &delay, &step);
      stm_setScanEnable(1);
      lines = kRasterLines;
      points = kRasterPoints;
    }
  }
  if (run) {
    SourceRange ranges[kSourceCount];
    // Gain 1 and offset 0 put the readings of all sources on one scale, which WholeMillivolts
    // assumes.
    for (int k = 0; k < kSourceCount; ++k) {
      ADCChannels.GetGainOffset(&ranges[k].gain, &ranges[k].offset, kSources[k]);
      ADCChannels.SetGainOffset(1, 0, kSources[k]);
    }
    Delay_ms(10);
    const bool complete = Raster(ranges, interactive, lines, points, delay, step);
    // Put back before SetFromRanges, which reads the current gain and offset for whatever it does
    // not change. After ESC these restored values simply remain.
    for (int k = 0; k < kSourceCount; ++k)
      ADCChannels.SetGainOffset(ranges[k].gain, ranges[k].offset, kSources[k]);
    if (interactive) ap_CloseProgress();
    if (complete) SetFromRanges(ranges, interactive, lines * points);
    if (interactive) ap_RefreshParamDisplays();
  }
  // The tip returns while the pre-scan's loop gain, filter and scan enable still apply; they are
  // restored after the move.
  SlowSetSpot(static_cast<i16>(spot_x), static_cast<i16>(spot_y), delay, step, 0);
  stm_setScanEnable(scan_enable);
  stm_setLoopGain(loop_gain);
  stm_setFBfile(filter);
  ap_PreScanFinished();
}

// Brings the tables up to date before copying them out: the current index comes from the stored
// settings, and a clock is offered now only if it is usable for the 512 image and the table
// permits it. The result is 1 even for a null pointer.
i32 GetPreScanSettings(PreScanSettingsType* settings) {
  if (!settings) return 1;
  for (int e = 0; e < kPreScanEntries; ++e) {
    CClockTable& table = g_clocks[e];
    table.nCurrent = static_cast<i32>(PreScanSettings.clockIndex[e]);
    for (int i = 0; i < CClockTable::kEntries; ++i) {
      const bool usable =
          stm_get_pix_no(i, acq::kImage512) >= 0 && stm_pixNoChanged(acq::kImage512, i) == 0;
      table.allowedNow[i] = usable && table.allowed[i] ? 1 : 0;
      table.preferredNow[i] = usable && table.preferred[i] ? 1 : 0;
    }
    settings->filterIndex[e] = PreScanSettings.first[e];
    settings->loopGain[e] = PreScanSettings.second[e];
    std::memcpy(settings->clockTable[e], &table, sizeof table);
  }
  return 1;
}

// The tables are copied first, because the stored clock index is then taken from the new table.
// DoPreScan and GetPreScanSettings load it back from there.
i32 SetPreScanSettings(const PreScanSettingsType* settings) {
  if (!settings) return 1;
  for (int e = 0; e < kPreScanEntries; ++e) {
    std::memcpy(&g_clocks[e], settings->clockTable[e], sizeof g_clocks[e]);
    PreScanSettings.first[e] = settings->filterIndex[e];
    PreScanSettings.second[e] = settings->loopGain[e];
    PreScanSettings.clockIndex[e] = static_cast<u32>(g_clocks[e].nCurrent);
  }
  return 1;
}

// Forgets the area and the clock tables but leaves the stored settings alone; the current clock
// index is taken from them again at the next use.
void ResetPreScan() {
  g_memory = ChangeMemory{};
  for (CClockTable& table : g_clocks) table = CClockTable{};
}
