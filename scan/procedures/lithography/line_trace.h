// Line traces and DPAT: one or two signals sampled point by point along a
// line while the scan offsets carry the tip, giving one spectrum per signal
// (DPAT: at a lift height, the signal's sign reversed). A completed run's
// spectra wait in the result slots until the host stores them.
#pragma once
#include "base/types.h"
#include "scan/procedures/lithography/manipulation.h"
#include "vorlan/scanlib_lithography.h"

// Runs the line of `job`; `dpat` with the lift height. A run of fewer than
// two points is refused before the probe moves.
void DoLineTraceRun(LithoDialog& dialog, const wint_LineTraceDataType& job, bool dpat,
                    f64 lift_height);
// Shows, titles, saves and keeps each result spectrum; empties the slots.
void StoreLineTraceResult(const wint_LineTraceDataType& job);
