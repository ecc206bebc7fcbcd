/*
 * Runs the two cantilever autotunes and the frequency and phase sweeps, and confirms the set-point
 * before an AC approach. A run opens its measurement window and then hands a request number to
 * PrepareMeasurement: 1 for an autotune, 2 to 4 for the sweeps, 6 for the 7265 sweep. State passes
 * through globals: EscapeThread tells RunAutotune that its set-up was cancelled, and
 * ApproachSetPoint carries the set-point into and out of the approach dialog.
 */
#include "platform/ui.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_mode.h"
#include "scan/interface/param_values.h"
#include "scan/procedures/autotune_setup_dialogs.h"
#include "scan/procedures/measurement_runner.h"
#include "vorlan/scanlib_autotune.h"

namespace ui = vorlan::platform;

namespace {

constexpr u16 kAllWindows = 0xFFFF;  // -1: every display window
constexpr u16 kSweepWindow = 8;

// The two autotunes: their set-up dialog, then the autotune unless it was
// cancelled.
void RunAutotune(const char* name, ui::Dialog& setup) {
  ap_CloseDisplayWindow(kAllWindows);
  OpenMeasurementWindow(512, 512, "Cantilever Autotune");
  TraceParamExport(name);
  // Cleared before the dialog opens: a non-zero value left from an earlier run would skip the
  // autotune.
  EscapeThread = 0;
  ui::GetUi().RunModal(setup);
  if (EscapeThread.load() == 0) PrepareMeasurement(1);
  ap_RefreshParamDisplays();
  ap_CloseDisplayWindow(kSweepWindow);
  ap_CloseDisplayWindow(kAllWindows);
  ap_NotifyDataChanged();
}

// The sweeps: their window, then the sweep unless a scan runs.
void RunSweep(const char* window, const char* trace, i32 request, bool notify) {
  OpenMeasurementWindow(512, 512, window);
  TraceParamExport(trace);
  // Read once so that the three comparisons judge the same state. When a scan runs, the window
  // stays open without a sweep.
  const i32 state = ScanMode.load();
  if (state != kScanAllPoints && state != kScanScanning && state != kScanPaused)
    PrepareMeasurement(request);
  if (notify) ap_NotifyDataChanged();
}

}  // namespace

void dl_pb_AutoTune() {
  AC_AutotuneDlg setup;
  RunAutotune("dl_pb_AutoTune", setup);
}

void dl_pb_FMAutoTune() {
  FM_AutotuneDlg setup;
  RunAutotune("dl_pb_FMAutoTune", setup);
}

bool dl_SetACApproachCondition() {
  TraceParamExport("dl_SetACApproachCondition");
  if (ReconfirmApproach == 0) return true;
  ApproachSetPoint = stm_getCurrent();
  AC_ApproachConditionDlg dialog;
  ui::GetUi().RunModal(dialog);
  // A zero set-point after the dialog refuses the approach, and stm_setCurrent is not called.
  if (ApproachSetPoint == 0.0) return false;
  stm_setCurrent(ApproachSetPoint);
  return true;
}

double dl_pb_SweepFreq7265(double start, double end, std::int16_t seconds, std::int32_t magnitude) {
  TraceParamExport("dl_pb_SweepFreq7265");
  f64 result = 0.0;
  // The request holds the address of the local result, so it is replaced by an empty one before
  // returning.
  SetLiaSweepRequest({start, end, static_cast<u16>(seconds), magnitude, &result});
  ap_CloseDisplayWindow(kAllWindows);
  OpenMeasurementWindow(512, 512, "Frequency Sweep");
  PrepareMeasurement(6);
  SetLiaSweepRequest({});
  return result;
}

void dl_pb_DDSScan() { RunSweep("Frequency Sweep", "dl_pb_DDS_Scan", 2, true); }
void dl_pb_FMScan() { RunSweep("Frequency Sweep", "dl_pb_FM_Scan", 2, true); }
void dl_pb_DDSRepeatScan() { RunSweep("Frequency Sweep", "dl_pb_DDS_Reoeat_Scan", 3, false); }
void dl_pb_FMPhaseScan() { RunSweep("Phase Sweep", "dl_pb_Phase_Scan", 4, false); }
