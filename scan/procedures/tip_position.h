// Tip positioning on the displayed image: the person grabs the tip marker
// (the cross-hair cursor at the controller's scan spot) with the pointer and
// drags it; the spot follows slowly, one step per sampling period. An
// information window "Tip position" shows whether the tip is held and the
// spot in image pixels. It runs as the direct-tracking pick type 19.
#pragma once
#include "base/types.h"

// Starts positioning on the current image: refused with "No images in
// memory" without an image and "SPM not present" without a controller.
void StartTipPosition();
// One pointer event: bit 0 of `buttons` held, bit 2 (or Escape) finishes;
// x and y in display pixels of the displayed area. 1 when finished.
i16 TipPosition(i16 buttons, i16 x, i16 y);
// Makes TipPosition the handler of pick type 19.
void InstallTipPositioning();
// Closed, nothing grabbed (load time).
void ResetTipPosition();
