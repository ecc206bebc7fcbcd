// What the measurement class's files share: the single instance, the
// interruption policy of its long computations and the value conversions of
// the measured image and its mapping set.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_measure.h"

struct ImageHeaderType;
struct CITSHeaderType;

inline constexpr u32 kMeasureRedrawMessage = 1171;  // WM_USER + 147
inline constexpr float kNotApplicable = 3.4028235e38f;

// Back to the state at load: markers and buffers freed, every field as the
// constructor leaves it.
void ResetMeasure();

// The interruption policy of one computation (statistics and the automatic
// average): while the state is 0 each check (once per row) lets the user's
// activity interrupt it (state 1; within the first 750 ms also asking the
// host for a later redraw); the first check after 750 ms without activity
// makes it run to the end (state 2, busy cursor).
class MeasureInterruption {
 public:
  MeasureInterruption(CMeasure& measure, MeasureRunState* state);
  // False when the computation is to stop.
  bool Check();
  MeasureRunState State() const { return state_; }

 private:
  CMeasure& measure_;
  MeasureRunState state_;
  u64 start_;
};

// The mapping set of the measured image when the measurement plots spectra.
CITSHeaderType* MeasureSet(const CMeasure& m);
// A data-set value at (x, y) of image k, converted by its record.
f32 MeasureSetValue(CITSHeaderType* set, i32 k, i32 x, i32 y);
// Physical value of the measured image's raw value.
f32 MeasureRawValue(const ImageHeaderType* im, i32 raw);
// Whether the user moved or clicked in the measurement window (the last such
// message is handed back to the host's queue).
bool MeasureUserActivity(CMeasure& m);
// Point and line statistics of the redraw: the markers and their two
// categories.
void MeasurePointLineStatistics(CMeasure& m);
