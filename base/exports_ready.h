// Whether the host may call the library's exports. proclib's run only between
// a dl_Initialise that returned 0 and the dl_Finish that lets the host leave
// (until then the host's callbacks are null); scanlib's have no such rule.
// The exports of the modules both libraries share ask here, proclib's own
// through vorlan::proc::LibraryReady.
#pragma once

void SetExportsReady(bool ready);
// Always true in scanlib.
bool ExportsReady();
