/*
 * Finishes an image once its points are in and processed, and decides what the engine does next.
 * DoEndOfScan registers the item, restores the hardware settings changed for the scan, then runs
 * Process and WindUpScan in that order and leaves its decision in ScanMode. StopAtEndOfScan
 * separates a plain repetition from a single scan, which RepeatScan, a maintenance step or a grab
 * count can still turn into a repetition. The remaining functions close the live display, reduce
 * an up-down image to one half and interpolate values at zero bias.
 */
#include "scan/engine/end_of_scan.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/timers.h"
#include "display/display_settings.h"
#include "display/frame_memory.h"
#include "display/frame_store.h"
#include "display/image_layout.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_process.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"

MemHandleType CouplingReference{};
i32 CouplingCorrectionOn = 0;

namespace {

bool Debug() { return DebugFlag.load() != 0; }

// The link is optional and its result may be null, so callers test the pointer before use.
MaintenanceScanProgress* Maintenance() {
  const auto& links = GetScanObjectLinks();
  return links.maintenance ? links.maintenance() : nullptr;
}

void MaintenanceStep(i16 event) {
  const auto& links = GetScanObjectLinks();
  if (links.maintenance_step) links.maintenance_step(event);
}

// The finished image takes the live display's rectangle in the contents
// map again, now with its end time.
void RegisterFinishedItem(ImageHeaderType* item) {
  u64 now = 0;
  GetLocalFileTime(&now);
  item->acqEnd = now;
  RegisterLiveDisplayItem(item);
}

// Lines between the montage rows of a mapping scan.
void DrawMontageSeparators() {
  if (ScanCondition.acqMode != acq::kSpsMapping || MontageDown <= 1) return;
  // The line starts one pixel inside the left edge and ends one before the right: 4 images of 128
  // pixels give 4 * 128 - 2 = 510.
  const i32 length = scan_nx * MontageAcross - 2;
  if (length <= 0) return;
  for (i32 k = 1; k < MontageDown; ++k)
    FrameFillLine(32, length, DisplayOriginX + 1, DisplayOriginY + k * scan_ny);
}

// The single scan is processed; then the engine repeats (2048) or stays
// with what the processing left.
void EndSingleScan(ImageHeaderType** slot, i32 mode, i32 i) {
  Process(slot, mode, static_cast<i16>(i == 0));
  MaintenanceScanProgress* m = Maintenance();
  // A step is pending only while the maintenance run is active with steps left and a scan count
  // per step; otherwise RepeatScan alone decides.
  const bool step_pending = m && m->running && m->stepsRemaining > 0 && m->scansPerStep > 0;
  if (!step_pending) {
    if (qvSTM.RepeatScan == 0) {
      WindUpScan(slot, static_cast<i16>(i == 0), 0);
    } else {
      WindUpScan(slot, 0, 0);
      // Set after WindUpScan, so that the repetition stands whatever mode the wind-up left.
      ScanMode = kScanRepeat;
    }
  } else {
    MaintenanceStep(2);
    // The progress is fetched again because the step just made may have used up the last one or
    // ended the run.
    m = Maintenance();
    if (m == nullptr || m->stepsRemaining <= 0) {
      WindUpScan(slot, static_cast<i16>(i == 0), 0);
      MaintenanceStep(3);
    } else {
      WindUpScan(slot, 0, 0);
      ScanMode = kScanRepeat;
    }
  }
  // The stop request is used up here, whichever branch was taken.
  StopAtEndOfScan = 0;
  // A grab count overrides the decision above while scans remain: 3 becomes 2 and the engine
  // repeats, whereas 1 becomes 0 and the mode stays as already chosen.
  if (GrabRepeatCount != 0) {
    --GrabRepeatCount;
    if (GrabRepeatCount == 0)
      GrabRepeatTotal = 0;
    else
      ScanMode = kScanRepeat;
  }
}

}  // namespace

void DoEndOfScan(i32 i) {
  if (Debug()) TracePrintf("%s", "DoEndOfScan\n");
  // The end is handled only when the lines processed have caught up with those received: 262144
  // points at 512 per line need CurLineProc = 512. The test of scan_nx comes first because it
  // guards the division.
  if (i >= 0 && i < kScanSlotCount && scan_nx > 0 && CurLineProc == CurPointRecv / scan_nx) {
    ImageHeaderType** slot = &ScanSlots[i];
    const i32 mode = static_cast<i32>(ScanCondition.acqMode);
    ScanMode = kScanFinished;
    if (*slot) RegisterFinishedItem(*slot);
    DrawMontageSeparators();
    ScanWindUpSnapshotType& snapshot = ScanWindUpSnapshot;
    // The flag is cleared after the restore, so the saved hold and clock are put back once and do
    // not overwrite later settings.
    if (snapshot.sampleHoldChanged) {
      stm_setMainSampleHold(static_cast<u32>(snapshot.mainSampleHold));
      setClock(snapshot.clockIndex, 0);
      snapshot.sampleHoldChanged = 0;
    }
    // With scansPerStep = 2 and a count starting at 0, two scan ends only count; the third finds
    // the counts equal and takes the single-scan path, where the step is made.
    if (MaintenanceScanProgress* m = Maintenance(); m && m->running && m->scansPerStep != 0) {
      if (m->scansDone == m->scansPerStep)
        StopAtEndOfScan = 1;
      else
        ++m->scansDone;
    }
    if (StopAtEndOfScan == 0) {
      // A plain repetition: the processing only closes the display.
      Process(slot, mode, static_cast<i16>(i == 0));
      WindUpScan(slot, 0, 0);
      MaintenanceStep(1);
      ScanMode = kScanRepeat;
    } else {
      EndSingleScan(slot, mode, i);
    }
  }
  // Spectra that waited for their image now stand on their own.
  for (ImageHeaderType* item = GetDataListHead(); item; item = item->next)
    if (item->groupId == INT32_MIN) item->groupId = -1;
}

MemHandleType CCCCimage(const ImageHeaderType* item, i32 source) {
  const CITSHeaderType* set = item ? item->mappingSetData : nullptr;
  if (!set) {
    ReportError(kInternalError, "%s", "CCCCimage");
    return MemHandleType{};
  }
  u32 gain = 1;
  i32 offset = 0;
  ScanCondition.adc.GetGainOffset(&gain, &offset, source);
  // The ADC offset is converted with the source's gain and then shifted by the board format's
  // shift, so that it can be subtracted from the stored samples below.
  const i32 o = static_cast<i32>(-static_cast<f64>(offset) * gain * 32767.0 / 10000.0) >>
                (DAQBoard.ad_format.shift & 15);
  const std::size_t values = static_cast<std::size_t>(std::max<i16>(set->SizeX, 0)) *
                             static_cast<std::size_t>(std::max<i16>(set->SizeY, 0));
  MemHandleType image{};
  if (!AllocateImageMem(values, sizeof(u16), &image)) {
    ReportError(err::kSlowCapacitiveCorrection);
    return MemHandleType{};
  }
  StatusPrintf("%s", "Please wait for initialisation of capacitive coupling correction");
  // The first pair of neighbouring planes on either side of zero bias.
  i32 i = 1;
  // A voltage of exactly 0 counts as not positive, so 0 V followed by 0.1 V is a crossing. Without
  // one, i ends at or beyond ImageCount and both plane pointers stay null.
  for (; i < set->ImageCount; ++i) {
    const f32 before = CITSRecord(set, i - 1)->Voltage, after = CITSRecord(set, i)->Voltage;
    if ((before > 0.0f) != (after > 0.0f)) break;
  }
  const u16* p0 =
      i < set->ImageCount ? static_cast<const u16*>(CITSRecord(set, i - 1)->Plane.block) : nullptr;
  const u16* p1 =
      i < set->ImageCount ? static_cast<const u16*>(CITSRecord(set, i)->Plane.block) : nullptr;
  if (!p0 || !p1) {
    FreeMemHandle(image);
    return MemHandleType{};
  }
  const f32 v0 = CITSRecord(set, i - 1)->Voltage, v1 = CITSRecord(set, i)->Voltage;
  // The plane nearer to 0 V weighs more: for v0 = -1 and v1 = 3, t = 3 / 4, so w1 = 12288 and w2 =
  // 4096.
  const f64 t = v1 == v0 ? 1.0 : static_cast<f64>(v1) / (static_cast<f64>(v1) - v0);
  const i32 w1 = static_cast<i32>(t * 16384.0), w2 = 16384 - w1;
  auto* out = static_cast<u16*>(image.block);
  for (std::size_t k = 0; k < values; ++k) {
    // Samples are mixed as signed values. The weights add up to 16384, so the sum stays within
    // 2^29 and cannot overflow 32 bits before the shift.
    const i32 mixed = (static_cast<i16>(p0[k]) * w1 + static_cast<i16>(p1[k]) * w2) >> 14;
    out[k] = static_cast<u16>(mixed - o);
  }
  return image;
}

void FreeMemHandle(MemHandleType handle) {
  if (IsMemHandleValid(&handle)) FreeImageMem(handle.allocated, handle.block);
}

void FinishDisplay(i16 restore_offset) {
  if (Debug())
    TracePrintf("FinishDisplay Dis=%d Init=%d Ovrl=%d\n", static_cast<int>(ScanDisplayDisabled),
                static_cast<int>(ScanDisplayInitialised), static_cast<int>(restore_offset));
  if (ScanDisplayDisabled || !ScanDisplayInitialised) return;
  // Display options and scale bar style are replaced only for drawing the frame; both are saved
  // first and put back afterwards.
  const i16 options = GetDisplayOptions();
  SetDisplayOptions(0);
  const i32 style = DisplaySettings().scaleBarStyle;
  SetScaleBarStyle(8);
  DisplayImageFrame();
  SetScaleBarStyle(style);
  SetFSContents(nullptr, 1);
  SetDisplayMode(SavedDisplayMode);
  // Makes a second call return at the top, so the saved display mode is restored only once per
  // live display.
  ScanDisplayInitialised = 0;
  if (restore_offset)
    SetDisplayOffset(static_cast<u16>(DisplayOriginX), static_cast<u16>(DisplayOriginY));
  SetDisplayOptions(options);
}

void LapScanPreProcessing(ImageHeaderType** slot) {
  if (!UpDownScan || slot == nullptr || *slot == nullptr) return;
  ImageHeaderType* item = *slot;
  const i32 h = scan_ny / 2;
  if (item->pixelData == nullptr || scan_nx <= 0 || h <= 0) return;
  const std::size_t width = static_cast<std::size_t>(scan_nx);
  i16 grab = LapScan_ImageToGrab;
  if (grab != 1 && grab != 2) {
    ReportError(kInternalError, "LapScanPreProcessing LapScan_ImageToGrab=%d",
                static_cast<int>(grab));
    grab = 1;
  }
  if (grab == 2) {
    u16* p = item->pixelData;
    for (i32 k = 0; k < h; ++k)
      std::memcpy(p + k * width, p + (static_cast<std::size_t>(h) + h - 1 - k) * width,
                  width * sizeof(u16));
    // Both counters lose the same h lines, which keeps them in step for the comparison in
    // DoEndOfScan.
    CurLineProc -= h;
    CurPointRecv -= scan_nx * h;
  }
  MemHandleType handle{item->pixelAllocated, item->pixelData};
  // If the block cannot be reallocated the item keeps its old pointers, and only the line counts
  // shrink.
  if (ReallocateImageMem(width * h, sizeof(u16), &handle)) {
    // The item follows its block wherever the shrink put it.
    item->pixelAllocated = handle.allocated;
    item->pixelData = static_cast<u16*>(handle.block);
  }
  scan_ny = static_cast<i16>(h);
  item->ny = static_cast<i16>(h);
}

f32 FindZeroCrossingValue(const f32* spectrum, i32 n, i32 start) {
  if (spectrum == nullptr || n <= 0) return FLT_MAX;
  const f32* y = spectrum;
  const f32* x = spectrum + n;
  // Starting at 1 or later keeps j - 1 inside the spectrum even for a negative start.
  for (i32 j = std::max(start + 1, 1); j < n; ++j) {
    const bool before = x[j - 1] > 0.0f, after = x[j] > 0.0f;
    if (before == after) continue;
    // For X going from -1 to 3 and Y from 10 to 20, t = 0.75 and the result is 0.75 * 10 + 0.25 *
    // 20 = 12.5.
    const f32 t = x[j] == x[j - 1] ? 1.0f : x[j] / (x[j] - x[j - 1]);
    return t * y[j - 1] + (1.0f - t) * y[j];
  }
  return FLT_MAX;
}
