#include "scan/engine/main_scan.h"
#include "scan/engine/pd_adjustment.h"

#include <algorithm>

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/live_display.h"
#include "scan/engine/lmc.h"
#include "scan/engine/noise_analysis.h"
#include "scan/engine/psps.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_info.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_status_record.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/sps_points.h"
#include "scan/engine/start_scan.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_calibration.h"

u32 OfflineMaskDelay = 0;
u32 OfflineLineTime = 0;
u32 OfflineStopwatch = 0;
i32 MaskedLinesShown = 0;

namespace ol = vorlan::platform;

namespace {

// The board driver's window messages.
constexpr u32 kFirstBoardMessage = 1124;
constexpr u32 kLastBoardMessage = 1135;
// Longest stop of the A/D subsystem before a spectroscopy point (ms).
constexpr u32 kAbortTimeoutMs = 2000;

// Set while dl_MainScanFunction1 runs: a host tick arriving from a message
// loop inside it is refused.
bool g_tick_active = false;

bool Offline() { return AllInternalFlag.load() != 0; }
bool BudgetLeft() { return GlobalElapsedTime() < kScanTickBudgetMs; }

// CITS and the curve modes.
bool SpectroscopyAcq(u32 mode) {
  return mode >= acq::kSpsMapping && mode <= acq::kFrictionForceCurve;
}

ImageHeaderType** CurrentSlot() {
  const i16 index = ScanSlotIndex >= 0 && ScanSlotIndex < kScanSlotCount ? ScanSlotIndex : 0;
  return &ScanSlots[index];
}
ImageHeaderType* CurrentItem() { return *CurrentSlot(); }

i32 TotalPoints() { return static_cast<i32>(scan_nx) * scan_ny; }

// The up-down scan has just reached the end of its up half.
bool AtHalfPoint() { return UpDownScan && CurPointRecv == TotalPoints() / 2; }

// One line taken in and shown.
void TakeOneLine(i32 mode) {
  GetNewScanLine(CurrentItem(), mode);
  DisplayNewScanLine(CurrentItem());
}

bool LinesToDraw() {
  const i32 state = ScanMode.load();
  return (state == kScanScanning || state == kScanPaused || state == kScanAllPoints) &&
         scan_nx > 0 && CurLineProc < CurPointRecv / scan_nx;
}

f64 SamplingPeriodMs() { return ScanClockTable.GetClock_ms(static_cast<i32>(qvSTM.clockIndex)); }

// The time of one line in offline mode (ms).
u32 ComputeOfflineLineTime(u32 mode) {
  const f64 period = SamplingPeriodMs();
  const f64 hmask = CurrentSPMCal().xOverScan;
  if (acq::IsCurveMode(mode)) {
    CClockTable* clock = sts_param.ClockOfMode(static_cast<i32>(mode));
    return clock ? static_cast<u32>(clock->GetCurrentClock_ms() * sts_param.iv.nPoints) : 0;
  }
  if (mode == acq::kSpsMapping) {
    f64 time_s = 0.0;
    TipVelocity(11, period, qvSTM.scanSize, 1, &time_s, 0);
    return scan_ny > 0 ? static_cast<u32>(time_s * 1000.0 / scan_ny) : 0;
  }
  return static_cast<u32>((scan_nx + 2.0 * hmask) * period * 2.0);
}

u32 ComputeOfflineMaskDelay() {
  const wint_SPMCalType& cal = CurrentSPMCal();
  return static_cast<u32>((scan_nx + 2.0 * cal.xOverScan) * cal.yOverScan * SamplingPeriodMs() *
                          2.0);
}

// Without hardware the lines come when their time has passed; a tick that
// comes late catches up with several lines.
void OfflineLineTiming(u32 mode) {
  const i32 acq = static_cast<i32>(mode);
  if (!SpectroscopyAcq(mode) && (CurLineProc == 0 || AtHalfPoint())) {
    const wint_SPMCalType& cal = CurrentSPMCal();
    if (OfflineMaskDelay == 0 && cal.xOverScan != 0.0 && cal.yOverScan != 0.0) {
      OfflineMaskDelay = ComputeOfflineMaskDelay();
      StartTimer(&OfflineStopwatch);
    } else if (ElapsedTime(OfflineStopwatch) > OfflineMaskDelay) {
      OfflineMaskDelay = 0;
      TakeOneLine(acq);
    } else {
      const u32 delay = ComputeOfflineMaskDelay();
      if (delay != OfflineMaskDelay) OfflineMaskDelay = delay;
    }
    return;
  }
  if (OfflineLineTime == 0) {
    OfflineLineTime = ComputeOfflineLineTime(mode);
    StartTimer(&OfflineStopwatch);
    return;
  }
  const u32 elapsed = ElapsedTime(OfflineStopwatch);
  if (elapsed > OfflineLineTime) {
    const i64 t = OfflineLineTime;
    const i64 threshold = t > 100 ? t : (t >= 50 ? t / 2 : 0);
    i64 n = elapsed;
    do {
      TakeOneLine(acq);
      n -= t;
    } while (n >= threshold && CurPointRecv < TotalPoints());
    OfflineLineTime = 0;
  } else {
    const u32 t = ComputeOfflineLineTime(mode);
    if (t != OfflineLineTime) OfflineLineTime = t;
  }
}

void MaskedLinesText(u32 mode) {
  if (DisableMsgParam.flag[0] || SpectroscopyAcq(mode)) return;
  if (CurLineProc == 0 || AtHalfPoint()) {
    ap_ShowStatusMessage("Now Scanning the Masked Scan Lines");
    MaskedLinesShown = 1;
  } else if (CurBufRecv != 0 && MaskedLinesShown) {
    ap_CloseStatusMessage();
    MaskedLinesShown = 0;
  }
}

// How long a board scan may go without a line before it counts as stalled
// (ms): ten lines' time, the masked lines before the first, and never less
// than five seconds.
u32 StallLimitMs(u32 mode) {
  const u32 line = ComputeOfflineLineTime(mode);
  const u32 mask = SpectroscopyAcq(mode) ? 0u : ComputeOfflineMaskDelay();
  const u32 lines = line > 0xFFFFFFFFu / 10 ? 0xFFFFFFFFu : 10 * line;
  return std::max({u32{5000}, lines, mask > 0x7FFFFFFFu ? 0xFFFFFFFFu : 2 * mask});
}

void TakeLinesIn(u32 mode) {
  MaskedLinesText(mode);
  if (Offline()) {
    OfflineLineTiming(mode);
  } else {
    const i32 acq = static_cast<i32>(mode);
    while (BudgetLeft() && LineArrived()) GetNewScanLine(CurrentItem(), acq);
    while (LinesToDraw() && BudgetLeft()) {
      const i32 before = CurLineProc;
      DisplayNewScanLine(CurrentItem());
      if (LineArrived()) GetNewScanLine(CurrentItem(), acq);
      if (CurLineProc == before) break;  // nothing drawn: the display cannot go on
    }
    WatchLineDelivery(CurrentItem(), acq, StallLimitMs(mode));
  }
  UpdateStatusLine();
}

void EndOfImage(i16 level) {
  const i32 total = TotalPoints();
  const bool half = UpDownScan && LapScan_ImageToGrab == 1 && CurPointRecv >= total / 2;
  const bool complete =
      scan_nx != 0 && scan_ny != 0 && CurPointRecv == total && CurLineProc == scan_ny;
  if (!half && !complete) return;
  if (half) {
    PauseScan();
    CurBufRecv = CurLineProc = scan_ny / 2;
    CurPointRecv = total / 2;
  }
  stm_finishScan();
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  DoEndOfScan(ScanSlotIndex);
  if (ScanSlotIndex > 0 && level == 1) RestoreScanAfterSPS();
  if (CPSPS* psps = PSPSObject()) psps->RequestFinish();
}

// The first listed spectroscopy point whose line has been reached, or -1.
int ReachedSPSPoint() {
  for (int i = 0; i < kSPSPointListSize; ++i)
    if (SPSPointList[i].x >= 0 && SPSPointList[i].y >= 0 && SPSPointList[i].y <= CurLineProc &&
        SPSPointList[i].pending)
      return i;
  return -1;
}

// The host's window messages of the board driver that came in while the
// acquisition was stopped: the buffer notices are void now, the others go
// where the host would have sent them.
void DropPendingBufferMessages() {
  u32 message = 0, wparam = 0, lparam = 0;
  while (ol::PeekHostMessage(ScanHostWindow, kFirstBoardMessage, kLastBoardMessage, &message,
                             &wparam, &lparam)) {
    if (DebugFlag.load())
      TracePrintf("MainScanFunction - peek msg 0x%x wParam=0x%x lParam=0x%x\n", message, wparam,
                  lparam);
    if (message == ol::kOlMsgBufferDone || message == ol::kOlMsgQueueDone) continue;
    dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam),
                      static_cast<i32>(lparam));
  }
}

// The scan has reached a listed spectroscopy point: the line in progress is
// let finish, the acquisition stopped and everything it delivered taken in
// and drawn; then the spectroscopy runs there.
void SpectroscopyPoint(u32 mode) {
  const int entry = ReachedSPSPoint();
  if (entry < 0) return;
  const SPSPointType point = SPSPointList[entry];
  const i32 acq = static_cast<i32>(mode);
  Delay_ms(static_cast<u32>(4.0 * scan_nx * SamplingPeriodMs()));
  if (!Offline()) {
    u32 stopwatch = 0;
    StartTimer(&stopwatch);
    CheckOLError(1, 0, ol::olDaAbort(DAQBoard.ad));
    const u32 took = ElapsedTime(stopwatch);
    if (took > kAbortTimeoutMs) {
      StopScan();
      ReportError(kInternalError, "_olDaAbort() timed out after %d ms - scan has been aborted\n",
                  took);
      return;
    }
    while (LineArrived() && GetNewScanLine(CurrentItem(), acq) != 0) {
    }
    while (GetNewScanLine(CurrentItem(), acq) != 0) {
    }
  }
  while (scan_nx > 0 && CurLineProc < CurPointRecv / scan_nx) DisplayNewScanLine(CurrentItem());
  DropPendingBufferMessages();
  ShowScanInfo(0, nullptr, nullptr, nullptr);
  StartSPSScan(point.x, point.y);
}

void AcquisitionStep(i16 level) {
  ap_SetScanningState(1);
  const u32 mode = qvSTM.acqMode;
  if (!(CurBufRecv == scan_ny && CurLineProc == scan_ny)) TakeLinesIn(mode);
  EndOfImage(level);
  // A paused scan keeps its points pending.
  if (ScanMode.load() == kScanScanning) SpectroscopyPoint(qvSTM.acqMode);
}

void Dispatch(i16 level) {
  const i32 state = ScanMode.load();
  switch (state) {
    case kScanClosed:
    case kScanIdle:
    case kScanPaused:
    case kScanVectorLitho: ap_SetScanningState(0); break;
    case kScanAborted:
      if (MaskedLinesShown) {
        ap_CloseStatusMessage();
        MaskedLinesShown = 0;
      }
      ap_SetScanningState(0);
      if (Offline()) OfflineStopwatch = OfflineLineTime = OfflineMaskDelay = 0;
      break;
    case kScanScanning:
    case kScanFinished:
    case kScanAllPoints: AcquisitionStep(level); break;
    case kScanNoise:
    case kScanNoiseAborting: ProcessNoiseAnalysis(); break;
    case kScanRepeat: {
      const bool repeat = GrabRepeatCount == 0 && (qvSTM.AutoTitle == 0 || qvSTM.RepeatScan == 0);
      StartScan(CurrentSlot(), repeat ? 1 : 0, 0, kStartRestart);
      break;
    }
    default: ReportError(kInternalError, "MainScanFunction.ScanMode=%d", state); break;
  }
}

}  // namespace

u32 MainScanFunction(i16 level, wint_MainScanFunctionType* record) {
  if (record) *record = wint_MainScanFunctionType{};
  ++MainScanCalls;
  if (ScanNesting < level) {
    ++ScanNesting;
    if (ClosingFlag) {
      TracePrintf("%s", "MainScanFunction - SPM Param Closing\n");
    } else {
      if (PDAdjustmentInProgress()) DrawPDAdjustment(1);
      StartGlobalTimer();
      ++MainScanWorkCalls;
      ShowScanInfo(0, nullptr, nullptr, nullptr);
      if (!MessageBoxShown) {
        if (PSPSObject()) PSPSProcessing();
        if (LMCObject()) LMCProcessing();
        Dispatch(level);
      }
    }
    --ScanNesting;
  }
  return record ? FillMainScanRecord(record) : 0;
}

extern "C" std::int32_t dl_MainScanFunction1(wint_MainScanFunctionType* record) {
  // A tick that a message loop inside the tick lets in (the host's windows
  // while a finished scan is processed and saved) runs no step of a macro
  // either: the step would count the scan being saved as done and start the
  // next while the first is still saved under the number it takes from the
  // step.
  if (g_tick_active) return 0;
  const ScanObjectLinks& objects = GetScanObjectLinks();
  if (objects.macro_running && objects.macro_running() && objects.macro_step) objects.macro_step();
  g_tick_active = true;
  const u32 mask = MainScanFunction(1, record);
  if (record) record->ControlMask = static_cast<std::int32_t>(mask);
  g_tick_active = false;
  return static_cast<std::int32_t>(mask);
}
