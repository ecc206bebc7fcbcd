// The scan tick: the host calls dl_MainScanFunction1 on every tick of its
// user-interface timer, and MainScanFunction does at most 65 ms of work in
// each call: it takes finished acquisition buffers into the current image,
// times the lines itself when no hardware is attached, ends the image,
// starts the next scan of a repetition, measures scheduled spectroscopy
// points, and fills the host's status record.
#pragma once
#include "base/types.h"
#include "vorlan/scanlib.h"

// The budget of one call, measured with the shared stopwatch.
inline constexpr u32 kScanTickBudgetMs = 65;

// `level` is the nesting depth allowed (1 from the host's tick, 2 from the
// bias-data pre-scan); `record` may be null. Returns the ControlMask of the
// filled record, 0 without one.
u32 MainScanFunction(i16 level, wint_MainScanFunctionType* record);

// Offline line timing (the all-internal mode): the delay of the masked lines,
// the time of one line, the stopwatch stamp (ms) and whether the masked-lines
// status text is shown.
extern u32 OfflineMaskDelay;
extern u32 OfflineLineTime;
extern u32 OfflineStopwatch;
extern i32 MaskedLinesShown;
