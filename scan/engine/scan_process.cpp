/*
 * Turns the raw values of a finished scan into list items with physical ranges, then titles, saves
 * or erases them. Process chooses a path by acquisition mode: single images and mappings end in
 * KeepImage, multi-channel scans are split into separate items, and curves are averaged into one
 * spectrum. The image paths share ScaleScanImage, whose raw range is converted to physical values
 * for the header. KeepImage hands the pixel block from the slot to the new item, so slot, item and
 * pixelAllocated must change together. LastImageId and LastTitle carry over from one call to the
 * next.
 */
#include "scan/engine/scan_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/file_sequence.h"
#include "base/history.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/image_levelling.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "display/mode_texts.h"
#include "display/spectrum_plot.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/kolt_unit.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/sps_settings.h"
#include "scan/engine/start_scan.h"
#include "scan/engine/status_line.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"

i16 ProcessingScan = 0;
// Id of the last titled image, or of the one in window 0 for a multi-channel scan; -1 before there
// is one. Later spectra are linked to it. The item may have been erased since, so SpotOnLastImage
// looks the id up before it is used.
i32 LastImageId = -1;
// KeepTitle fills this after an item is titled, and AskTitle offers it at the next prompt. While
// it is empty the default title of the mode is offered instead.
char LastTitle[40] = "";

namespace {

// History code of the plane subtraction at the end of a scan.
constexpr u8 kPlaneSubtractedCode = 22;

// An LMC threshold image: the LMC object maps force curves (mode 8), the
// item's hold flag is clear and one of its thresholds is enabled.
bool IsLMCThresholdImage(const ImageHeaderType* item) {
  if (LMCModeOfObject() != 8) return false;
  i16 hold = 0;
  // The hold flag is the first two bytes of lmcSettings; memcpy reads them whatever the alignment
  // of the block.
  std::memcpy(&hold, item->lmcSettings, sizeof hold);
  return hold == 0 && (item->lmcThreshold1On || item->lmcThreshold2On);
}

// Raw pixels are stored as u16 but hold signed codes: 65535 stands for -1 and 32768 for -32768.
// Minimum, maximum and differences must be taken on the signed value, or negative codes would rank
// above positive ones.
i16 Signed(u16 v) { return static_cast<i16>(v); }

// Rows outside first..last take the value.
void FillOtherRows(ImageHeaderType* item, i32 first, i32 last, u16 value) {
  const i32 nx = item->nx;
  for (i32 y = 0; y < item->ny; ++y) {
    if (y >= first && y <= last) continue;
    std::fill_n(item->pixelData + static_cast<long>(y) * nx, nx, value);
  }
}

// Plane subtraction over rows first..last; false when the work memory for
// the 32-bit values cannot be had (the plain scaling then applies).
bool SubtractScanPlane(ImageHeaderType* item, i32 first, i32 last, i32* minimum, i32* maximum,
                       f64 coefficients[3], i16* result) {
  const long n = static_cast<long>(item->nx) * item->ny;
  std::unique_ptr<i32[]> work(new (std::nothrow) i32[n]);
  if (!work) return false;
  for (long i = 0; i < n; ++i) work[i] = Signed(item->pixelData[i]);
  // A refusal here differs from missing memory: the function returns true with result 0, so
  // ScaleScanImage reports failure and does not fall back to plain scaling.
  if (!SubtractPlane(1, work.get(), item, minimum, maximum, 0, static_cast<i16>(first),
                     static_cast<i16>(item->nx - 1), static_cast<i16>(last), coefficients)) {
    *result = 0;
    return true;
  }
  u16 lo = 0, hi = 0;
  // Rows that were not scanned take the lowest value of the processed rows, so they do not widen
  // the range of the image.
  if (ImageMinMax(item, first, last, &lo, &hi)) FillOtherRows(item, first, last, lo);
  AddImProc2List(item, kPlaneSubtractedCode);
  *result = 1;
  return true;
}

// The channel that acquires the source (0 when none does).
i32 ChannelOfSource(i32 source) {
  for (i32 c = 0; c < kScanChannelCount; ++c)
    if (ScanChannels[c].source == source) return c;
  return 0;
}

// Rows scaled as the live display scales them (tilt removed, the channel's
// fixed contrast); the range is the channel's 32-bit trackers.
void ScaleRowsAsDisplayed(ImageHeaderType* item, i32 first, i32 last, i32 source, i32* minimum,
                          i32* maximum) {
  const i32 nx = item->nx;
  const i32 channel = ChannelOfSource(source);
  std::vector<i16> in(static_cast<std::size_t>(nx));
  u16 lo = 65535;
  for (i32 y = first; y <= last; ++y) {
    u16* row = item->pixelData + static_cast<long>(y) * nx;
    // The line is copied out first because DisplayLineTiltCorrected writes its result into the
    // same row that supplied the raw values.
    for (i32 x = 0; x < nx; ++x) in[static_cast<std::size_t>(x)] = Signed(row[x]);
    DisplayLineTiltCorrected(channel, nx, y, in.data(), row);
    for (i32 x = 0; x < nx; ++x) lo = std::min(lo, row[x]);
  }
  *minimum = ScanRawMinL[channel];
  *maximum = ScanRawMaxL[channel];
  FillOtherRows(item, first, last, lo);
}

// Plain minimum/maximum scaling of rows first..last.
void ScaleRows(ImageHeaderType* item, i32 first, i32 last, i32* minimum, i32* maximum) {
  const i32 nx = item->nx;
  // The limits start reversed, so the first pixel sets both of them.
  i32 lo = 32767, hi = -32768;
  for (i32 y = first; y <= last; ++y) {
    const u16* row = item->pixelData + static_cast<long>(y) * nx;
    for (i32 x = 0; x < nx; ++x) {
      lo = std::min<i32>(lo, Signed(row[x]));
      hi = std::max<i32>(hi, Signed(row[x]));
    }
  }
  *minimum = lo;
  *maximum = hi;
  const i64 range = static_cast<i64>(hi) - lo;
  // A flat image has no range to divide by; its pixels become 0 and the two limits, already
  // stored, are equal.
  if (range < 1) {
    std::fill_n(item->pixelData, static_cast<long>(nx) * item->ny, u16{0});
    return;
  }
  for (i32 y = first; y <= last; ++y) {
    u16* row = item->pixelData + static_cast<long>(y) * nx;
    for (i32 x = 0; x < nx; ++x) {
      // With lo -100 and hi 300, the code 0 gives 100 * 65535 / 400 = 16383, since the division
      // drops the fraction. The product can reach 65535 * 65535, which does not fit in 32 bits,
      // hence i64.
      const i64 v = (static_cast<i64>(Signed(row[x])) - lo) * 65535 / range;
      row[x] = static_cast<u16>(std::clamp<i64>(v, 0, 65535));
    }
  }
  FillOtherRows(item, first, last, 0);
}

// Plane p of the item's mapping set: rows 0..lines-1 (less the coupling
// reference, when there is one) scaled to 0..65535 over their signed range;
// the other rows cleared.
i16 ScaleMappingPlane(ImageHeaderType* item, i32 lines, i32 p, i32* minimum, i32* maximum) {
  CITSHeaderType* set = item ? item->mappingSetData : nullptr;
  if (!set || p < 0 || p >= set->ImageCount || set->SizeX < 1 || set->SizeY < 1) return 0;
  u16* plane = GetCITSImagePtr(set, p, 0);
  if (!plane) return 0;
  const i32 nx = set->SizeX, ny = set->SizeY;
  // A line count of 0 or less, or one above the height, stands for the whole plane.
  if (lines <= 0 || lines > ny) lines = ny;
  const std::size_t processed = static_cast<std::size_t>(lines) * nx;
  const u16* reference = IsMemHandleValid(&CouplingReference)
                             ? static_cast<const u16*>(CouplingReference.block)
                             : nullptr;
  if (reference) {
    // The difference is limited to the signed range of the converter. With 12 bits that is
    // -2048..2047, so 2000 less a reference of -100 gives 2100 and is stored as 2047. The
    // reference is read at the same index as the plane and so needs a value for each processed
    // point.
    const i32 bits = std::clamp(DAQBoard.ad_format.resolution, 2, 16);
    const i32 lo = -(1 << (bits - 1)), hi = (1 << (bits - 1)) - 1;
    for (std::size_t k = 0; k < processed; ++k) {
      const i32 d = static_cast<i32>(Signed(plane[k])) - Signed(reference[k]);
      plane[k] = static_cast<u16>(static_cast<i16>(std::clamp(d, lo, hi)));
    }
  }
  i32 lo = 32767, hi = -32768;
  for (std::size_t k = 0; k < processed; ++k) {
    lo = std::min<i32>(lo, Signed(plane[k]));
    hi = std::max<i32>(hi, Signed(plane[k]));
  }
  *minimum = lo;
  *maximum = hi;
  const i64 range = static_cast<i64>(hi) - lo;
  // A flat plane counts as scaled and returns 1, so ScaleMappingPlanes goes on with the next
  // plane.
  if (range < 1) {
    std::fill_n(plane, static_cast<std::size_t>(nx) * ny, u16{0});
    return 1;
  }
  // lo is the smallest of these codes, so the difference cannot be negative when it is turned into
  // u64.
  for (std::size_t k = 0; k < processed; ++k)
    plane[k] = static_cast<u16>(static_cast<u64>(Signed(plane[k]) - lo) * 65535u /
                                static_cast<u64>(range));
  std::fill(plane + processed, plane + static_cast<std::size_t>(nx) * ny, u16{0});
  return 1;
}

}  // namespace

// Plane 0 means the item's own image and plane p > 0 means plane p - 1 of its mapping set. Pixels
// are rewritten in place from signed codes to the 0..65535 scale, so an image must not be passed
// through twice. The outputs are zeroed first and therefore defined even when the result is 0.
i16 ScaleScanImage(ImageHeaderType* item, i32 mode, i32 levelling, i32 lines, i32 source, i16 plane,
                   i32* minimum, i32* maximum, f64 coefficients[3]) {
  coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  *minimum = 0;
  *maximum = 0;
  if (plane != 0) return ScaleMappingPlane(item, lines, plane - 1, minimum, maximum);
  if (!item || !item->pixelData || item->nx < 1 || item->ny < 1) return 0;
  const i32 ny = item->ny;
  if (lines <= 0 || lines > ny) lines = ny;
  i32 first = 0, last = lines - 1;
  // When the up scan is kept, the scanned rows lie at the end of the image: with ny 256 and 100
  // lines, rows 156..255 are scaled instead of 0..99.
  if (UpDownScan && LapScan_ImageToGrab == 2) {
    first = ny - lines;
    last = ny - 1;
  }
  // The plane is fitted to topography only. Coarse-stage scans and LMC threshold images go on to
  // plain scaling, as does an image for which the work memory cannot be had.
  if (levelling == 1 && source == src::kTopography && mode != acq::kCoarseStageScan &&
      !IsLMCThresholdImage(item)) {
    i16 result = 0;
    if (SubtractScanPlane(item, first, last, minimum, maximum, coefficients, &result))
      return result;
  }
  if (levelling == 4)
    ScaleRowsAsDisplayed(item, first, last, source, minimum, maximum);
  else
    ScaleRows(item, first, last, minimum, maximum);
  return 1;
}

// The complement of v is -v - 1, which mirrors the signed range onto itself: -32768 becomes 32767,
// where a plain negation would not fit in 16 bits.
i32 InvertForSource(i32 source, i32 value) {
  return source == srcid::kLinearCurrent || source == srcid::kLogCurrent ? ~value : value;
}

// The same inversion for a list item, whose adcSourceBit is compared with the src codes and not
// with the srcid ones. A null item leaves the value as it is.
i16 InvertForCurrentSource(const ImageHeaderType* item, i16 value) {
  if (item && (item->adcSourceBit == src::kLinearCurrent || item->adcSourceBit == src::kLogCurrent))
    return static_cast<i16>(~value);
  return value;
}

// ---------------------------------------------------------------------------
// Process

namespace {

// Conversion functions installed by SetAFMSignalLinks. A missing one yields 0.0 through Linked or
// CurrentSignalValue, and a pair of zero results leaves the item's AFM signal unmarked.
AFMSignalLinks g_afm;

f64 Linked(f64 (*fn)(f64), f64 value) { return fn ? fn(value) : 0.0; }
f64 Reading(i32 source, f64 filter_hz) { return CurrentSignalValue(source, filter_hz, 10); }

// The force (or frequency shift) and amplitude at the set-point of an AFM
// image of a single scan.
void RecordAFMSignal(ImageHeaderType* item) {
  if (item->spmType != kStageAFM || !StopAtEndOfScan) return;
  switch (item->afmMode) {
    case afm::kContact: item->afmConversion = Linked(g_afm.v2force, item->setPoint); break;
    case afm::kAc:
      item->afmConversion = Linked(g_afm.rms2force, item->setPoint);
      item->cantileverAmplitude = Linked(g_afm.rms2amplitude, item->setPoint);
      break;
    case afm::kNcAfm: {
      const wint_SPMCalType& cal = CurrentSPMCal();
      // Without the PLL on a second-generation unit, or without a valid calibration, the header
      // fields keep what they had and no signal is read.
      if ((SecondGenerationKolt() && !KOLTParam.GetPLL(-1)) || !cal.fmdCalValid) break;
      item->afmConversion = Linked(g_afm.freq_shift, Reading(256, 100.0));
      item->cantileverAmplitude = Linked(g_afm.rms2amplitude, Reading(128, 50000.0));
      // The value is stored as negative whatever the sign in the calibration: 3.0 and -3.0 both
      // give -3.0.
      item->standardSignal = -std::fabs(cal.fmdOrigin);
      break;
    }
    default: break;
  }
  if (item->afmConversion != 0.0 || item->cantileverAmplitude != 0.0) item->afmSignalValid = 1;
}

bool IsLineMode(i32 mode) {
  return mode == acq::kLine1024 || mode == acq::kLine512 || mode == acq::kLine256 ||
         mode == acq::kLine128;
}

void AnnounceNone(u16 window) { ap_AnnounceDataItem(nullptr, window); }

void ShowProcessingStatus() {
  if (!DisableMsgParam.flag[1]) ap_ShowStatusMessage("Processing - Please wait");
}

// Refreshes qvSTM's condition and keeps a copy in ScanCondition. SetScanHeader and
// FillScaledHeader read that copy, so the image and channel paths call this before either of them.
void CaptureScanCondition() {
  CaptureSPMCondition();
  ScanCondition = qvSTM;
}

// The controller's high-bias mode multiplies the bias by 20.
void HighBiasScale(ImageHeaderType* item) {
  if (!stm_getHighBias()) return;
  item->biasVoltage *= 20.0f;
  item->biasVoltage2 *= 20.0f;
}

// The title: the display-window title with AutoTitle, else the person's
// answer to a prompt offering the last title or the mode's default. False
// when refused.
bool AskTitle(ImageHeaderType* item, const char* default_title) {
  if (qvSTM.AutoTitle) {
    GetDataWindowTitle(item, item->title, sizeof item->title, 1);
    return true;
  }
  return EnterTitle(item, LastTitle[0] ? LastTitle : default_title, nullptr) != 0;
}

void KeepTitle(const ImageHeaderType* item) { strncpy0(LastTitle, item->title, sizeof LastTitle); }

void SetScanHeader(ImageHeaderType* item, i32 mode) {
  item->scanSizeX = static_cast<f32>(ScanCondition.scanSize);
  item->scanSizeY = IsLineMode(mode) ? 0.0f : static_cast<f32>(ScanCondition.scanSize);
  item->biasVoltage = static_cast<f32>(ScanCondition.bias);
  item->setPoint = static_cast<f32>(ScanCondition.current);
  item->scanAngle = static_cast<f32>(ScanCondition.scanAngle);
}

// Header values of a scaled image of a channel.
void FillScaledHeader(ImageHeaderType* item, i32 mode, i32 channel, i32 source, i32 minimum,
                      i32 maximum, const f64 coefficients[3]) {
  item->adcRawAtData0 = static_cast<u16>(ScanRawMin[channel]);
  item->adcRawAtData65535 = static_cast<u16>(ScanRawMax[channel]);
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  const i32 amp = ScanCondition.ampGain;
  item->dataAtRaw0 =
      ADC2real(static_cast<u32>(minimum), source, static_cast<i32>(gain), offset, amp);
  item->dataAtRaw65535 =
      ADC2real(static_cast<u32>(maximum), source, static_cast<i32>(gain), offset, amp);
  // TipVelocity also returns the time through its pointer. The rate is size over time, so 100 in
  // 0.5 gives 200; a time of 0 gives a rate of 0 and avoids the division. memcpy stores the
  // float's bits unchanged in the field.
  f64 time = 0.0;
  item->reserved734 = static_cast<f32>(
      TipVelocity(mode, item->clockPeriod, ScanCondition.scanSize, 1, &time, item->nx));
  const f32 rate = time > 0.0 ? static_cast<f32>(ScanCondition.scanSize / time) : 0.0f;
  std::memcpy(&item->reserved738, &rate, sizeof rate);
  // Heights are given relative to the lowest point: 2.0 and 7.5 become 0 and 5.5. The difference
  // has to be taken before the lower end is zeroed.
  if (source == src::kTopography) {
    item->dataAtRaw65535 -= item->dataAtRaw0;
    item->dataAtRaw0 = 0.0f;
  }
  CorrectXYCalibration(item, coefficients);
  // The calibration step works on the item's sizes, so the zero height of a line mode is set again
  // after it.
  if (IsLineMode(mode)) item->scanSizeY = 0.0f;
}

// CurLineProc limits the scaling to the lines processed so far, so the empty part of a scan
// stopped early does not enter the range. When the scaling fails the header is left as it was.
void ScaleChannel(ImageHeaderType* item, i32 mode, i32 channel, i32 source) {
  ShowScanInfo(1, "Process data", nullptr, nullptr);
  i32 mn = 0, mx = 0;
  f64 coefficients[3] = {};
  if (ScaleScanImage(item, mode, static_cast<i32>(qvSTM.LevellingMode), CurLineProc, source, 0, &mn,
                     &mx, coefficients))
    FillScaledHeader(item, mode, channel, source, mn, mx, coefficients);
}

// The list item shares the slot's pixels: the item record goes, then the
// slot with the pixels.
void DropSharingItem(ImageHeaderType* item, ImageHeaderType** slot) {
  RemoveFSContents(item);
  ImageHeaderType* previous = PreviousDataItem(item);
  // The pointers are cleared first so that FreeDataItem leaves the pixels alone; FreeScanImage
  // then releases them once, through the slot.
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  item->specData = nullptr;
  // The next current item is found before the record goes: the list walk
  // starts at the current item, which may be this one.
  ImageHeaderType* current = previous != item ? previous : nullptr;
  FreeDataItem(item);
  // With no earlier item, the last one remaining in the list becomes current, or null when the
  // list is empty.
  if (current == nullptr) {
    current = GetDataListHead();
    while (current != nullptr && current->next != nullptr) current = current->next;
  }
  SetCurrentData(current);
  FreeScanImage(slot);
}

// The list item owns the pixels now: only the slot's record goes.
void ReleaseSlotHeader(ImageHeaderType** slot) {
  FreeHeader(*slot);
  *slot = nullptr;
}

// Erases an item without asking; the previous item becomes current.
void EraseSilently(ImageHeaderType* item) {
  // The neighbour has to be found while the item still exists. After the erasure the item's
  // pointer is only compared, not followed.
  ImageHeaderType* previous = PreviousDataItem(item);
  EraseCurrentData(item);
  SetCurrentData(previous != item ? previous : GetLastDataItem());
}

// Saves an image of a grab-and-repeat series under the series' name; a name
// that has appeared since the series started is passed over.
void SaveSeriesImage(ImageHeaderType* item, i32 channel) {
  CDataFileName& series = DataFileName();
  std::string path = channel < 0 ? series.FullName() : series.ChannelName(channel);
  while (vorlan::platform::PathExists(path)) {
    // Next moves the shared series name on, so channels saved later from the same scan use the new
    // name as well.
    series.Next();
    path = channel < 0 ? series.FullName() : series.ChannelName(channel);
  }
  saveTiffImage(item, path.c_str(), 0);
}

bool InSeries() { return GrabRepeatCount > 0; }

// The image path of a maintenance step whose kept scan this is; false
// outside a maintenance step.
bool MaintenanceStepImage(std::string* path) {
  const ScanObjectLinks& links = GetScanObjectLinks();
  const MaintenanceScanProgress* m = links.maintenance ? links.maintenance() : nullptr;
  // Only the last scan of a step is kept: with three scans per step this holds when scansDone is
  // 3. A step of 0 scans is excluded, as 0 would otherwise equal 0 before the first scan.
  if (!m || !m->running || m->scansPerStep == 0 || m->scansDone != m->scansPerStep) return false;
  return links.maintenance_image_path && links.maintenance_image_path(path);
}

// Returns the A/D subsystem to single values; one recovery when refused.
void SingleValueFlow() {
  if (!DAQBoard.ad) return;
  if (vorlan::platform::olDaSetDataFlow(DAQBoard.ad, vorlan::platform::kOlSingleValue) != 0)
    vorlan::platform::olDaReset(DAQBoard.ad);
}

void KeepImage(ImageHeaderType** slot, i32 mode, i16 primary, const char* default_title);

void ProcessSingleImage(ImageHeaderType** slot, i32 mode, i16 primary) {
  // When the scan is not to stop, the image is not kept: the display is finished, window 0 loses
  // its item, and the slot keeps its pixels.
  if (!StopAtEndOfScan) {
    FinishDisplay(0);
    AnnounceNone(0);
    return;
  }
  // The person is asked only while no choice is stored (-1). The answer, 1 for down and 2 for up,
  // must be known before scaling, because ScaleScanImage uses 2 to pick the rows at the end of the
  // image.
  if (UpDownScan && LapScan_ImageToGrab == -1)
    LapScan_ImageToGrab = AskYesNo("Keep down scan ('No' to keep up scan)", true, false) ? 1 : 2;
  ShowProcessingStatus();
  FinishDisplay(1);
  CaptureScanCondition();
  ImageHeaderType* raw = *slot;
  SetScanHeader(raw, mode);
  if (mode == acq::kMirrorImage) raw->biasVoltage2 = static_cast<f32>(ScanCondition.backBias);
  raw->scanDirection = static_cast<i16>(ScanChannels[0].direction);
  // The preprocessing gets the slot's address and may change what it holds, so raw is read again
  // and tested for null before use.
  LapScanPreProcessing(slot);
  raw = *slot;
  if (!raw) return;
  ScaleChannel(raw, mode, 0, ScanChannels[0].source);
  KeepImage(slot, mode, primary, "Image Scan");
}

// The slot's scaled image appended to the list, announced and displayed;
// then titled and saved (primary slot), or saved under the series' name.
void KeepImage(ImageHeaderType** slot, i32 mode, i16 primary, const char* default_title) {
  ImageHeaderType* raw = *slot;
  SetCurrentData(GetLastDataItem());
  // The new item shares the pixel block with the slot. From here exactly one of them may free it:
  // DropSharingItem leaves that to the slot, ReleaseSlotHeader to the item.
  ImageHeaderType* item = CopyDataItem(raw, GetLastDataItem());
  if (!item) return;
  SetCurrentData(item);
  ap_AnnounceDataItem(item, 0);
  ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
  ap_ShowDisplayWindow(0, 1);

  std::string step_image;
  const bool maintenance_step = primary && MaintenanceStepImage(&step_image);
  if (!InSeries() && !maintenance_step) {
    if (!primary) return;
    // A refused title discards the scan altogether: both the list item and the slot's pixels are
    // freed.
    if (!AskTitle(item, default_title)) {
      AnnounceNone(0);
      DropSharingItem(item, slot);
      return;
    }
    HighBiasScale(item);
    DumpImageToTempDirectory(item, mode, -1);
    KeepTitle(item);
    LastImageId = static_cast<i32>(item->itemId);
    ReleaseSlotHeader(slot);
    UpdateStatusLine();
    ap_ShowDisplayWindow(0, 1);
    DisplayCurrentData();
    if (mode == acq::kPrepareForSps) {
      // The smallest i32 as group id marks items still waiting for their image; they now take this
      // image's id. The id is final at this point because the title has been accepted.
      for (ImageHeaderType* p = GetDataListHead(); p; p = p->next)
        if (p->groupId == std::numeric_limits<i32>::min())
          p->groupId = static_cast<i32>(item->itemId);
    }
    return;
  }
  AnnounceNone(0);
  // The item must own the pixels before it is saved and erased, since EraseSilently then removes
  // record and pixels together. Images of a series or a maintenance step thus go to a file and do
  // not pile up in the list.
  ReleaseSlotHeader(slot);
  UpdateStatusLine();
  HighBiasScale(item);
  if (maintenance_step) {
    saveTiffImage(item, step_image.c_str(), 0);
    EraseSilently(item);
    return;
  }
  SaveSeriesImage(item, -1);
  EraseSilently(item);
  // The name moves on after the save, so the next scan of the series starts with a new one. A
  // maintenance image has its own path and leaves the series name alone.
  DataFileName().Next();
}

// The number of channels laid side by side in a raw line. ProcessChannels checks it against the
// raw width and uses it as its loop count.
i32 ImagesOfMode(i32 mode) {
  switch (mode) {
    case acq::kVeAfm:
    case acq::kLmFfm: return 3;
    case acq::kFourInputs: return 4;
    default: return 2;
  }
}

const char* DefaultChannelTitle(i32 mode) {
  switch (mode) {
    case acq::kTwoInputs: return "Topo x 2";
    case acq::kFourInputs: return "Topo x 4";
    case acq::kVeAfm: return "VE-AFM";
    case acq::kMfm: return LiftFlag ? "MFM (P by P)" : "MFM (L by L)";
    case acq::kLmFfm: return "LM-FFM";
    case acq::kSkpm: return "SKPM";
    case acq::kFfm: return "FFM";
    case acq::kScfm: return "EFM";
    case acq::kMfmLiftLine: return "MFM (L by L)";
    default: return "";
  }
}

// A new list item holding channel c of the raw item; null on failure.
ImageHeaderType* SplitChannel(const ImageHeaderType* raw, i32 mode, i32 c) {
  ImageHeaderType* item = NewDataItem(GetLastDataItem());
  if (!item) return nullptr;
  InitImageHeader(item, raw->nx, raw->ny);
  if (CopyImageHeader(item, raw, true) != 0) {
    FreeDataItem(item);
    return nullptr;
  }
  // The copied header still refers to the raw image's pixels. Clearing the fields makes
  // AllocImageData give this item a block of its own and keeps FreeDataItem off the shared one.
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  item->specData = nullptr;
  item->adcSourceBit = static_cast<u32>(ScanChannels[c].source);
  item->nx = ChannelNx;
  item->ny = ChannelNy;
  item->kind = kKindImage;
  item->source = static_cast<u32>(GetDataSource(ScanChannels[c].source, mode));
  item->scanDirection = static_cast<i16>(ScanChannels[c].direction);
  if (!AllocImageData(item)) {
    FreeDataItem(item);
    return nullptr;
  }
  const i32 lines = std::min<i32>(ChannelNy, raw->ny);
  for (i32 y = 0; y < lines; ++y) {
    const u16* from =
        raw->pixelData + static_cast<long>(y) * raw->nx + static_cast<long>(ChannelNx) * c;
    std::memcpy(item->pixelData + static_cast<long>(y) * ChannelNx, from, sizeof(u16) * ChannelNx);
  }
  SetScanHeader(item, mode);
  return item;
}

void ProcessChannels(ImageHeaderType** slot, i32 mode, i16 primary) {
  const i32 n = ImagesOfMode(mode);
  if (!StopAtEndOfScan) {
    FinishDisplay(0);
    for (u16 w = 0; w < 4; ++w) AnnounceNone(w);
    return;
  }
  ShowProcessingStatus();
  FinishDisplay(1);
  CaptureScanCondition();
  LapScanPreProcessing(slot);
  const ImageHeaderType* raw = *slot;
  // The channels together must fit in one raw line, for example 3 * 256 in 768; otherwise
  // SplitChannel would read into the next line, and past the end of the block on the last one.
  if (!raw || !raw->pixelData || static_cast<i32>(ChannelNx) * n > raw->nx) return;
  for (i32 k = 0; k < n; ++k) {
    // MFM shows its channels in reverse: with two images, window 0 gets channel 1 and window 1
    // gets channel 0. The scaling and the source go by c, the window and the file by k.
    const i32 c = mode == acq::kMfm ? n - 1 - k : k;
    ImageHeaderType* item = SplitChannel(raw, mode, c);
    if (!item) break;
    ScaleChannel(item, mode, c, ScanChannels[c].source);
    const u16 window = static_cast<u16>(k);
    ap_SelectDisplayWindow(window);
    DisplayImageInWindow(item, 1, 0);
    const char* title = DefaultChannelTitle(mode);
    if (!InSeries()) {
      // A scan outside the primary slot is displayed in its windows but not titled or saved.
      if (!primary) continue;
      if (!AskTitle(item, title)) {
        AnnounceNone(window);
        EraseSilently(item);
        DumpImageToTempDirectory(nullptr, mode, k);
        continue;
      }
      SetCurrentData(item);
      ap_AnnounceDataItem(item, window);
      HighBiasScale(item);
      DumpImageToTempDirectory(item, mode, k);
      if (k == 0) LastImageId = static_cast<i32>(item->itemId);
      DisplayImageInformation(item);
      KeepTitle(item);
      UpdateStatusLine();
      ap_ShowDisplayWindow(window, 1);
      DisplayImageInWindow(item, 1, 0);
    } else {
      SetCurrentData(item);
      UpdateStatusLine();
      SaveSeriesImage(item, k);
      EraseSilently(item);
      // The name moves on after the last channel, so the channels of one scan are saved under one
      // series name.
      if (k == n - 1) DataFileName().Next();
    }
  }
  // The channels hold copies of their pixels, so the raw image can go even when the loop ended
  // early.
  FreeScanImage(slot);
}

// ---------------------------------------------------------------------------
// What the spectroscopy paths share.

// The force curve's Z-volts option: its ramp is in volts, not Z codes.
bool ForceCurveInZVolts() { return ScanSPSParam.fc.gainOrFlag != 0; }

// The amplifier gain a curve mode's values were measured with: with
// "/PREAMP" the I-V and I-S curves keep their own preamplifier gain.
i32 CurveAmplifierGain(i32 curve_mode) {
  if (PreampFlag) {
    if (curve_mode == acq::kIVCurve) return static_cast<i32>(ScanSPSParam.iv.gainOrFlag);
    if (curve_mode == acq::kISCurve) return static_cast<i32>(ScanSPSParam.is.gainOrFlag);
  }
  return qvSTM.ampGain;
}

// The measured bias ramp at point i, when there is one.
bool MeasuredRamp(i32 i, f64* value) {
  if (!BiasDataTable || i < 0 || i >= kBiasDataValues) return false;
  // The negated comparison also turns down a NaN, which a plain test for the largest value would
  // let through.
  if (!(BiasDataTable[i] < std::numeric_limits<f32>::max())) return false;  // not measured
  *value = BiasDataTable[i];
  return true;
}

// ---------------------------------------------------------------------------
// Spectroscopy mapping (mode 11): the topography and one plane per bias
// value, each scaled; the planes get their bias values and physical ranges.

const char* SourceName(u32 source) {
  const DataSourceRow* row = FindDataSource(static_cast<i32>(source));
  return row ? row->label : "";
}

// The bias value (V) or Z position (nm) of plane i of a mapping with that
// curve mode: the measured ramp converted, or the programmed level.
f64 PlaneVoltage(u32 curve_mode, i32 i, i32 planes, bool calc) {
  f64 table = 0.0;
  if (!calc && MeasuredRamp(i, &table)) {
    switch (curve_mode) {
      case acq::kIVCurve:
      case acq::kSVCurve: return table;
      case acq::kISCurve: return ZCode2nm(table);
      case acq::kForceCurve: return -(ForceCurveInZVolts() ? ZVolts2nm(table) : ZCode2nm(table));
      case acq::kFrictionForceCurve: return -ZVolts2nmNonLinear(table);
      default: return 0.0;
    }
  }
  const f64 level = stm_getBiasScanLevel(curve_mode, i, planes);
  // Only the programmed level needs the factor of 20. The measured ramp returned above already
  // contains it, because CurveY applied it when the pre-scan was stored.
  return (curve_mode == acq::kIVCurve || curve_mode == acq::kSVCurve) && stm_getHighBias()
             ? 20.0 * level
             : level;
}

// Escape may still be down from stopping the scan. Waiting for its release keeps that press from
// being taken as a request to stop the scaling.
void WaitForEscapeUp() {
  while (vorlan::platform::KeyDown(vorlan::platform::kKeyEscape)) Delay_ms(10);
}

// Comment line 2: source, axis and the range of the planes' values.
void DescribeMapping(ImageHeaderType* item, const CITSHeaderType* set) {
  f32 lo = 0.0f, hi = 0.0f;
  GetCITSVoltageRange(set, &lo, &hi);
  const bool volts = IsVoltageAxisData(item);
  f64 factor = 1.0;
  // The larger of the two magnitudes picks the prefix for both ends, so they are printed in one
  // unit: for -0.5 and 2 the choice rests on 2.
  const i32 power = GetUnitPrefixPower(std::max(std::fabs(lo), std::fabs(hi)), &factor);
  const f64 a = lo / factor, b = hi / factor;
  const char* unit = volts ? UnitsV(power) : UnitsZ(power);
  const char* axis = volts ? "V" : item->mappingMode == acq::kFrictionForceCurve ? "Y" : "Z";
  std::snprintf(item->comment[1], sizeof item->comment[1], "%s-%s (%.*f%s : %.*f%s)",
                SourceName(CITSRecord(set, 0)->DataSource), axis, GetDecimalPlaces(a), a, unit,
                GetDecimalPlaces(b), b, unit);
}

// Scales every plane of the set; false when the person stopped it or a
// plane could not be scaled.
bool ScaleMappingPlanes(ImageHeaderType* item, i32 mode, CITSHeaderType* set) {
  const i32 source = ScanChannels[1].source;
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  const i32 amp = CurveAmplifierGain(static_cast<i32>(item->mappingMode));
  WaitForEscapeUp();
  for (i32 i = 0; i < set->ImageCount; ++i) {
    if (vorlan::platform::KeyDown(vorlan::platform::kKeyEscape) &&
        !AskOkCancel("Continue ? ", true, false))
      return false;
    char text[40];
    std::snprintf(text, sizeof text, "SPS Mapping %3d/%-3d", i + 1,
                  static_cast<int>(set->ImageCount));
    ShowScanInfo(1, text, nullptr, nullptr);
    i32 mn = 0, mx = 0;
    f64 coefficients[3] = {};
    // The planes are numbered from 1 in this call because 0 stands for the topography. Their
    // source is channel 1, while channel 0 holds the topography.
    if (!ScaleScanImage(item, mode, static_cast<i32>(qvSTM.LevellingMode), CurLineProc, source,
                        static_cast<i16>(i + 1), &mn, &mx, coefficients))
      return false;
    CITSImageRecordType* record = CITSRecord(set, i);
    record->DataMin = ADC2real(static_cast<u32>(mn), source, static_cast<i32>(gain), offset, amp);
    record->DataMax = ADC2real(static_cast<u32>(mx), source, static_cast<i32>(gain), offset, amp);
    record->AdcLow = static_cast<i16>(mn);
    record->AdcHigh = static_cast<i16>(mx);
    CorrectXYCalibration(item, coefficients);
  }
  return true;
}

void ProcessMapping(ImageHeaderType** slot, i32 mode, i16 primary) {
  if (!StopAtEndOfScan) {
    FinishDisplay(0);
    AnnounceNone(0);
    return;
  }
  ShowProcessingStatus();
  FinishDisplay(1);
  ShowScanInfo(1, "Subtract background", nullptr, nullptr);
  ImageHeaderType* raw = *slot;
  CITSHeaderType* set = raw->mappingSetData;
  if (!set) {
    ReportError(kInternalError, "Process Spec mode %d", mode);
    return;
  }
  i32 mn = 0, mx = 0;
  f64 coefficients[3] = {};
  if (ScaleScanImage(raw, mode, static_cast<i32>(qvSTM.LevellingMode), CurLineProc,
                     ScanChannels[0].source, 0, &mn, &mx, coefficients)) {
    FillScaledHeader(raw, mode, 0, ScanChannels[0].source, mn, mx, coefficients);
    // FillScaledHeader has stored the channel's trackers here; the range found by the scaling
    // replaces them.
    raw->adcRawAtData0 = static_cast<u16>(mn);
    raw->adcRawAtData65535 = static_cast<u16>(mx);
  }

  // If the microscope's condition has changed, the measured ramp may no longer belong to this
  // scan, so the bias values are computed from the programmed levels.
  const bool calc = !IsSPMConditionUnchanged();
  const u32 curve_mode = raw->mappingMode;
  for (i32 i = 0; i < set->ImageCount; ++i)
    CITSRecord(set, i)->Voltage =
        static_cast<f32>(PlaneVoltage(curve_mode, i, set->ImageCount, calc));

  if (CouplingCorrectionOn) {
    // The reference must exist before ScaleMappingPlanes, which subtracts it from the planes. It
    // is made after the topography has been scaled, and Process frees it at the end.
    CouplingReference = CCCCimage(raw, ScanChannels[1].source);
    ShowProcessingStatus();
  }
  // On a stop or a failure the mapping does not reach the list; the slot still holds it when
  // Process returns.
  if (!ScaleMappingPlanes(raw, mode, set)) return;
  if (curve_mode == acq::kIVCurve || curve_mode == acq::kSVCurve || curve_mode == acq::kISCurve) {
    // PlaneVoltage and the measured ramp go by the order of acquisition, so the planes may be
    // sorted only after their voltages are set. The first record is read after the sort, as
    // another plane may then be in front.
    SortCITSDataSet(set, true);
    const u32 first = CITSRecord(set, 0)->DataSource;
    if (curve_mode == acq::kIVCurve && (first == 16 || first == 256))
      raw->mappingMode = acq::kFVCurve;
  }
  DescribeMapping(raw, set);
  KeepImage(slot, mode, primary, "SPS Mapping");
}

// ---------------------------------------------------------------------------
// Spectroscopy curves (modes 12-16): the curves of the acquisition averaged
// into one spectrum with its X axis.

const char* DefaultCurveTitle(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return "I-V";
    case acq::kSVCurve: return "S-V";
    case acq::kISCurve: return "I-S";
    case acq::kForceCurve: return "F-C";
    default: return "FFC";
  }
}

// X of point i of a curve: the measured ramp converted to the curve's unit,
// or (computed) the programmed ramp level.
f64 CurveX(i32 mode, i32 i, i32 n, bool calc) {
  f64 table = 0.0;
  if (!calc && MeasuredRamp(i, &table)) {
    switch (mode) {
      case acq::kIVCurve:
      case acq::kSVCurve: return table;
      case acq::kISCurve: return ZCode2nm(table);
      case acq::kForceCurve: return -(ForceCurveInZVolts() ? ZVolts2nm(table) : ZCode2nm(table));
      default: return ZVolts2nmNonLinear(table);
    }
  }
  const f64 level = stm_getBiasScanLevel(static_cast<u32>(mode), i, n);
  if (mode == acq::kIVCurve || mode == acq::kSVCurve)
    return stm_getHighBias() ? 20.0 * level : level;
  if (mode == acq::kForceCurve || mode == acq::kFrictionForceCurve) return -level;
  return level;
}

// Y of an averaged raw value.
f64 CurveY(i32 mode, i32 i, i32 n, i32 average, bool pre_scan, i32 source, i32 gain, i32 offset) {
  // A negative average passes through u32 with its bits unchanged.
  const u32 code = static_cast<u32>(average);
  if (!pre_scan) return ADC2real(code, source, gain, offset, CurveAmplifierGain(mode));
  f64 y = 0.0;
  if (IntClkFlag) {
    y = stm_getBiasScanLevel(static_cast<u32>(mode), i, n);
    // The last line multiplies by -20 in high-bias mode, so the programmed level is negated first:
    // 0.5 becomes -0.5 and then 10. A value read from the converter skips this step, and 0.5 comes
    // out as -10.
    if (stm_getHighBias()) y = -y;
  } else {
    y = ADC2Volts(code, gain, offset);
    if (mode == acq::kForceCurve) y = -y;
  }
  return stm_getHighBias() ? -20.0 * y : y;
}

void ShowCurve(ImageHeaderType* item, u16 window) {
  SetDisplayOffset(0, 0);
  ap_AnnounceDataItem(item, window);
  ap_ShowDisplayWindow(window, 1);
  ShowSpectrum(item);
}

void ProcessCurves(ImageHeaderType** slot, i32 mode, i16 primary) {
  FinishDisplay(1);
  // The controller leaves the Z-ramp set-up even when the curve is lost.
  UndoLargeSTSSetUp();
  ImageHeaderType* raw = *slot;
  // A row of the raw item is one curve: nx is the number of points and ny the number of repeated
  // curves to average.
  const i32 n = raw->nx, m = raw->ny;
  if (!raw->pixelData || n < 1 || m < 1) return;
  f32* spectrum = AllocateSpecMem(n);
  if (!spectrum) return;
  // One block holds the spectrum, n Y values followed by n X values. FindZeroCrossingValue, the
  // trimming below and the item's specData rely on this layout.
  f32* ys = spectrum;
  f32* xs = spectrum + n;

  const bool calc = !IsSPMConditionUnchanged();
  const i32 source = ScanChannels[0].source;
  const bool pre_scan = source == src::kPreScan;
  const bool trace = DebugFlag && mode == acq::kIVCurve;
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  i32 raw_min = 32768, raw_max = -32767;
  f32 y_min = std::numeric_limits<f32>::max(), y_max = -std::numeric_limits<f32>::max();
  if (trace) {
    if (pre_scan)
      TracePrintf("\n\nPRESCAN...\nbiad_read=%d calc_bias=%d do_ccc=%d\n\n", calc ? 0 : 1,
                  calc ? 1 : 0, static_cast<int>(CouplingCorrectionOn));
    else
      TracePrintf("%s", "\n\n I-V SCAN...\n\n");
  }
  const i16* values = reinterpret_cast<const i16*>(raw->pixelData);
  for (i32 i = 0; i < n; ++i) {
    i64 sum = 0;
    for (i32 c = 0; c < m; ++c) sum += values[static_cast<std::size_t>(c) * n + i];
    // The division drops the fraction towards zero: curves of -1, -1 and -3 give -5 / 3 = -1. The
    // 64-bit sum leaves room for many curves.
    const i32 average = static_cast<i32>(sum / m);
    raw_min = std::min(raw_min, average);
    raw_max = std::max(raw_max, average);
    ys[i] = static_cast<f32>(
        CurveY(mode, i, n, average, pre_scan, source, static_cast<i32>(gain), offset));
    xs[i] = static_cast<f32>(CurveX(mode, i, n, calc));
    if (trace)
      TracePrintf("     %d)  X=%12.3f   Y=%12.3f\n", i, static_cast<f64>(xs[i]),
                  static_cast<f64>(ys[i]));
    y_min = std::min(y_min, ys[i]);
    y_max = std::max(y_max, ys[i]);
  }
  if (mode == acq::kIVCurve && CouplingCorrectionOn) {
    // Long curves have 32 extra points at each end, which the search for the zero crossing is told
    // to leave out. The largest f32 means no crossing was found, and the curve is then left
    // unshifted.
    const f32 zero = FindZeroCrossingValue(spectrum, n, n >= 256 ? 32 : 0);
    if (zero != std::numeric_limits<f32>::max()) {
      for (i32 i = 0; i < n; ++i) ys[i] -= zero;
      y_min -= zero;
      y_max -= zero;
    }
  } else if (mode == acq::kSVCurve && !pre_scan && source == src::kTopography) {
    // Heights are given relative to the lowest point, so a range of 2 to 5 becomes 0 to 3. y_max
    // must be shifted before y_min is zeroed.
    for (i32 i = 0; i < n; ++i) ys[i] -= y_min;
    y_max -= y_min;
    y_min = 0.0f;
  }
  raw->adcRawAtData0 = static_cast<u16>(raw_min);
  raw->adcRawAtData65535 = static_cast<u16>(raw_max);
  raw->dataAtRaw0 = y_min;
  raw->dataAtRaw65535 = y_max;

  ImageHeaderType* item = CopyDataItem(raw, GetLastDataItem());
  if (!item) {
    // No item owns the spectrum yet, so it has to be freed here.
    FreeSpecMem(spectrum);
    return;
  }
  // The spectrum owns its values; the curves go with the slot's item.
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  item->specData = spectrum;
  SetCurrentData(item);
  FreeScanImage(slot);
  // The ramp is stored before the trimming because CurveX looks it up by the untrimmed point
  // number. Longer curves are cut to the table's size, and MeasuredRamp turns down indexes beyond
  // it.
  if (pre_scan && BiasDataTable) std::copy_n(ys, std::min(n, kBiasDataValues), BiasDataTable);

  if (n >= 256) {
    // The ramp runs 32 points beyond each end of the requested range.
    if (DebugFlag) TracePrintf("%s", "      Remove pre/post scan points\n");
    const i32 kept = n - 64;
    // With n 320, 256 points are kept: Y 32..287 moves to 0..255, then X 352..607 moves to
    // 256..511. Y must go first, because the new X part begins at 256 and would overwrite Y values
    // not yet moved. The ranges can overlap, hence memmove.
    std::memmove(spectrum, spectrum + 32, sizeof(f32) * kept);
    std::memmove(spectrum + kept, spectrum + n + 32, sizeof(f32) * kept);
    // Shrinking may move the block, so ys and xs must not be used after this. If it fails, the
    // item keeps the larger block, whose first 2 * kept values are already in place.
    if (f32* shrunk = ReallocSpecMem(spectrum, kept)) item->specData = shrunk;
    item->nx = static_cast<i16>(kept);
  }

  // A pre-scan serves to fill the bias table and is shown, in its own window 5, only when
  // debugging.
  if (!pre_scan)
    ShowCurve(item, 4);
  else if (DebugFlag)
    ShowCurve(item, 5);

  // In a repeating scan the curve is shown and then erased. The bias table was filled before this
  // point, so a pre-scan still takes effect.
  if (!StopAtEndOfScan) {
    EraseSilently(item);
    AnnounceNone(4);
    return;
  }
  if (!primary || ScanDisplayDisabled) return;
  if (qvSTM.AutoTitle)
    GetDataWindowTitle(item, item->title, sizeof item->title, 1);
  else if (!EnterTitle(item, DefaultCurveTitle(mode), nullptr)) {
    EraseSilently(item);
    AnnounceNone(4);
    return;
  }
  HighBiasScale(item);
  const bool on_image = SpotOnLastImage();
  if (on_image) {
    ap_ShowDisplayWindow(4, 1);
    // The link is made before the dump, so the dumped item carries the image's id and the position
    // of the point.
    LinkToLastImage(item);
    DisplayImageInformation(item);
  }
  DumpImageToTempDirectory(item, mode, 0);
  KeepTitle(item);
  UpdateStatusLine();
  if (on_image) {
    ShowSpectrum(item);
    ap_ShowDisplayWindow(0, 1);
    DisplayCurrentData();
  }
}

}  // namespace

void SetAFMSignalLinks(const AFMSignalLinks& links) { g_afm = links; }

// The spot 0, 0 counts as no spot chosen. The id is looked up each time because the image may have
// been erased since it was recorded.
bool SpotOnLastImage() {
  return LastImageId != -1 && GetDataItemFromId(static_cast<u32>(LastImageId)) &&
         (stm_getspotx() != 0 || stm_getspoty() != 0);
}

// The spectrum taken at a point of the last image is linked to that image
// and placed on it.
void LinkToLastImage(ImageHeaderType* item) {
  const ImageHeaderType* image = GetDataItemFromId(static_cast<u32>(LastImageId));
  const i32 w = image ? image->nx : 0;
  item->groupId = LastImageId;
  // Spot coordinates run over 1024 steps: spot 512 on an image 256 pixels wide gives pixel 128. If
  // the image no longer exists the width is 0 and so is the point.
  item->stsPointX = static_cast<i16>(static_cast<i32>(stm_getspotx()) * w / 1024);
  item->stsPointY = static_cast<i16>(static_cast<i32>(stm_getspoty()) * w / 1024);
}

f64 CurrentSignalValue(i32 source, f64 filter_hz, i32 count) {
  return g_afm.signal_value ? g_afm.signal_value(source, filter_hz, count) : 0.0;
}

void Process(ImageHeaderType** slot, i32 mode, i16 primary) {
  ProcessingScan = 1;
  EndOfScanProcessing = 1;
  if (DebugFlag) TracePrintf("Process mode=%d ScanMode=%d\n", mode, static_cast<int>(ScanMode));
  CouplingReference = MemHandleType{};
  ImageHeaderType* raw = slot ? *slot : nullptr;
  // Coupling correction applies only to the linear current against bias, either as planes of a
  // mapping or as a single curve. A pre-scan is left out because it measures the ramp itself.
  CouplingCorrectionOn =
      !NoCCCFlag && ScanChannels[0].source != src::kPreScan && raw &&
      ((mode == acq::kSpsMapping && ScanChannels[1].source == src::kLinearCurrent &&
        raw->mappingMode == acq::kIVCurve) ||
       (mode == acq::kIVCurve && ScanChannels[0].source == src::kLinearCurrent));
  ScanMode = kScanIdle;
  if (raw) {
    std::snprintf(raw->comment[0], sizeof raw->comment[0], "Measured by %s",
                  OptionFlag.SPMType == 1 ? "Ravo-A" : "Ravo-B");
  }
  // The converter returns to single values before RecordAFMSignal, which may take live readings of
  // the signals.
  SingleValueFlow();
  if (raw) RecordAFMSignal(raw);

  if (raw) {
    // The range test relies on the line modes being numbered in one run from kLine1024 to
    // kLine128.
    if ((mode >= acq::kLine1024 && mode <= acq::kLine128) || mode == acq::kPrepareForSps ||
        mode == acq::kMirrorImage512 || mode == acq::kImage1024) {
      ProcessSingleImage(slot, mode, primary);
    } else if (acq::IsMultiChannelMode(mode)) {
      ProcessChannels(slot, mode, primary);
    } else if (mode == acq::kSpsMapping) {
      ProcessMapping(slot, mode, primary);
    } else if (acq::IsCurveMode(mode)) {
      ProcessCurves(slot, mode, primary);
    } else {
      ReportError(kInternalError, "Process switch mode %d", mode);
    }
  }

  // The paths can return early, so the reference made by ProcessMapping is released here, where
  // they all come together.
  if (CouplingReference.block) FreeMemHandle(CouplingReference);
  CouplingReference = MemHandleType{};
  if (!DisableMsgParam.flag[1]) ap_CloseStatusMessage();
  ProcessingScan = 0;
  EndOfScanProcessing = 0;
  // The counters are reset last because the scaling steps above use CurLineProc to know how many
  // lines were scanned.
  CurLineProc = CurBufRecv = CurPointRecv = 0;
}
