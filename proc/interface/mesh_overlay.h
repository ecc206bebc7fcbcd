// The mesh overlay the host draws over an image (a parallelogram of three
// corners) and the record it is drawn from, with its "Mesh Parameters" text
// window.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_display.h"

// The library's record: angle 90, centre (128, 128), spacings 32 at load.
MeshInfoType DefaultMeshInfo();
extern MeshInfoType MeshInfo;

// Shows the overlay on the current frame store (show non-zero; points: P0,
// P1, P2 as x, y pairs, or null to keep the record's geometry), opening the
// text window when asked, or removes it. Returns the host's last answer.
i32 ShowMeshOverlay(u32 kind, u32 show, u8 openWindow, u8 rightAngle, u8 equalSpacing, u8 flag1,
                    u8 flag2, const i16* points);
bool MeshOverlayShown();
