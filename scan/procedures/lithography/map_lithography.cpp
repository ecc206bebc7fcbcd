/*
 * Writes a 512 x 512 level map with the probe and reads the surface back in the same pass. Each
 * row is written left to right by WritePoint, then read right to left by ReadTopography into a raw
 * image, then levelled into the map and the dialog. EscapeThread is 0 while the job runs and is
 * tested after each point. A completed image waits in Lithography.mapImage until
 * StoreMapLithographResult processes it, so that call belongs after a run that returned true.
 */
#include "scan/procedures/lithography/map_lithography.h"

#include <algorithm>
#include <cmath>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/timers.h"
#include "base/wait_cursor.h"
#include "scan/engine/acquisition_header.h"
#include "scan/engine/pre_scan.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/procedures/lithography/lithography_state.h"

namespace {

namespace pf = vorlan::platform;

constexpr int kSize = 512;
constexpr u32 kStageSTMDialogue = 2;

struct Topography {
  u16 channel = 0;
  u32 gain = 1;
  i32 offset = 0;
};

// The mean raw topography over the settle time (at least one read, and no
// more reads than microseconds).
u16 ReadTopography(const Topography& t, f64 settle_us) {
  // A gain of 16 or more is not passed to the converter: the channel is read at gain 1 and the
  // mean divided afterwards, by 16 for gain 16 and by 32 for anything above. With gain 32, a mean
  // of -640 becomes -20.
  const u16 gain = static_cast<u16>(t.gain >= 16 ? 1 : t.gain);
  // NaN, infinity and times below 1 us give a limit of 0, which the do loop turns into a single
  // read. Longer times are capped at 10 seconds.
  const i64 limit = settle_us >= 1.0 && std::isfinite(settle_us)
                        ? static_cast<i64>(std::fmin(settle_us, 1e7))
                        : 0;
  i64 start = 0;
  StartPerformanceCounter(&start);
  f64 sum = 0.0;
  i64 reads = 0;
  do {
    i32 raw = 0;
    ReadADCValue(t.channel, gain, &raw);
    // The cast to i16 restores the sign of the 16-bit sample, so values around zero average
    // correctly.
    sum += static_cast<i16>(raw);
    ++reads;
  } while (reads < limit && ElapsedMicroseconds(start) < limit);
  f64 mean = sum / static_cast<f64>(reads);
  if (t.gain >= 16) mean /= t.gain == 16 ? 16.0 : 32.0;
  return static_cast<u16>(static_cast<i16>(std::clamp(mean, -32768.0, 32767.0)));
}

void Wait(f64 us) {
  // The cap lies just under the i64 maximum, so the conversion cannot overflow; NaN fails the
  // first test and waits for nothing.
  if (us >= 1.0 && std::isfinite(us)) Delay_us(static_cast<i64>(std::fmin(us, 9.2e18)));
}

void WritePoint(const wint_MapLithographDataType& job, u8 level) {
  const bool gain_changes = job.stage == kStageSTMDialogue && job.writeGain != job.restGain;
  // The set-point is written only when the map is written with sample/hold 0. The three flags are
  // settled once here, so whatever was changed before the dwell is put back after it and nothing
  // else is touched.
  const bool setpoint_written = job.writeSampleHold == 0 && job.keepSetpoint == 0;
  const bool bias_written = job.keepBias == 0;
  if (gain_changes) stm_setCurrentAmpGain(static_cast<u16>(job.writeGain));
  if (setpoint_written)
    stm_setCurrent(job.useLevelTables ? job.setpointLevel[level]
                   : level            ? job.setpointNonZero
                                      : job.setpointZero);
  if (bias_written) {
    const f64 volts = job.useLevelTables ? job.biasLevel[level]
                      : level            ? job.biasNonZero
                                         : job.biasZero;
    // With highBias the level's voltage is divided by 20 before output: 10 V goes out as 500 mV.
    SetBiasVolts(job.highBias ? volts / 20.0 : volts);
  }
  Wait(job.dwellTime);
  if (bias_written) SetBiasVolts(job.restBias);
  if (gain_changes) stm_setCurrentAmpGain(static_cast<u16>(job.restGain));
  if (setpoint_written) stm_setCurrent(job.restSetpoint);
  Wait(job.settleTime);
}

void MoveTo(int x, int y, i32 kind) {
  // One map point is two spot units, so columns 0..511 land on spots 0..1022.
  ap_ShowTipPosition(static_cast<u16>(2 * x), static_cast<u16>(2 * y), kind);
  stm_setspotx(static_cast<u16>(2 * x));
  stm_setspoty(static_cast<u16>(2 * y));
}

// The row levelled and drawn into the dialog over the client rows of image
// row y, with a green line below.
void PreviewRow(LithoDialog& dialog, const u8* levels, int y) {
  pf::DeviceContext* dc = dialog.Dc();
  if (!dc) return;
  const int width = dc->Width();
  const int top = static_cast<int>(2 * y / dialog.ScaleY());
  // At least one client row is painted, even when the client is lower than 512 pixels and two
  // image rows fall on the same pixel.
  const int bottom = std::max(top + 1, static_cast<int>(2 * (y + 1) / dialog.ScaleY()));
  for (int px = 0; px < width; ++px) {
    const u8 v = levels[std::min(kSize - 1, px * kSize / std::max(width, 1))];
    for (int py = top; py < bottom; ++py) dc->SetPixel(px, py, pf::Rgb(v, v, v));
  }
  dialog.Line(0, 2 * (y + 1) + dialog.ScaleY(), kLastSpot, 2 * (y + 1) + dialog.ScaleY(), kGreen);
}

}  // namespace

void LevelMapRow(const u16* row, u8* levels) {
  i32 levelled[kSize];
  // The tilt is taken from the two end points alone. A row going from 1000 to 1512 has slope 1, so
  // its last point becomes 1512 - 511 = 1001, level with the first. Results below 0 are clamped,
  // which can flatten low points.
  const f64 slope = (static_cast<f64>(row[kSize - 1]) - row[0]) / kSize;
  i32 lo = 65534, hi = 0;
  for (int x = 0; x < kSize; ++x) {
    const i32 v = std::clamp(static_cast<i32>(row[x] - std::ceil(slope * x)), 0, 65534);
    levelled[x] = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The row's own range is stretched over 0..255. With lo 200 and hi 300, a value of 250 gives 50
  // * 256 / 100 = 128, while hi itself gives 256 and is cut to 255.
  for (int x = 0; x < kSize; ++x) {
    // A flat row has no contrast to scale: it is drawn at the lowest level.
    const i32 scaled = hi > lo ? (levelled[x] - lo) * 256 / (hi - lo) : 0;
    levels[x] = static_cast<u8>(std::min(scaled, 255));
  }
}

bool DoMapLithograph(LithoDialog& dialog, wint_MapLithographDataType& job) {
  EscapeThread = 0;
  // Autoset is off during the run; the earlier setting is put back on both ways out, including a
  // failed buffer allocation.
  const u8 autoset = ADCChannels.GetAutoset(src::kTopography);
  ADCChannels.SetAutoset(0, src::kTopography);
  CaptureSPMCondition();
  scan_nx = scan_ny = kSize;
  ImageHeaderType* image = nullptr;
  if (InitialiseRawDataBuffer(&image, acq::kImage512) != 0) {
    ADCChannels.SetAutoset(autoset, src::kTopography);
    EscapeThread = 1;
    return false;
  }
  DoPreScan(1);
  Topography topography;
  topography.channel = static_cast<u16>(CADCChannel::Source2Channel(src::kTopography));
  ADCChannels.GetGainOffset(&topography.gain, &topography.offset, src::kTopography);
  const f64 base_x = stm_getXOffset(), base_y = stm_getYOffset();
  stm_setfinexy(base_x, base_y);
  InitManipulationPosition(0, 0, true);
  ap_SetHourGlass(1);

  auto* pixels = static_cast<u16*>(image->pixelData);
  int rows = 0;
  bool escaped = false;
  for (int y = 0; y < kSize && !escaped; ++y) {
    if (job.writeSampleHold != job.restSampleHold) {
      stm_setMainSampleHold(job.writeSampleHold);
      Delay_ms(10);
    }
    for (int x = 0; x < kSize && !escaped; ++x) {
      MoveTo(x, y, x == 0 ? 2 : -1);
      // The map is indexed from its last row: spot row 0 takes map row 511. The read-back below
      // must use the same index, or the levels would land on a different row than the one written.
      WritePoint(job, job.map[kSize - 1 - y][x]);
      if (EscapeThread) {
        ap_ShowTipPosition(static_cast<u16>(2 * x), static_cast<u16>(2 * y), 1);
        escaped = true;
      }
    }
    // This stands outside the point loop, so the resting sample/hold returns even when an escape
    // cut the row short.
    if (job.writeSampleHold != job.restSampleHold) stm_setMainSampleHold(job.restSampleHold);
    for (int x = kSize - 1; x >= 0 && !escaped; --x) {
      MoveTo(x, y, x == kSize - 1 ? 3 : -1);
      const u16 raw = ReadTopography(topography, job.settleTime);
      if (pixels) pixels[y * kSize + x] = ConvertRawSample2Im(raw);
      if (EscapeThread) {
        ap_ShowTipPosition(static_cast<u16>(2 * x), static_cast<u16>(2 * y), 1);
        escaped = true;
      }
    }
    if (escaped) break;
    if (pixels) {
      // The written levels are replaced by the read-back ones. A caller who wants to run the same
      // map again needs its own copy.
      LevelMapRow(pixels + y * kSize, job.map[kSize - 1 - y]);
      PreviewRow(dialog, job.map[kSize - 1 - y], y);
    }
    ++rows;
  }
  // A row counts only once it is fully read back, so an escape during the last row's read still
  // discards the image.
  const bool completed = rows == kSize;
  if (completed) {
    // Only one result is kept: a completed run frees an earlier image not yet stored, while an
    // escaped run leaves that image in place.
    if (Lithography.mapImage) FreeScanImage(&Lithography.mapImage);
    Lithography.mapImage = image;
  } else {
    FreeScanImage(&image);
  }
  dialog.Text("The probe is moving to initial position now.");
  ap_SetHourGlass(0);
  InitManipulationPosition(0, 0, false);
  stm_setScanEnable(0);
  stm_setfinexy(base_x, base_y);
  ADCChannels.SetAutoset(autoset, src::kTopography);
  EscapeThread = 1;
  return completed;
}

void StoreMapLithographResult() {
  if (!Lithography.mapImage) return;
  // The image is processed as the finished single scan of the image mode
  // that made it: every row, topography in the first channel.
  const ScanChannelType saved = ScanChannels[0];
  // Process works from the shared scan settings, so they are set up for this image first; the
  // first channel and StopAtEndOfScan are put back afterwards.
  ScanChannels[0] = {src::kTopography, 1};
  scan_nx = scan_ny = kSize;
  CurLineProc = 0;
  StopAtEndOfScan = 1;
  Process(&Lithography.mapImage, acq::kImage512, 1);
  StopAtEndOfScan = 0;
  ScanChannels[0] = saved;
  if (ImageHeaderType* item = GetCurrentData()) item->scanDirection = 0;
  // Process was given the slot's address and may have cleared it, hence the second test before
  // freeing.
  if (Lithography.mapImage) FreeScanImage(&Lithography.mapImage);
}
