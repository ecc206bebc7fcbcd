/*
 * Builds whole-image views from an item's pixel pointer and dimensions; a null item gives a
 * value-initialised view.
 */
#include "base/item_view.h"

#include "base/image_header.h"

ImageView ViewOfImage(const ImageHeaderType* item) {
  if (!item) return {};
  return ImageView::Whole(item->pixelData, item->nx, item->ny);
}

PixelPlane PlaneOfImage(ImageHeaderType* item) {
  if (!item) return {};
  return PixelPlane::Whole(item->pixelData, item->nx, item->ny);
}
