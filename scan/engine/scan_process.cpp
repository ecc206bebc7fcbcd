#include "scan/engine/scan_process.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>
#include <cstring>
#include <memory>
#include <new>

#include "base/data_items.h"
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
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "platform/daq_board.h"
#include "platform/files.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/live_display.h"
#include "scan/engine/raw_conversion.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_save.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/signal_sources.h"
#include "scan/interface/ap_wrappers.h"
#include "scan/interface/device_options.h"
#include "scan/interface/option_flags.h"
#include "scan/interface/status_line.h"
#include "scan/interface/window_titles.h"

i16 ProcessingScan = 0;
i32 LastImageId = -1;
char LastTitle[40] = "";

namespace {

// History code of the plane subtraction at the end of a scan.
constexpr u8 kPlaneSubtractedCode = 22;

// An LMC threshold image: the LMC object maps force curves (mode 8), the
// item's hold flag is clear and one of its thresholds is enabled.
bool IsLMCThresholdImage(const ImageHeaderType* item) {
  if (LMCModeOfObject() != 8) return false;
  i16 hold = 0;
  std::memcpy(&hold, item->lmcSettings, sizeof hold);
  return hold == 0 && (item->lmcThreshold1On || item->lmcThreshold2On);
}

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
  if (!SubtractPlane(1, work.get(), item, minimum, maximum, 0, static_cast<i16>(first),
                     static_cast<i16>(item->nx - 1), static_cast<i16>(last), coefficients)) {
    *result = 0;
    return true;
  }
  u16 lo = 0, hi = 0;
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
  if (range < 1) {
    std::fill_n(item->pixelData, static_cast<long>(nx) * item->ny, u16{0});
    return;
  }
  for (i32 y = first; y <= last; ++y) {
    u16* row = item->pixelData + static_cast<long>(y) * nx;
    for (i32 x = 0; x < nx; ++x) {
      const i64 v = (static_cast<i64>(Signed(row[x])) - lo) * 65535 / range;
      row[x] = static_cast<u16>(std::clamp<i64>(v, 0, 65535));
    }
  }
  FillOtherRows(item, first, last, 0);
}

}  // namespace

i16 ScaleScanImage(ImageHeaderType* item, i32 mode, i32 levelling, i32 lines, i32 source,
                   i16 plane, i32* minimum, i32* maximum, f64 coefficients[3]) {
  coefficients[0] = coefficients[1] = coefficients[2] = 0.0;
  *minimum = 0;
  *maximum = 0;
  if (!item || !item->pixelData || item->nx < 1 || item->ny < 1 || plane != 0) return 0;
  const i32 ny = item->ny;
  if (lines <= 0 || lines > ny) lines = ny;
  i32 first = 0, last = lines - 1;
  if (UpDownScan && LapScan_ImageToGrab == 2) {
    first = ny - lines;
    last = ny - 1;
  }
  if (levelling == 1 && source == 1 && mode != 50 && !IsLMCThresholdImage(item)) {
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

i32 InvertForSource(i32 source, i32 value) {
  return source == 2 || source == 3 ? ~value : value;
}

i16 InvertForCurrentSource(const ImageHeaderType* item, i16 value) {
  if (item && (item->adcSourceBit == 4 || item->adcSourceBit == 8))
    return static_cast<i16>(~value);
  return value;
}

// ---------------------------------------------------------------------------
// Process

namespace {

bool IsLineMode(i32 mode) { return mode == 1 || mode == 6 || mode == 7 || mode == 8; }

void AnnounceNone(u16 window) { ap_AnnounceDataItem(nullptr, window); }

void ShowProcessingStatus() {
  if (!DisableMsgParam.flag[1]) ap_ShowStatusMessage("Processing - Please wait");
}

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
  f64 time = 0.0;
  item->reserved734 = static_cast<f32>(
      TipVelocity(mode, item->clockPeriod, ScanCondition.scanSize, 1, &time, item->nx));
  const f32 rate = time > 0.0 ? static_cast<f32>(ScanCondition.scanSize / time) : 0.0f;
  std::memcpy(&item->reserved738, &rate, sizeof rate);
  if (source == 1) {
    item->dataAtRaw65535 -= item->dataAtRaw0;
    item->dataAtRaw0 = 0.0f;
  }
  CorrectXYCalibration(item, coefficients);
  if (IsLineMode(mode)) item->scanSizeY = 0.0f;
}

void ScaleChannel(ImageHeaderType* item, i32 mode, i32 channel, i32 source) {
  ShowScanInfo(1, "Process data", nullptr, nullptr);
  i32 mn = 0, mx = 0;
  f64 coefficients[3] = {};
  if (ScaleScanImage(item, mode, static_cast<i32>(qvSTM.LevellingMode), CurLineProc, source, 0,
                     &mn, &mx, coefficients))
    FillScaledHeader(item, mode, channel, source, mn, mx, coefficients);
}

// The list item shares the slot's pixels: the item record goes, then the
// slot with the pixels.
void DropSharingItem(ImageHeaderType* item, ImageHeaderType** slot) {
  RemoveFSContents(item);
  ImageHeaderType* previous = PreviousDataItem(item);
  item->pixelAllocated = 0;
  item->pixelData = nullptr;
  item->specData = nullptr;
  // The next current item is found before the record goes: the list walk
  // starts at the current item, which may be this one.
  ImageHeaderType* current = previous != item ? previous : nullptr;
  FreeDataItem(item);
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
    series.Next();
    path = channel < 0 ? series.FullName() : series.ChannelName(channel);
  }
  saveTiffImage(item, path.c_str(), 0);
}

bool InSeries() { return GrabRepeatCount > 0; }

// Returns the A/D subsystem to single values; one recovery when refused.
void SingleValueFlow() {
  if (!DAQBoard.ad) return;
  if (vorlan::platform::olDaSetDataFlow(DAQBoard.ad, vorlan::platform::kOlSingleValue) != 0)
    vorlan::platform::olDaReset(DAQBoard.ad);
}

void ProcessSingleImage(ImageHeaderType** slot, i32 mode, i16 primary) {
  if (!StopAtEndOfScan) {
    FinishDisplay(0);
    AnnounceNone(0);
    return;
  }
  if (UpDownScan && LapScan_ImageToGrab == -1)
    LapScan_ImageToGrab = AskYesNo("Keep down scan ('No' to keep up scan)", true, false) ? 1 : 2;
  ShowProcessingStatus();
  FinishDisplay(1);
  CaptureScanCondition();
  ImageHeaderType* raw = *slot;
  SetScanHeader(raw, mode);
  if (mode == 2) raw->biasVoltage2 = static_cast<f32>(ScanCondition.backBias);
  raw->scanDirection = static_cast<i16>(ScanChannels[0].direction);
  LapScanPreProcessing(slot);
  raw = *slot;
  if (!raw) return;
  ScaleChannel(raw, mode, 0, ScanChannels[0].source);

  SetCurrentData(GetLastDataItem());
  ImageHeaderType* item = CopyDataItem(raw, GetLastDataItem());
  if (!item) return;
  SetCurrentData(item);
  ap_AnnounceDataItem(item, 0);
  ap_ShowDisplayWindow(0, 1);
  DisplayCurrentData();
  ap_ShowDisplayWindow(0, 1);

  if (!InSeries()) {
    if (!primary) return;
    if (!AskTitle(item, "Image Scan")) {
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
    if (mode == 20) {
      for (ImageHeaderType* p = GetDataListHead(); p; p = p->next)
        if (p->groupId == std::numeric_limits<i32>::min()) p->groupId = static_cast<i32>(item->itemId);
    }
    return;
  }
  AnnounceNone(0);
  ReleaseSlotHeader(slot);
  UpdateStatusLine();
  HighBiasScale(item);
  SaveSeriesImage(item, -1);
  EraseSilently(item);
  DataFileName().Next();
}

i32 ImagesOfMode(i32 mode) {
  switch (mode) {
    case 23:
    case 25: return 3;
    case 10: return 4;
    default: return 2;
  }
}

const char* DefaultChannelTitle(i32 mode) {
  switch (mode) {
    case 9: return "Topo x 2";
    case 10: return "Topo x 4";
    case 23: return "VE-AFM";
    case 24: return LiftFlag ? "MFM (P by P)" : "MFM (L by L)";
    case 25: return "LM-FFM";
    case 26: return "SKPM";
    case 27: return "FFM";
    case 30: return "EFM";
    case 31: return "MFM (L by L)";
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
    const u16* from = raw->pixelData + static_cast<long>(y) * raw->nx + static_cast<long>(ChannelNx) * c;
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
  if (!raw || !raw->pixelData || static_cast<i32>(ChannelNx) * n > raw->nx) return;
  for (i32 k = 0; k < n; ++k) {
    const i32 c = mode == 24 ? n - 1 - k : k;
    ImageHeaderType* item = SplitChannel(raw, mode, c);
    if (!item) break;
    ScaleChannel(item, mode, c, ScanChannels[c].source);
    const u16 window = static_cast<u16>(k);
    ap_SelectDisplayWindow(window);
    DisplayImageInWindow(item, 1, 0);
    const char* title = DefaultChannelTitle(mode);
    if (!InSeries()) {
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
      if (k == n - 1) DataFileName().Next();
    }
  }
  FreeScanImage(slot);
}


}  // namespace

void Process(ImageHeaderType** slot, i32 mode, i16 primary) {
  ProcessingScan = 1;
  if (DebugFlag) TracePrintf("Process mode=%d ScanMode=%d\n", mode, static_cast<int>(ScanMode));
  CouplingReference = MemHandleType{};
  ImageHeaderType* raw = slot ? *slot : nullptr;
  CouplingCorrectionOn =
      !NoCCCFlag && ScanChannels[0].source != 0x40000 && raw &&
      ((mode == 11 && ScanChannels[1].source == 4 && raw->mappingMode == 12) ||
       (mode == 12 && ScanChannels[0].source == 4));
  ScanMode = kScanIdle;
  if (raw) {
    std::snprintf(raw->comment[0], sizeof raw->comment[0], "Measured by %s",
                  OptionFlag.SPMType == 1 ? "Ravo-A" : "Ravo-B");
  }
  SingleValueFlow();

  if (raw) {
    if ((mode >= 1 && mode <= 8) || mode == 20 || mode == 22 || mode == 28) {
      ProcessSingleImage(slot, mode, primary);
    } else if (mode == 9 || mode == 10 || (mode >= 23 && mode <= 27) || (mode >= 29 && mode <= 31)) {
      ProcessChannels(slot, mode, primary);
    } else {
      ReportError(kInternalError, "Process switch mode %d", mode);
    }
  }

  if (CouplingReference.block) FreeMemHandle(CouplingReference);
  CouplingReference = MemHandleType{};
  if (!DisableMsgParam.flag[1]) ap_CloseStatusMessage();
  ProcessingScan = 0;
  CurLineProc = CurBufRecv = CurPointRecv = 0;
}
