/*
 * Cuts a picked rectangle out of the current image and pastes such a cut into another image. The
 * pick leaves its corners in two global arrays, which the extraction reads once the pick has
 * ended. The extraction then stores the rectangle in the new item's header, and the paste takes it
 * from there. Both build their result in a new item and write no pixels of the images they read.
 */
#include "proc/imaging/area_extraction.h"

#include <algorithm>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "display/image_layout.h"
#include "display/pick_state.h"
#include "display/point_pick.h"
#include "display/selection_outline.h"
#include "proc/imaging/image_operations.h"
#include "proc/imaging/operation_frame.h"

i16 ExtractPointsX[2], ExtractPointsY[2];

namespace {

// The current item with pixels, or null after its refusal (no image, FFT).
ImageHeaderType* ExtractableItem() {
  ImageHeaderType* im = CheckedCurrentImage(false);
  if (im != nullptr && HasFftData(im)) {
    ReportError(err::kFftImage);
    return nullptr;
  }
  return im;
}

}  // namespace

void PickExtractArea() {
  // An unsuitable item is refused before the person is asked to pick anything.
  if (ExtractableItem() == nullptr) return;
  DisplayCurrentImage(0);
  SelectImagePoints(kPickExtractArea, 2, ExtractPointsX, ExtractPointsY, kRegionRectangle, 0, 1, 0,
                    0, 0, 0, kPickHostCode);
}

i32 ExtractArea(i16 endFlags) {
  if ((endFlags & kPickAccepted) == 0) return 0;
  if (!CheckDistinctPoints(ExtractPointsX, ExtractPointsY, 2, true)) return 0;
  // The current item is fetched again because the pick ended in a separate call; the corners below
  // are clamped to this item.
  ImageHeaderType* src = ExtractableItem();
  if (src == nullptr) return 0;
  // The corners within the image (the pick keeps them there).
  const i32 x0 = std::clamp<i32>(std::min(ExtractPointsX[0], ExtractPointsX[1]), 0, src->nx - 1);
  // Sorting lets the corners be picked in either order. Picks at x 300 and 120 in an image 256
  // wide give x0 = 120 and x1 = 255.
  const i32 x1 = std::clamp<i32>(std::max(ExtractPointsX[0], ExtractPointsX[1]), 0, src->nx - 1);
  const i32 y0 = std::clamp<i32>(std::min(ExtractPointsY[0], ExtractPointsY[1]), 0, src->ny - 1);
  const i32 y1 = std::clamp<i32>(std::max(ExtractPointsY[0], ExtractPointsY[1]), 0, src->ny - 1);
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return 0;
  im->areaX0 = static_cast<i16>(x0);
  im->areaX1 = static_cast<i16>(x1);
  im->areaY0 = static_cast<i16>(y0);
  im->areaY1 = static_cast<i16>(y1);
  // Clearing has to come before the row copies, which write only inside the rectangle.
  ZeroImageData(im);
  for (i32 y = y0; y <= y1; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * src->nx;
    // x1 is inclusive, hence the + 1: columns 120 to 255 are 136 pixels.
    std::memcpy(im->pixelData + row + x0, src->pixelData + row + x0, sizeof(u16) * (x1 - x0 + 1));
  }
  DrawNewRows(src, im);
  MakeNewItemCurrent(im, kCodeExtract);
  TracePrintf("Extract area from '%s'\n", ItemTitle(im).c_str());
  return 1;
}

void ReplaceArea() {
  ImageHeaderType* cut = ExtractableItem();
  if (cut == nullptr) return;
  const i32 x0 = cut->areaX0, x1 = cut->areaX1, y0 = cut->areaY0, y1 = cut->areaY1;
  // An all-zero rectangle means the item is no extract. The bounds also keep the row copies below
  // inside the pixel data.
  if (!(x1 > 0 && y1 > 0 && x1 > x0 && y1 > y0 && x0 >= 0 && y0 >= 0 && x1 < cut->nx &&
        y1 < cut->ny)) {
    ReportError(err::kNotExtracted);
    return;
  }
  ImageHeaderType* target = SelectDataItemFromHost(true, kItemsSameSourceImages);
  if (target == nullptr) return;
  // Equal sizes are required because one row offset serves both images.
  if (!CheckHeaderIsImageType(target) || target->pixelData == nullptr || target->nx != cut->nx ||
      target->ny != cut->ny) {
    ReportError(err::kPixelCountsDiffer);
    return;
  }
  ImageHeaderType* im = CopyNewHEader(cut);
  if (im == nullptr) return;
  // The header comes from the cut and the background from the target. The rectangle must be copied
  // after this, or the target's pixels would cover it.
  CopyImageData(im, target);
  for (i32 y = y0; y <= y1; ++y) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * cut->nx;
    std::memcpy(im->pixelData + row + x0, cut->pixelData + row + x0, sizeof(u16) * (x1 - x0 + 1));
  }
  // With the rectangle cleared, the result no longer counts as an extract and cannot itself be
  // pasted.
  im->areaX0 = im->areaX1 = im->areaY0 = im->areaY1 = 0;
  SetCurrentData(im);
  AddImProc2List(im, kCodeReplace);
  RedisplayCurrentImage();
  TracePrintf("Extract area from '%s'\n", ItemTitle(im).c_str());
}
