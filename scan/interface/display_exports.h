// scanlib's display exports (vorlan/scanlib_display.h) keep which
// memory-list entry's information the thumbnail strip shows, and the SPM
// display word the host set.
#pragma once

// Back to the load-time state.
void ResetDisplayExports();
void ResetDisplayParamExports();
