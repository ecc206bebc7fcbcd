// The pointer events of a pick, as the host reports them through
// dl_SelectPointInVFS_Callback: the event is accepted or dropped (a callback
// still running, a held button), its position pinned to the pick area, and
// handed on by pick type: to the handler of a direct-tracking type, or to
// the point collection (proclib). The modules that answer a pick register
// here for their type, so the display does not depend on them; a type in
// use whose module is not built refuses by the module's name.
#pragma once
#include "base/types.h"

// Handler of a direct-tracking type: every accepted event with its buttons,
// position in the pick area and the host's extra value (wheel steps); 0
// while the pick goes on, non-zero when it has ended.
using PickHandler = i16 (*)(i16 buttons, i16 x, i16 y, i32 extra);
// Operation run at the end of a point collection with the button state (bit
// 1: accepted, 4: aborted); non-zero ends the pick, 0 keeps it going (the
// operation started the next selection).
using PickOperation = i16 (*)(i16 buttons);

// Register (or with null remove) the answer of a pick type; false when the
// table is full.
bool RegisterPickHandler(i16 type, PickHandler handler);
bool RegisterPickOperation(i16 type, PickOperation operation);
PickOperation FindPickOperation(i16 type);

// The refusal of a pick type without its answer: the missing module by name,
// or for a type no module answers "SelectPointInVFS_Callback (%d)".
void RefusePickType(i16 type);

// One event from the host (buttons: 1 primary, 2 secondary, 4 abort, 0 a
// move; Shift turns 1 into 2): 0 while the pick goes on or when the event
// was dropped, non-zero when the pick has ended; for direct tracking the
// handler's answer. scanlib knows direct tracking only and answers 0 for
// any other type.
i16 SelectPointInVFS_Callback(i16 type, i16 x, i16 y, i16 buttons, i32 extra);

// Back to the state at load: nothing registered, no pick.
void ResetPickDispatch();
