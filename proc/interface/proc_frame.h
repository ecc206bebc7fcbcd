// proclib's frame: the state of one load of the library (loaded and started
// flags, the copy of the host's start-up record) and the trace every acting
// export writes first.
#pragma once
#include "base/types.h"
#include "vorlan/startup.h"

namespace vorlan::proc {

inline constexpr const char* kTraceCaption = "qvwint1";
inline constexpr u32 kTraceStyle = 0x2000;  // task-modal

// The export's trace: ShowMessageOrTrace with no owner, the caption
// "qvwint1" and the task-modal style. Level 2 reaches the log under the
// debug option only, level 1 shows a message box, level 0 does nothing.
void TraceExport(const char* text, i16 level = 2);

// Set once the start-up routine has run (whatever its outcome).
bool LibraryStarted();
// Set while the host may call the exports: dl_Initialise returned 0 and
// dl_Finish has not let the host leave. Every export the host must not call
// before the start begins with
//   if (!vorlan::proc::LibraryReady()) return <its failure value>;
// (until then the host's callbacks are null). Only the start
// and log exports, the identity exports, the login's user exports and the
// settings-file upgrade run without it.
bool LibraryReady();
// proclib's copy of the first 1032 bytes of the host's start-up record
// (zero before dl_Initialise).
const wint_DLLInitialiseType& StartUpRecord();
// The contrast redraw flag of the start-up record.
i16 ContrastRedrawFlag();

}  // namespace vorlan::proc
