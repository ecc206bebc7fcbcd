// Point collection: the library asks the host to let the user pick two or
// three points over the displayed image, shows live cursor information in
// the host's "Cursor Information" window, draws the rubber-band outline of
// the region and, when the last point is clicked or the pick is aborted,
// runs the operation that asked (registered for its pick type, see
// pick_dispatch.h) with the button state. The points reach the operation in
// its own arrays, as image pixels when the pick was accepted.
#pragma once
#include "base/types.h"

// Starts a point collection of `count` points of pick `type` over the
// displayed area (limited to `partialRows` acquired rows when positive) with
// outline `region`; the reserved places keep the callers' argument order and
// change nothing. Returns the host's answer, or 1 when no save buffer could
// be had (nothing started). A collection still open is cancelled first.
i16 SelectImagePoints(i16 type, i16 count, i16* x, i16* y, i16 region, i16 reserved1, i16 reserved2,
                      i16 world, i16 partialRows, i16 reserved3, i16 reserved4, i16 hostCode);

// Starts direct tracking of pick `type` over a frame rectangle: every event
// goes to the handler of the type (repeat non-zero: a held button keeps
// reporting). Returns the host's answer.
i16 SetSelectionParams(i16 type, i16 repeat, i16 left, i16 top, i16 right, i16 bottom,
                       i16 hostCode);

// Cancels a point collection still open (not from within its own end): its
// outline goes and its operation runs with the abort bit, so that it
// releases what it prepared. False when none was open. An operation that
// prepares something for its pick calls it before preparing.
bool CancelOpenPick();

// Forgets the outline on the screen without erasing it.
void ResetSelection();

// The outline's save buffer (kSelectionBufferBytes); null when memory is
// short.
u8* AllocSelectionBuffer();

// One event of a point collection, already accepted, with buttons and
// position as the dispatcher left them: 0 while the pick goes on, non-zero
// when it has ended.
i16 CollectPickPoint(i16 type, i16 x, i16 y, i16 buttons);

// For an operation run at the end of a collection that wants another
// selection in the same pick (the next FFT window, the next spectrum): the
// information window is cleared, the last outline forgotten and collection
// starts again at the first point. The operation then returns 0.
void RestartPointCollection();
