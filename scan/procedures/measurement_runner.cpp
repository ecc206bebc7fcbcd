/*
 * Runs one autotune or sweep dialog chosen by a request number, with EscapeThread at 0 meanwhile
 * and 1 afterwards. Requests 5 and 6 take their input from g_skpm and g_lia, so the matching
 * setter has to be called first; the others depend at most on the AFM mode.
 */
#include "scan/procedures/measurement_runner.h"

#include "base/afm_modes.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/feedback.h"
#include "scan/lockin/lockin_params.h"
#include "scan/procedures/autotune_dialogs.h"
#include "scan/procedures/skpm_autotune_dialog.h"
#include "vorlan/scanlib_params.h"

namespace {
LiaSweepRequest g_lia;
wint_SKPMAutotuneParamType* g_skpm = nullptr;
}  // namespace

void SetLiaSweepRequest(const LiaSweepRequest& request) { g_lia = request; }
// Only the pointer is kept, so the record must stay alive until request 5 has run.
void SetSKPMAutotuneRecord(wint_SKPMAutotuneParamType* record) { g_skpm = record; }

void PrepareMeasurement(i32 request) {
  EscapeThread = 0;
  if (request == 5) {
    // The first lock-in is switched on when needed and is not switched off again afterwards.
    if (LIAOptions.lockIn[0].enabled == 0) {
      LIAOptions.lockIn[0].enabled = 1;
      wint_SPMParamScanOptionType options = LIAOptions;
      dl_SetSPMParam_ScanOption(&options);
    }
    AutotuneSKPMDlg dialog;
    dialog.DoAutotune(g_skpm);
  } else if (request == 6) {
    AutotuneLIAFreqDlg dialog(g_lia.result, g_lia.start, g_lia.end, g_lia.option, g_lia.value);
    dialog.DoModal();
  } else {
    AutotuneCantiDlg dialog;
    // In a mode that requests 1 and 2 do not list, they do nothing.
    const u32 afm_mode = static_cast<u32>(stm_getAFMMode());
    switch (request) {
      case 1:
        if (afm_mode == afm::kAc)
          dialog.DoAutotune(0);
        else if (afm_mode == afm::kNcAfm)
          dialog.DoAutotune(1);
        break;
      case 2:
        if (afm_mode == afm::kAc || afm_mode == afm::kPhase)
          dialog.DoFrequencySweep(0);
        else if (afm_mode == afm::kNcAfm || afm_mode == afm::kFms)
          dialog.DoFrequencySweep(1);
        break;
      case 3: dialog.DoFrequencySweep2(); break;
      case 4: dialog.DoPhaseSweep(); break;
      default: break;
    }
  }
  EscapeThread = 1;
}
