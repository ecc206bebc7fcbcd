// Services the image files need from modules built beside them: the wait
// cursor of the callback wrappers, the image display and the host's 3-D
// view. The owner defines each with this name and
// signature; its definition replaces the weak default in
// image_file_services.cpp, which keeps loading and saving usable (and
// testable) in a build without the owner. The wait cursor and the 3-D view
// are not built yet (base/missing_features.h).
#pragma once
#include "base/types.h"

// Wait cursor on or off (nested, ap_SetHourGlass). Default: nothing.
void SetImageFileWaitCursor(bool on);
// Shows the current item after it was loaded: the full view when `fullView`
// (display mode 2), else the normal redisplay (RedisplayOrFullDisplay).
// Default: nothing.
void DisplayLoadedImage(bool fullView);
// Hands a 3-D view record of the current item to the host
// (Populate3DParamCurrent, ap_AnnounceDataItem with 1). Default: nothing.
void AnnounceCurrentItem3D();
