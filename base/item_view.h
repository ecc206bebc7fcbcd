// Views of a data item's pixels for the kernels (image_view.h): the adapters
// on items make them here, so no kernel needs the item record.
#pragma once
#include "base/image_view.h"

struct ImageHeaderType;

// The item's pixels as a view of the whole image; an empty view for a
// missing item.
ImageView ViewOfImage(const ImageHeaderType* item);
PixelPlane PlaneOfImage(ImageHeaderType* item);
