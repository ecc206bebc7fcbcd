// PrepareMeasurement: runs one autotune or sweep dialog modally for the
// autotune exports: 1 autotune, 2 frequency sweep, 3 repeated sweep, 4 phase
// sweep (the cantilever dialog, by the AFM mode), 5 the SKPM autotune on the
// stored record (lock-in 0 enabled first), 6 the lock-in frequency sweep of
// the stored request. The escape flag is cleared before and set
// after, so that a late poll of a finished worker stops.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib_skpm.h"

void PrepareMeasurement(i32 request);

// The lock-in sweep request that request 6 runs: start and end (kHz), the
// sweep time (s), the magnitude flag, and where the peak goes.
struct LiaSweepRequest {
  f64 start = 0.0;
  f64 end = 0.0;
  u16 option = 0;
  i32 value = 0;
  f64* result = nullptr;
};
void SetLiaSweepRequest(const LiaSweepRequest& request);

// The SKPM autotune record that request 5 runs on (the library's copy).
void SetSKPMAutotuneRecord(wint_SKPMAutotuneParamType* record);
