// The distance-adjustment mesh of the scan display: the geometry the host
// reports (dl_ApMeshInfo), its "Mesh Parameters" window and the overlay the
// host draws on the current frame.
#pragma once
#include "base/types.h"

// on: marks the kept geometry as shown, opens the window unless it is open,
// shows the geometry in it and asks the host to draw the overlay over the
// whole frame. Off: the host clears the overlay and the window closes.
void ShowMeshOverlay(u32 on);

// Back to the state at load (no geometry kept, spacings -1, no window).
void ResetMeshOverlay();
