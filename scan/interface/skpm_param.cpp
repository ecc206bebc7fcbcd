/*
 * Holds the library's one copy of the autotune parameters, filled with the defaults during static
 * initialisation, and picks the oscillation amplitude from it by mode.
 */
#include "scan/interface/skpm_param.h"

wint_SKPMAutotuneParamType SKPMAutotuneParam = [] {
  wint_SKPMAutotuneParamType record{};
  SetSKPMAutotuneDefaults(&record);
  return record;
}();

void SetSKPMAutotuneDefaults(wint_SKPMAutotuneParamType* record) {
  *record = wint_SKPMAutotuneParamType{};
  record->mode = 1;
  record->kfmFilter = 4;
  record->kfmGain = 8;
  record->secondLockInMode = 1;
  record->sweepSource = 16;
  record->amplitude1 = 0.0f;
  record->amplitude2 = 0.1f;
  record->forceThreshold = 0.5f;
  record->voltageWidth = 0.1f;
  record->levelFactor1 = 1.0f;
  record->levelFactor2 = 1.0f;
  record->sweepCentre = 0.0f;
}

f64 GetSKPMAmplitude() {
  switch (SKPMAutotuneParam.mode) {  // not an acquisition mode: the SKPM set-up 1 or 2
    // With the defaults, mode 1 gives 0.0 and mode 2 gives 0.1.
    case 1: return SKPMAutotuneParam.amplitude1;
    case 2: return SKPMAutotuneParam.amplitude2;
    default: return 0.0;
  }
}
