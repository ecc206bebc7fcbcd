#include "scan/engine/scan_actions.h"

#include "base/messages.h"
#include "display/frame_store.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/raw_conversion.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "vorlan/scanlib.h"

u8 ScanStartedFlag = 0;
u8 EscapeThread = 0;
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

// The scan's pieces wound down after an abort or a stop.
void DiscardScan() {
  WindUpScan(nullptr, 1, 1);
  DisplayState.imageShown = 0;
  ScanMode = kScanAborted;
}

}  // namespace

void PauseScan() {
  if (InTick("PauseScan")) return;
  if (ScanMode.load() == kScanScanning) {
    stm_setPause(1);
    ScanMode = kScanPaused;
  }
}

void ContinueScan() {
  if (InTick("ContinueScan")) return;
  if (ScanMode.load() == kScanPaused) {
    stm_setPause(0);
    ScanMode = kScanScanning;
  }
}

void StopScan() {
  const i32 state = ScanMode.load();
  if (state == kScanNoise) {
    ScanMode = kScanNoiseAborting;
  } else if (state == kScanRepeat) {
    ScanMode = kScanAborted;
  } else {
    ClearSPSPointList();
    if (stm_isScanning() || state == kScanAllPoints) {
      DiscardScan();
      ConfigureDAQBoard();
      if (ScanSlotIndex > 0) setAcqMode(20);
    }
  }
  ScanSlotIndex = 0;
}

void AT_AbortScan() {
  if (InTick("AT_AbortScan")) return;
  const i32 state = ScanMode.load();
  if (state == kScanNoise) {
    ScanMode = kScanNoiseAborting;
  } else if (state == kScanRepeat) {
    ScanMode = kScanAborted;
  } else {
    ClearSPSPointList();
    if (stm_isScanning() || state == kScanAllPoints) {
      DiscardScan();
      if (ScanSlotIndex > 0) setAcqMode(20);
    }
    ScanSlotIndex = 0;
  }
  const u32 mode = AcqMode.load();
  if (mode >= 11 && mode <= 16) stm_resetScan(1);
}

void SetStopAtEndOfScan(i32 flag) {
  const i32 state = ScanMode.load();
  if (state != kScanScanning && state != kScanPaused && state != kScanAllPoints) return;
  LapScan_ImageToGrab = -1;
  StopAtEndOfScan = flag != 0 ? 1 : 0;
  const bool grab_pending = GrabRepeatCount > 0;
  if (!qvSTM.AutoTitle && !grab_pending && flag && UpDownScan) {
    LapScan_ImageToGrab = CurPointRecv < static_cast<i32>(scan_nx) * scan_ny / 2 ? 1 : 2;
  } else if (qvSTM.AutoTitle || grab_pending) {
    LapScan_ImageToGrab = UpDownScan ? 2 : 1;
  }
}

void StopAtEndOfScanOn() { SetStopAtEndOfScan(1); }

void ToggleGrabFrame() {
  if (InTick("ToggleGrabFrame")) return;
  SetStopAtEndOfScan(StopAtEndOfScan ? 0 : 1);
}

extern "C" {

void dl_pb_Pause() {
  TraceExport("dl_pb_Pause");
  PauseScan();
}

void dl_pb_Abort() {
  TraceExport("dl_pb_Abort");
  AT_AbortScan();
  GrabRepeatTotal = 0;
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
