// What the image files need from the modules above them: the image display
// defines DisplayLoadedImage; the 3-D view record is not built yet, and its
// stand-in in missing_features.cpp refuses.
#pragma once
#include "base/types.h"

// Shows the current item after it was loaded: the full view when `fullView`
// (display mode 2), else the normal redisplay (RedisplayOrFullDisplay).
void DisplayLoadedImage(bool fullView);
// Hands a 3-D view record of the current item to the host
// (Populate3DParamCurrent, ap_AnnounceDataItem with 1).
void AnnounceCurrentItem3D();
