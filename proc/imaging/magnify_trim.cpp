/*
 * Cuts a picked rectangle out of the current image and converts it to a standard square size, or
 * blanks the image outside a region given by three points. MagnifyArea makes a temporary cut-out,
 * interpolates the result from it and discards the cut-out at the end. TrimImage keeps the image
 * size and copies the region row by row, with the region's shape held in the shared TrimRecord.
 */
#include "proc/imaging/magnify_trim.h"

#include <algorithm>
#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/image_size_conversion.h"
#include "base/item_services.h"
#include "base/messages.h"
#include "proc/imaging/operation_frame.h"
#include "proc/imaging/parallelogram_region.h"

i16 MagnifyPointsX[2], MagnifyPointsY[2];

namespace {

constexpr i32 kMaxSide = 4096;

// The smallest standard square side holding `side` points.
u16 MagnifiedSide(i32 side) {
  // A side of 300 gives 512; sides up to 128 give 128, and the doubling stops at 4096.
  i32 n = 128;
  while (n < side && n < kMaxSide) n *= 2;
  return static_cast<u16>(n);
}

}  // namespace

void MagnifyArea() {
  if (!CheckDistinctPoints(MagnifyPointsX, MagnifyPointsY, 2, true)) return;
  ImageHeaderType* src = CheckedCurrentImage(true);
  if (src == nullptr) return;
  const i32 x0 = std::min(MagnifyPointsX[0], MagnifyPointsX[1]);
  const i32 x1 = std::max(MagnifyPointsX[0], MagnifyPointsX[1]);
  const i32 y0 = std::min(MagnifyPointsY[0], MagnifyPointsY[1]);
  const i32 y1 = std::max(MagnifyPointsY[0], MagnifyPointsY[1]);
  // Both corners belong to the rectangle: (10, 20) and (209, 99) give 200 x 80, and the larger
  // side then leads to a result side of 256.
  const i32 w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w < 2 || h < 2) {
    ReportError(err::kImageTooSmall);
    return;
  }
  // The result is at most 4096 square: a larger cut-out would only be
  // shrunk, and its size would not fit the header's 16-bit counts.
  if (w > kMaxSide || h > kMaxSide) {
    ReportError(err::kImageTooLarge);
    return;
  }
  ImageHeaderType* cut = NewSizedCopy(src, w, h);
  if (cut == nullptr) return;
  // The physical size shrinks with the share of pixels taken: 200 of 512 columns of a scan 100
  // wide leave 39.0625.
  cut->scanSizeX = static_cast<f32>(static_cast<f64>(src->scanSizeX) * w / src->nx);
  cut->scanSizeY = static_cast<f32>(static_cast<f64>(src->scanSizeY) * h / src->ny);
  // Only the part of the rectangle inside the source is copied.
  const i32 left = std::max(x0, 0), right = std::min(x1, src->nx - 1);
  // Without the test of left against right, a rectangle beside the image would give a negative
  // length, which the cast to size_t turns into a huge one.
  for (i32 y = std::max(y0, 0); y <= std::min(y1, src->ny - 1) && left <= right; ++y)
    std::memcpy(cut->pixelData + static_cast<i64>(y - y0) * w + (left - x0),
                src->pixelData + static_cast<i64>(y) * src->nx + left,
                static_cast<std::size_t>(right - left + 1) * sizeof(u16));

  SetCurrentData(cut);
  StatusPrintf("%s", "Please wait for linear interpolation");
  ImageHeaderType* magnified = ConvertImageSize(cut, MagnifiedSide(std::max(w, h)), 1);
  if (magnified != nullptr) {
    SetCurrentData(magnified);
    AddImProc2List(magnified, kCodeMagnify);
    TracePrintf("Magnify (%d,%d) (%d,%d) in '%s'.\n", x0, y0, x1, y1, ItemTitle(magnified).c_str());
  }
  StatusClear();
  DisplayImageInformation(GetCurrentData());
  // When the conversion fails the cut-out is still current, so the item before it has to take over
  // before the cut-out is discarded.
  if (GetCurrentData() == cut) SetCurrentData(cut->prev);
  DiscardNewItem(cut);
}

void TrimImage(i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
  // The record is rebuilt before the checks, so it changes even when no new item is made.
  BuildRegion(&TrimRecord, {x0, y0}, {x1, y1}, {x2, y2});
  ImageHeaderType* src = CheckedCurrentImage(false);
  if (src == nullptr) return;
  if ((x0 == x1 && y0 == y1) || (x0 == x2 && y0 == y2) || (x1 == x2 && y1 == y2)) return;
  ImageHeaderType* im = CopyNewHEader(src);
  if (im == nullptr) return;
  ZeroImageData(im);
  PrepareImageDisplay(im->nx, im->ny, src->displayOption, src);
  for (i32 r = 0; r < im->ny; ++r) {
    i32 first = 0, last = 0;
    GetRegionRowSpan(&TrimRecord, r, im->nx, &first, &last);
    const i64 row = static_cast<i64>(r) * im->nx;
    // Rows without a valid span keep the zeros from ZeroImageData. Source and result have the same
    // size, so one offset serves both.
    if (0 <= first && first <= last && last < im->nx)
      std::memcpy(im->pixelData + row + first, src->pixelData + row + first,
                  static_cast<std::size_t>(last - first + 1) * sizeof(u16));
    DisplayImageLine(r, im->pixelData + row);
  }
  MakeNewItemCurrent(im, kCodeTrim);
  TracePrintf("Trim '%s'\n", ItemTitle(im).c_str());
}
