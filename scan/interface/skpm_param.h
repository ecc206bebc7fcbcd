// The library's copy of the SKPM autotune parameters and the oscillation
// amplitude they give: the set-point is lowered by it when the lock-in
// signal goes off in the Kelvin-probe scan mode.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_skpm.h"

extern wint_SKPMAutotuneParamType SKPMAutotuneParam;

// The defaults: mode 1, KFM filter 4 and gain 8, second lock-in mode 1,
// sweep source 16, amplitudes 0.0 and 0.1, threshold 0.5, width 0.1 V,
// level factors 1.0, sweep centre 0 V.
void SetSKPMAutotuneDefaults(wint_SKPMAutotuneParamType* record);

// The amplitude of the record's mode: amplitude1 in mode 1, amplitude2 in
// mode 2, 0.0 in any other mode.
f64 GetSKPMAmplitude();
