/*
 * Carries out the host's start, pause, grab and abort requests by moving ScanMode between its
 * states and setting the flags that the running scan reads. The exported functions trace their
 * call and pass it on. A start first looks for something paused and resumes it; otherwise
 * CommonStart prepares the hardware and either StartScan or the point-spectroscopy worker takes
 * over. Starting, pausing, continuing and aborting are dropped while a tick runs, whereas StopScan
 * is not.
 */
#include "scan/engine/scan_actions.h"

#include "base/acquisition_modes.h"
#include "base/file_paths.h"
#include "base/file_sequence.h"
#include "base/image_header.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "display/frame_store.h"
#include "scan/engine/drift_points.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/live_display.h"
#include "scan/engine/lmc.h"
#include "scan/engine/oscilloscope.h"
#include "scan/engine/psps.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

u8 ScanStartedFlag = 0;
std::atomic<u8> EscapeThread{0};
u8 LiftFlag = 0;
u8 AppFinishedFlag = 0;

namespace {

// A tick is running: the action is dropped, traced under the debug option.
bool InTick(const char* name) {
  if (ScanNesting == 0) return false;
  if (DebugFlag.load()) TracePrintf("InMainScanFunction %s\n", name);
  return true;
}

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

// Point spectroscopy during a scan (mode 20) runs on its own worker.
constexpr u32 kPointSpectroscopyMode = 20;

// What every start does before StartScan: no spectroscopy points left from
// the last scan, the oscilloscope off the A/D subsystem, the flags of the action, the spot in the
// centre for the raster modes and scanning enabled for the mode.
void CommonStart(i16 image_to_grab, i32 grab_count) {
  // Clears what the last scan left before the new one sets its own values. Curve and line modes
  // skip the move, so the tip stays where it is.
  ClearSPSPointList();
  OscilStop();
  LapScan_ImageToGrab = image_to_grab;
  GrabRepeatCount = grab_count;
  const i32 mode = static_cast<i32>(AcqMode.load());
  const i16 curve = stm_isCurveOrLMCMode(mode);
  if (!curve && !stm_isLineAcqMode(mode)) SlowSetSpot(0, 0, -1, -1, 1);
  stm_setScanEnable(curve);
}

ImageHeaderType** CurrentSlot() {
  const i16 index = ScanSlotIndex >= 0 && ScanSlotIndex < kScanSlotCount ? ScanSlotIndex : 0;
  return &ScanSlots[index];
}

// The values the start exports trace under the debug option.
#define VORLAN_ACTION_VALUES                                                              \
  ParamDialogue.ActiveDialogue.load(), static_cast<i32>(AcqMode.load()), ScanMode.load(), \
      static_cast<i32>(stm_getClockIndex()), ADCChannels.GetSrc(0),                       \
      static_cast<i32>(qvSTM.stageMode), static_cast<i32>(qvSTM.afmMode),                 \
      static_cast<i32>(stm_getSPMScanMode())

// The scan's pieces wound down after an abort or a stop.
void DiscardScan() {
  WindUpScan(nullptr, 1, 1);
  DisplayState.imageShown = 0;
  ScanMode = kScanAborted;
}

// Offers to keep the image of an aborted single scan once more than a
// third of it (of its half in an up-down scan) was taken; true when it was
// kept and finished.
bool KeepPartialImage() {
  // Works out how many rows of the current half are done. In an up-down scan of 256 rows with 200
  // received, half is 128 and 72 rows belong to the second half; 72 * 3 exceeds 128, so keeping is
  // offered.
  const i32 half = UpDownScan ? scan_ny / 2 : scan_ny;
  i32 done = scan_nx > 0 ? CurPointRecv / scan_nx : 0;
  const bool down_half = UpDownScan && done >= half;
  if (down_half) done -= half;
  ImageHeaderType* item = ScanSlots[0];
  // The offer is limited to a single image scan in slot 0 that was due to stop at its end.
  if (ScanSlotIndex != 0 || PSPSObject() || !StopAtEndOfScan || done * 3 <= half || !item ||
      item->kind != kKindImage || AcqMode.load() == 2)
    return false;
  // The scan is paused and the A/D stopped before the question, so no more data arrives while the
  // user decides.
  PauseScan();
  if (!LMCObject() && AllInternalFlag.load() == 0) CheckOLError(20, 0, ol::olDaAbort(DAQBoard.ad));
  // A negative count marks the second half of an up-down scan: 72 rows done there are stored as
  // -73.
  item->partialRows = static_cast<u16>(down_half ? -(done + 1) : done + 1);
  if (!AskYesNoIcon("Keep partial image?", false, false, 0)) return false;
  // The image ends with the lines taken so far, all of them drawn.
  while (scan_nx > 0 && CurLineProc < CurPointRecv / scan_nx)
    DisplayNewScanLine(ScanSlots[ScanSlotIndex]);
  DoEndOfScan(ScanSlotIndex);
  return true;
}

}  // namespace

// Only a running scan changes to paused. The two worker measurements have their own flag, which is
// set whatever ScanMode says.
void PauseScan() {
  if (InTick("PauseScan")) return;
  if (ScanMode.load() == kScanScanning) {
    stm_setPause(1);
    ScanMode = kScanPaused;
  }
  // The point-spectroscopy and LMC measurements end their current point and
  // wait.
  if (CPSPS* psps = PSPSObject()) psps->SetFinishFlag(1);
  if (CLMC* lmc = LMCObject()) lmc->SetFinishFlag(1);
}

void ContinueScan() {
  if (InTick("ContinueScan")) return;
  if (ScanMode.load() == kScanPaused) {
    stm_setPause(0);
    ScanMode = kScanScanning;
  }
}

// Resumes before it starts: first a paused point-spectroscopy scan, then a paused LMC measurement,
// then a paused ordinary scan. Only when none is waiting does a new scan begin.
void StartOneScan() {
  if (InTick("StartOneScan")) return;
  if (CPSPS* psps = PSPSObject(); psps && psps->GetFinishFlag()) {
    psps->SetFinishFlags(0, 0);
    return;
  }
  if (CLMC* lmc = LMCObject(); lmc && lmc->GetFinishFlag()) {
    lmc->SetFinishFlag(0);
    return;
  }
  if (ScanMode.load() == kScanPaused) {
    // A resumed scan becomes a single one: the pending series is dropped and it stops at its end.
    GrabRepeatCount = 0;
    StopAtEndOfScan = 1;
    ContinueScan();
    return;
  }
  DriftPointData.Reset();
  CommonStart(1, 0);
  if (AcqMode.load() == kPointSpectroscopyMode) {
    (void)StartPSPSThread(0);
    return;
  }
  StartScan(CurrentSlot(), 0, 0, kStartNormal);
}

void AT_StartRepeatedScan() {
  if (InTick("AT_StartRepeatedScan")) return;
  if (CPSPS* psps = PSPSObject(); psps && psps->GetFinishFlag()) {
    // The resumed scan takes on repetition, so another follows when it has gone.
    psps->SetFinishFlags(0, 1);
    return;
  }
  // An LMC measurement has no repeated form, so the request is dropped while one exists.
  if (LMCObject()) return;
  if (ScanMode.load() == kScanPaused) {
    GrabRepeatCount = 0;
    // Resuming through the repeat action makes the paused scan go on past its end.
    StopAtEndOfScan = 0;
    ContinueScan();
    return;
  }
  CommonStart(-1, 0);
  if (AcqMode.load() == kPointSpectroscopyMode) {
    (void)StartPSPSThread(1);
    return;
  }
  StartScan(CurrentSlot(), 1, 0, kStartNormal);
}

void GrabAndRepeat(const char* name) {
  if (InTick("GrabAndRepeat")) return;
  // While paused, this only continues the scan, and the name passed in is not used.
  if (ScanMode.load() == kScanPaused) {
    ContinueScan();
    return;
  }
  const u32 mode = AcqMode.load();
  const char* stem = name ? name : "";
  if (mode == acq::kTwoInputs || mode == acq::kFourInputs || mode == acq::kTwoInputs512)
    DataFileName().SetStemChannels(stem);
  else
    DataFileName().StartAtFreeName(stem);
  // The series' names are all as long as its first: one that does not fit
  // refuses the series before anything is scanned.
  if (const std::string& first = DataFileName().FullName(); !PathFits(first)) {
    ReportPathTooLong(first);
    return;
  }
  // The count was set beforehand, and zero or less starts nothing although the file name is
  // already chosen. It is copied because CommonStart writes the same variable.
  if (GrabRepeatCount > 0) {
    const i32 count = GrabRepeatCount;
    CommonStart(-1, count);
    GrabRepeatTotal = count;
    StartScan(CurrentSlot(), 0, 0, kStartNormal);
  }
}

void StopScan() {
  const i32 state = ScanMode.load();
  // Noise and repeat states are only marked here, and the code running them has to act on the
  // mark. Other states are wound down at once.
  if (state == kScanNoise) {
    ScanMode = kScanNoiseAborting;
  } else if (state == kScanRepeat) {
    ScanMode = kScanAborted;
  } else {
    ClearSPSPointList();
    if (stm_isScanning() || state == kScanAllPoints) {
      DiscardScan();
      ConfigureDAQBoard();
      // Tested before the slot index is reset below: a scan stopped in a later slot returns to
      // mode 20.
      if (ScanSlotIndex > 0) setAcqMode(20);
    }
  }
  ScanSlotIndex = 0;
}

void AT_AbortScan() {
  if (InTick("AT_AbortScan")) return;
  // The worker measurements are stopped first, and only if they still have points to take.
  if (CPSPS* psps = PSPSObject(); psps && psps->IsPointsLeft()) psps->Abort();
  if (CLMC* lmc = LMCObject(); lmc && lmc->IsPointsLeft()) lmc->Abort();
  const i32 state = ScanMode.load();
  if (state == kScanNoise) {
    ScanMode = kScanNoiseAborting;
  } else if (state == kScanRepeat) {
    ScanMode = kScanAborted;
  } else {
    ClearSPSPointList();
    if (stm_isScanning() || state == kScanAllPoints) {
      DriftPointData.Reset();
      // The image is discarded only if it does not qualify for keeping or the user declines.
      if (!KeepPartialImage()) DiscardScan();
      if (ScanSlotIndex > 0) setAcqMode(20);
    }
    ScanSlotIndex = 0;
  }
  // Read again here because the mode may just have been set to 20.
  const u32 mode = AcqMode.load();
  if (acq::IsSpectroscopyMode(static_cast<i32>(mode))) stm_resetScan(1);
}

void SetStopAtEndOfScan(i32 flag) {
  const i32 state = ScanMode.load();
  // Outside a running or paused scan there is no end to stop at, so the request has no effect.
  if (state != kScanScanning && state != kScanPaused && state != kScanAllPoints) return;
  LapScan_ImageToGrab = -1;
  StopAtEndOfScan = flag != 0 ? 1 : 0;
  const bool grab_pending = GrabRepeatCount > 0;
  if (!qvSTM.AutoTitle && !grab_pending && flag && UpDownScan) {
    // Picks the image being taken now. For 256 by 256 points the halves meet at 32768, so 30000
    // points received choose image 1 and 40000 choose image 2.
    LapScan_ImageToGrab = CurPointRecv < static_cast<i32>(scan_nx) * scan_ny / 2 ? 1 : 2;
  } else if (qvSTM.AutoTitle || grab_pending) {
    // With automatic titles or a pending series the last image is chosen, the second one in an
    // up-down scan.
    LapScan_ImageToGrab = UpDownScan ? 2 : 1;
  }
}

void StopAtEndOfScanOn() { SetStopAtEndOfScan(1); }

void ToggleGrabFrame() {
  if (InTick("ToggleGrabFrame")) return;
  // The ordinary scan's flag and the point-spectroscopy object's toggle are separate, so both are
  // flipped.
  SetStopAtEndOfScan(StopAtEndOfScan ? 0 : 1);
  if (CPSPS* psps = PSPSObject()) psps->ToggleGrab();
}

extern "C" {

void dl_pb_SingleScan() {
  TraceExport("dl_pb_SingleScan");
  if (DebugFlag.load())
    TracePrintf(
        "dl_pb_SingleScan ActiveDialogue=%d getAcqMode=%d, ScanMode=%d, getclock=%d, GetSrc(0)=%d, "
        "SPMStageMode=%d,getAFMMode=%d, getSPMScanMode=%d\n",
        VORLAN_ACTION_VALUES);
  StartOneScan();
}

void dl_pb_RepeatScan() {
  TraceExport("dl_pb_RepeatScan");
  // A titled scan from a host that exchanges clock types repeats as single
  // scans, each saved under its own title.
  if (qvSTM.AutoTitle != 0 && ParamDialogue.ActiveDialogueFlag.load() != 0) {
    if (DebugFlag.load())
      TracePrintf(
          "dl_pb_RepeatScan ActiveDialogue=%d getAcqMode=%d, ScanMode=%d, getclock=%d, "
          "GetSrc(0)=%d, SPMStageMode=%d,getADMMode=%d, getSPMScanMode=%d\n",
          VORLAN_ACTION_VALUES);
    StartOneScan();
    return;
  }
  if (DebugFlag.load())
    TracePrintf(
        "dl_pb_RepeatScanAT ActiveDialogue=%d getAcqMode=%d, ScanMode=%d, getclock=%d, "
        "GetSrc(0)=%d, SPMStageMode=%d,getADMMode=%d, getSPMScanMode=%d\n",
        VORLAN_ACTION_VALUES);
  AT_StartRepeatedScan();
}

void dl_pb_GrabAndRepeat(const char* name) {
  TraceExport("dl_pb_GrabAndRepeat");
  GrabAndRepeat(name);
}

void dl_GrabAndRepeat(const char* name, i32 count) {
  TraceExport("dl_GrabAndRepeat");
  // Set before the call, which reads it as the length of the series. The button version above uses
  // whatever count is already there.
  GrabRepeatCount = count;
  GrabAndRepeat(name);
}

void dl_pb_Pause() {
  TraceExport("dl_pb_Pause");
  PauseScan();
}

void dl_pb_Abort() {
  TraceExport("dl_pb_Abort");
  AT_AbortScan();
  // Cleared after the abort and before the display is refreshed, so the refresh no longer finds a
  // series.
  GrabRepeatTotal = 0;
  ShowScanInfo(0, nullptr, nullptr, nullptr);
}

void dl_pb_Grab() {
  TraceExport("dl_pb_Grab");
  ToggleGrabFrame();
}

f64 dl_GetGrabAndRepeatTime() {
  TraceExport("dl_GetGrabAndRepeatTime");
  return TipVelocityScanTime;
}

u8 dl_SetScanStartedFlag(u8 flag) {
  TraceExport("dl_SetScanStartedFlag");
  ScanStartedFlag = flag;
  return ScanStartedFlag;
}

f64 dl_GetScanSize() {
  TraceExport("dl_GetScanSize");
  return stm_getScanSize();
}

u8 dl_CheckAppFinishedState() {
  TraceExport("dl_CheckAppFinishedState");
  // Reading clears the flag, so one finish is reported to the host once.
  const u8 flag = AppFinishedFlag;
  AppFinishedFlag = 0;
  return flag;
}

u8 dl_GetEscapeThread() {
  TraceExport("dl_GetEscapeThread");
  return EscapeThread;
}

void dl_SetEscapeThread() {
  TraceExport("dl_SetEscapeThread");
  EscapeThread = 1;
}

u8 dl_GetLiftFlag() {
  TraceExport("dl_GetLiftFlag");
  return LiftFlag;
}

u8 dl_SetLiftFlag(u8 flag) {
  TraceExport("dl_SetLiftFlag");
  LiftFlag = flag;
  return LiftFlag;
}

}  // extern "C"
