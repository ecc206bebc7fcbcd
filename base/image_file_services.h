// What the image files need from the modules above them: the image display
// defines DisplayLoadedImage; each library defines AnnounceCurrentItem3D
// (proclib's 3-D view record; scanlib has no 3-D view).
#pragma once
#include "base/types.h"

// Shows the current item after it was loaded: the full view when `fullView`
// (display mode 2), else the normal redisplay (RedisplayOrFullDisplay).
void DisplayLoadedImage(bool fullView);
// Hands a 3-D view record of the current item to the host
// (Populate3DParamCurrent, ap_AnnounceDataItem with 1).
void AnnounceCurrentItem3D();
