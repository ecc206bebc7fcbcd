#include "scan/engine/scan_state.h"

#include "base/messages.h"
#include "base/timers.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/end_of_scan.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"

namespace {

// A fatal board error winds a running scan up; the board module sits below
// the engine and reaches it through this link, set as the engine loads.
[[maybe_unused]] const bool g_board_failure_linked =
    (SetBoardFailureWindUp([] { WindUpScan(nullptr, 1, 1); }), true);

ScanObjectLinks g_objects;

bool Debug() { return DebugFlag.load() != 0; }

void ReleaseScanPause() {
  if (stm_getPause()) stm_setPause(0);
}

// What the start changed in the controller goes back.
void RestoreSnapshot() {
  ScanWindUpSnapshotType& s = ScanWindUpSnapshot;
  if (s.sampleHoldChanged) {
    stm_setMainSampleHold(static_cast<u32>(s.mainSampleHold));
    setClock(s.clockIndex, 0);
    s.sampleHoldChanged = 0;
  }
  stm_setLSTSEnable(0);
  if (s.spsBit5Restore) {
    stm_setSPSBit5(s.spsBit5);
    s.spsBit5Restore = 0;
  }
  stm_setControlBit2(0);
  stm_setbias(stm_getbias());
}

// Holds the feedback and lets the tip settle with a slow filter before the
// scan is reset, so that the tip leaves the surface gently.
void Retract(i16 reset_scan) {
  const f64 filter = stm_getFBfilter();
  stm_setHold(1);
  Delay_ms(100);
  stm_setFBfile(0.01);
  Delay_ms(200);
  if (reset_scan) {
    ReleaseScanPause();
    stm_resetScan(1);
    Delay_ms(200);
  }
  stm_setFBfile(filter);
  stm_setHold(0);
}

}  // namespace

void SetScanObjectLinks(const ScanObjectLinks& links) { g_objects = links; }
const ScanObjectLinks& GetScanObjectLinks() { return g_objects; }

i16 WindUpScan(ImageHeaderType** slot, i16 reset_scan, i16 retract) {
  if (Debug()) TracePrintf("%s", "WindUpScan\n");
  const i32 mode = static_cast<i32>(ScanCondition.acqMode);
  StopAtEndOfScan = 0;
  LapScan_ImageToGrab = -1;
  ZeroRawValueTrackers();
  if (Debug())
    TracePrintf("CurBufRecv=%d  CurLineProc=%d CurPointRecv=%d\n", static_cast<int>(CurBufRecv),
                static_cast<int>(CurLineProc), static_cast<int>(CurPointRecv));
  CurBufRecv = CurLineProc = CurPointRecv = 0;
  scan_nx = scan_ny = 0;

  RestoreSnapshot();

  if (retract && !stm_getHold() && stm_getStageFlag()) {
    Retract(reset_scan);
  } else if (reset_scan) {
    ReleaseScanPause();
    // A grab-and-repeat series keeps the scan running between its images
    // unless the scans repeat anyway.
    if (!(GrabRepeatCount > 1 && !qvSTM.RepeatScan)) stm_resetScan(1);
    stm_setPSPS(0);
  }

  if (ScanDisplayInitialised) FinishDisplay(1);

  if (slot) {
    DeallocateBuffers2821(mode);
    FreeScanImage(slot);
  } else {
    AbortAndFreeScanImages(mode);
  }

  if (!(g_objects.psps_points_left && g_objects.psps_points_left() > 0)) ScanDisplayDisabled = 0;
  return 1;
}
