// The interactive two-cursor measurement of the current spectrum: the host
// hands every pointer event of pick type 13 to SpecMeasureInteractive, which
// moves the nearer cursor along the curve and redraws the read-out panel
// beside the graph (X and Y at both cursors and their distances) until the
// right button or Escape ends it. Also the hold of the unit-selection flags.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Starts the measurement of the first (sweep 1) or the second (0) sweep of a
// two-sweep ramp, or of the whole spectrum; the caller has opened the
// measurement window.
void SpecMeasure(u8 sweep);
// One pointer event (bit 0 left button, bit 2 end); 1 when the measurement
// has ended, else 0.
i16 SpecMeasureInteractive(i16 flags, i16 x, i16 y, u8 sweep);

// The cursors' screen x (frame pixels) and their data X and Y, for the
// panel and the tests.
struct SpecMeasureCursors {
  i16 x[2];
  f64 dataX[2];
  f64 dataY[2];
  i32 points;  // the measured sweep's point count
};
SpecMeasureCursors SpecMeasureState();

// The force, friction and amplitude unit flags of the value conversion are
// put aside and cleared, and later put back. A second hold before the
// restore shows "Still stored flags" and changes nothing; a restore without
// a hold does nothing.
void HoldUnitFlags();
void RestoreUnitFlags();

// True for an item recorded in both sweep directions: force and friction
// force curves, LMC curves (sub-mode 1), frequency sweeps with phase.
bool IsLapSpectrumItem(const ImageHeaderType* item);

// The measurement's pick handler; called once at start-up.
void InstallSpectrumMeasurePick();
