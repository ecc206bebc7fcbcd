// The two mouse-driven adjustments of the scan area on the shown image:
// dragging the scan offset with the left button held (pick type 30), and the
// rubber-band zoom (pick type 23), whose two corners give the new scan size
// and offset. The picks' events come through the display's pick dispatcher.
#pragma once
#include "base/types.h"

// Starts the drag: refused without an open controller (0x8011) or without a
// display window (0x8300).
void StartDragScanOffset();
// One pick event; 1 when the drag has ended (right button or ESC).
i16 DragScanOffset(i16 buttons, i16 x, i16 y);

// Starts the zoom: 1 while a zoom is already being picked; refused while
// scanning. Otherwise the host's answer to the pick.
i32 StartZoom();
// One pick event; 1 when the zoom has ended (applied, right button or ESC).
i16 ZoomScanArea(i16 buttons, i16 x, i16 y);

// Installs the two pick handlers.
void InstallScanAreaPicks();
// Back to the load-time state.
void ResetScanAreaPicks();
