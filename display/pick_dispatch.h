// scanlib's dispatcher of pointer events in the display windows: the host
// reports every event of a pick through dl_SelectPointInVFS_Callback, which
// hands it here. The modules that track the pointer (look-up-table
// definition, tip positioning, zooming and dragging the scan area, drift
// points) register their handler for their pick type, so the display does
// not depend on them.
#pragma once
#include "base/types.h"

// Handler of one pick type: (buttons, x, y) relative to the pick area;
// returns 0 while the pick goes on, non-zero when it has ended.
using PickHandler = i16 (*)(i16 buttons, i16 x, i16 y);

inline constexpr i16 kPickDefineLUT = 17;
inline constexpr i16 kPickTipPosition = 19;
inline constexpr i16 kPickZoomScanArea = 23;
inline constexpr i16 kPickDragScanOffset = 30;
inline constexpr i16 kPickDriftPoint = 31;

// Registers (or with null removes) the handler of a pick type; false when
// the table is full.
bool RegisterPickHandler(i16 type, PickHandler handler);

// The rectangle of the pick in progress (frame coordinates, inclusive) and
// whether a held button reports again.
void SetPickArea(i16 left, i16 top, i16 right, i16 bottom);
void SetPickRepeat(bool repeat);

// One event: 0 at once while an earlier event is being handled, and for a
// held button when repeats are off; else the handler's answer (0 for a type
// without one). Buttons: 1 primary (2 with Shift), 2 secondary, 4 abort,
// 0 a move.
i16 DispatchPick(i16 type, i16 x, i16 y, i16 buttons);

// Back to the state at load: no handlers, repeats on, whole frame.
void ResetPickDispatch();
