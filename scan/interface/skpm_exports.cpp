// The Kelvin-probe autotune's exports: its record's defaults, the run in
// the measurement window "SKPM Autotune", and the two mode questions.
#include "base/afm_modes.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/window_titles.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/scan_control.h"
#include "scan/interface/lockin_exports.h"
#include "scan/interface/param_values.h"
#include "scan/interface/skpm_param.h"
#include "scan/procedures/measurement_runner.h"
#include "vorlan/scanlib_skpm.h"

namespace {
constexpr u16 kAllWindows = 0xFFFF;  // -1: every display window
}  // namespace

void dl_InitSKPMAutotuneParam(wint_SKPMAutotuneParamType* record) {
  TraceParamExport("dl_InitSKPMAutotuneParam");
  // The library's own copy is reset even when the host passes no record to fill.
  SetSKPMAutotuneDefaults(&SKPMAutotuneParam);
  if (record != nullptr) *record = SKPMAutotuneParam;
}

void dl_SKPMAutotune(wint_SKPMAutotuneParamType* record, bool run) {
  TraceParamExport("dl_SKPMAutotune");
  // With run false the call just stores the host's record; with a null record it works on the
  // parameters already held.
  if (record != nullptr) SKPMAutotuneParam = *record;
  if (run) {
    ap_CloseDisplayWindow(kAllWindows);
    OpenMeasurementWindow(512, 512, "SKPM Autotune");
    // The measurement gets a pointer to the library's copy, set before PrepareMeasurement and
    // taken away again afterwards.
    SetSKPMAutotuneRecord(&SKPMAutotuneParam);
    PrepareMeasurement(5);
    SetSKPMAutotuneRecord(nullptr);
    ap_CloseDisplayWindow(kAllWindows);
  }
  // Copying back lets the host see whatever the run changed in the library's copy.
  if (record != nullptr) *record = SKPMAutotuneParam;
}

std::int32_t dl_IsSKPMMode() { return stm_getSPMScanMode() == spmscan::kSkpm ? 1 : 0; }

std::int16_t dl_GetAFMModeForSKPM() { return AFMModeForSKPM(); }
