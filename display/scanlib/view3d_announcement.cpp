// scanlib's host has no 3-D view: an image saved while shown in 3-D loads
// and is redisplayed like any other.
#include "base/image_file_services.h"

void AnnounceCurrentItem3D() {}
