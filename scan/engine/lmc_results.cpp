// The results of an LMC measurement, made on the user-interface thread once
// the worker has ended: the spectra of the sweeps at one place (each
// channel's sweeps averaged), or the map with its force planes and, with a
// threshold, the image of where each curve hit it.
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "display/image_layout.h"
#include "display/spectrum_plot.h"
#include "scan/engine/lmc.h"
#include "scan/engine/lmc_header.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/start_scan.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_condition_record.h"

namespace {

constexpr u8 kLMCProcessCode = 51;

// The title: the display window's with AutoTitle, else asked (or given by a
// running macro); false when the prompt was cancelled.
bool TitleItem(ImageHeaderType* item, const char* caption) {
  // The window's title is filled in first, even when the prompt follows.
  GetDataWindowTitle(item, item->title, sizeof item->title, 1);
  return qvSTM.AutoTitle || EnterTitle(item, caption, nullptr) != 0;
}

}  // namespace

// Finishes the measurement after the worker's end: shows the last lines, decides whether the data
// are complete enough to keep, then passes the image to PostMapping or PostSweeps, each of which
// frees it or hands it over.
void CLMC::PostLMCScanProcessing() {
  // Set before the early exits, so a missing or discarded image also counts as processed.
  postProcessed = 1;
  if (!image) {
    ReportError(kInternalError, "%s", "CLMC::PostLMCScanProcessing LMCImagePtr is NULL");
    return;
  }
  ProcessNewLines();
  const i32 done = PointsDone();
  i32 rows = ny;
  if (done < nx * ny) {
    // An unfinished set of sweeps is dropped without asking; a map needs more than a third of its
    // points. For 128 x 128 that is over 5461: with 6000 done, 46 whole rows are kept and the last
    // 112 points are left out.
    if (IsMapping() && done > nx * ny / 3 && AskYesNo("Keep partial image?", true, false)) {
      rows = done / nx;
      image->partialRows = static_cast<u16>(rows + 1);
    } else {
      FreeScanImage(&image);
      return;
    }
  }
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  // Has to precede PostSweeps, which copies this header for each channel's spectrum.
  StoreLMCParamInHeader(image);
  GetDataWindowTitle(image, image->title, sizeof image->title, 1);
  if (IsMapping())
    PostMapping(rows);
  else
    PostSweeps();
}

// A raw row is one sweep with the channels side by side, so nx is channels times points. With 128
// points per channel, point 5 of channel 1 is in column 133. Each channel becomes a data item of
// its own, and the raw image is freed at the end.
void CLMC::PostSweeps() {
  const i32 np = nx / std::max(channels_, 1);
  const i32 amp = getHAgain();
  const i16* raw = reinterpret_cast<const i16*>(image->pixelData);
  // Mode 1 shows each channel in its own small window; a drive sweep has
  // one wide window.
  const bool curve = mode == kLMCForceCurve;
  const i32 width = curve ? 256 : 512, height = 256;
  for (i32 c = 0; c < channels_; ++c) {
    f32* spectrum = AllocateSpecMem(np);
    if (!spectrum) break;
    // One block holds both axes: np values of y, then np of x.
    f32* ys = spectrum;
    f32* xs = spectrum + np;
    i32 raw_min = std::numeric_limits<i32>::max(), raw_max = std::numeric_limits<i32>::min();
    // The maximum starts at the negative limit because min() of a float type is the smallest
    // positive value, which would hide negative data.
    f32 y_min = std::numeric_limits<f32>::max(), y_max = -std::numeric_limits<f32>::max();
    for (i32 i = 0; i < np; ++i) {
      i64 sum = 0;
      for (i32 r = 0; r < ny; ++r) sum += raw[static_cast<std::size_t>(r) * nx + c * np + i];
      // Averaged in raw units before conversion; the integer division drops the fraction.
      const i32 mean = static_cast<i32>(sum / ny);
      raw_min = std::min(raw_min, mean);
      raw_max = std::max(raw_max, mean);
      ys[i] = ADC2real(static_cast<u32>(mean), source_[c], gain[c], offset[c], amp);
      xs[i] = static_cast<f32>(GetXAxis(i, np));
      y_min = std::min(y_min, ys[i]);
      y_max = std::max(y_max, ys[i]);
    }
    // The shared image's range fields are set anew for each channel, before the copy below picks
    // them up.
    image->adcRawAtData0 = static_cast<u16>(raw_min);
    image->adcRawAtData65535 = static_cast<u16>(raw_max);
    image->dataAtRaw0 = y_min;
    image->dataAtRaw65535 = y_max;

    ImageHeaderType* item = CopyDataItem(image, GetLastDataItem());
    if (!item) {
      // No item owns the spectrum yet, so it is freed here; the raw image is still freed after the
      // loop.
      FreeSpecMem(spectrum);
      break;
    }
    // The spectrum owns its values; the sweeps stay with the raw image.
    item->pixelAllocated = 0;
    item->pixelData = nullptr;
    item->specData = spectrum;
    item->nx = static_cast<i16>(np);
    item->ny = 1;
    item->source = static_cast<u32>(GetDataSource(source_[c], acq::kLmc));
    AddImProc2List(item, kLMCProcessCode);
    SetCurrentData(item);

    // Force curve channels use windows 9, 10 and so on; the channels of a drive sweep all use
    // window 12.
    const u16 window = static_cast<u16>(curve ? 9 + c : 12);
    ap_OpenDisplayWindow(window, width, height, "Mapping (SPS)");
    SaveSpecPlotState();
    SpecPlot.plotWidth = width;
    SpecPlot.plotHeight = height;
    SetDisplayOffset(0, 0);
    ShowSpectrum(item);
    RestoreSpecPlotState();

    if (!TitleItem(item, item->title)) {
      // A cancelled title drops this channel alone. The neighbour must be looked up before the
      // item is erased; if the lookup returns the item itself, the last item becomes current
      // instead.
      ImageHeaderType* previous = PreviousDataItem(item);
      EraseCurrentData(item);
      SetCurrentData(previous != item ? previous : GetLastDataItem());
      continue;
    }
    if (SpotOnLastImage()) LinkToLastImage(item);
    ap_AnnounceDataItem(item, window);
    ap_ShowDisplayWindow(window, 1);
    DumpImageToTempDirectory(item, acq::kLmc, curve ? c : -1);
  }
  FreeScanImage(&image);
}

// Turns one hit record per pixel into an image of the sweep value at the hit. The image's data
// range must already span the sweep values, as it sets the first scaling; the result is then
// stretched to full contrast.
void CLMC::MakeThresholdImage(i32 rows) {
  const u8* hits = image->lmcThresholdHitData;
  const i32 np = SweepPoints();
  // Where no threshold was hit the curve went all the way: its turning
  // point (the end of a one-way sweep).
  const f64 deepest = GetXAxis(ThereAndBackRamp() ? np / 2 - 1 : np - 1, np);
  const f64 lo = image->dataAtRaw0, hi = image->dataAtRaw65535;
  const std::size_t kept = static_cast<std::size_t>(rows) * nx;
  u16 smallest = 65535, largest = 0;
  for (std::size_t p = 0; p < kept; ++p) {
    const u8* record = hits + p * kLMCHitRecordBytes;
    u16 state = 0;
    // The value sits at byte 6 of the record, not aligned for a float, hence the byte copies.
    f32 value = 0.0f;
    std::memcpy(&state, record, sizeof state);
    std::memcpy(&value, record + 6, sizeof value);
    // State 0 means no hit. With 128 points the substitute is point 63 of an out-and-back ramp, or
    // point 127 of a one-way one.
    const f64 v = state ? value : deepest;
    const f64 scaled = hi > lo ? (v - lo) / (hi - lo) * 65535.0 : 0.0;
    // Clamped before the cast, as converting an out-of-range value is undefined; adding 0.5 rounds
    // to nearest.
    const u16 pixel = static_cast<u16>(std::clamp(scaled, 0.0, 65535.0) + 0.5);
    image->pixelData[p] = pixel;
    smallest = std::min(smallest, pixel);
    largest = std::max(largest, pixel);
  }
  const std::size_t all = static_cast<std::size_t>(nx) * ny;
  // Without a kept pixel, smallest and largest still hold their inverted start values.
  if (kept == 0) return;
  // A flat image cannot be stretched, since the span would be zero; the unmeasured rows take the
  // same value.
  if (smallest == largest) {
    std::fill(image->pixelData + kept, image->pixelData + all, smallest);
    return;
  }
  // Stretched over the full range; the range follows.
  const f64 span = largest - smallest;
  for (std::size_t p = 0; p < kept; ++p)
    image->pixelData[p] = static_cast<u16>((image->pixelData[p] - smallest) * 65535.0 / span + 0.5);
  std::fill(image->pixelData + kept, image->pixelData + all, u16{0});
  // Uses the old limits saved in lo and hi. For a range of 0 to 100 with pixels from 13107 to
  // 52428, the new range is 20 to 80.
  image->dataAtRaw0 = static_cast<f32>(lo + smallest / 65535.0 * (hi - lo));
  image->dataAtRaw65535 = static_cast<f32>(lo + largest / 65535.0 * (hi - lo));
}

// Completes the map in place: title, size, the main image, then the range of each force plane. A
// cancelled title discards the whole map.
void CLMC::PostMapping(i32 rows) {
  if (!qvSTM.AutoTitle && EnterTitle(image, "LMC Mapping Scan", nullptr) == 0) {
    FreeScanImage(&image);
    return;
  }
  // The masked margin is not part of the image: a scan size of 1000 with nx 128 and hmask 32 gives
  // 800.
  image->scanSizeX = static_cast<f32>(condition.scanSize * nx / (nx + hmask));
  image->scanSizeY = static_cast<f32>(condition.scanSize * ny / (ny + vmask));

  // Topography (or the threshold image): scaled, its range from the
  // channel's ADC; force planes: each with its sweep value and range.
  const i32 amp = getHAgain();
  i32 mn = 0, mx = 0;
  f64 coefficients[3] = {};
  if (HasThresholdImage(image) && image->lmcThresholdHitData) {
    MakeThresholdImage(rows);
  } else if (ScaleScanImage(image, acq::kSpsMapping, 0, rows, src::kTopography, 0, &mn, &mx,
                            coefficients)) {
    image->adcRawAtData0 = static_cast<u16>(mn);
    image->adcRawAtData65535 = static_cast<u16>(mx);
    // Heights are made relative to the lowest point: -20 to 30 becomes 0 to 50. The low end is
    // needed for the subtraction, so it is zeroed afterwards.
    image->dataAtRaw0 = ADC2real(static_cast<u32>(mn), src::kTopography, gain[0], offset[0], amp);
    image->dataAtRaw65535 =
        ADC2real(static_cast<u32>(mx), src::kTopography, gain[0], offset[0], amp) -
        image->dataAtRaw0;
    image->dataAtRaw0 = 0.0f;
  }
  if (CITSHeaderType* set = image->mappingSetData) {
    const i32 points = SweepPoints();
    for (i32 i = 0; i < set->ImageCount; ++i) {
      CITSImageRecordType* record = CITSRecord(set, i);
      // Computed over the full points per sweep, so a plane keeps its own sweep value even when
      // the set holds fewer planes than points.
      record->Voltage = static_cast<f32>(GetXAxis(i, points));
      // Plane i is scaled as index i + 1, since 0 is the topography. A failure leaves that
      // record's range as it was and goes on with the next.
      if (!ScaleScanImage(image, acq::kSpsMapping, 0, rows, source_[1], static_cast<i16>(i + 1),
                          &mn, &mx, coefficients))
        continue;
      record->AdcLow = static_cast<i16>(mn);
      record->AdcHigh = static_cast<i16>(mx);
      record->DataMin = ADC2real(static_cast<u32>(mn), source_[1], gain[1], offset[1], amp);
      record->DataMax = ADC2real(static_cast<u32>(mx), source_[1], gain[1], offset[1], amp);
    }
  }

  // Comes last, because the steps above still write through the image pointer.
  HandOverWorkerImage(&image, acq::kLmc);
}
