// scanlib's display exports (vorlan/scanlib_display.h) keep which
// memory-list entry's information the thumbnail strip shows.
#pragma once

// Back to the load-time state.
void ResetDisplayExports();
