/*
 * Makes a new square item from an existing one: the header is copied, a pixel block allocated and
 * the pixels filled by a plane resampler. Both public conversions run the same Convert with
 * different resamplers. ImageGreyIndices makes such a copy without drawing, maps its pixels
 * through the look-up table into a byte block and frees the copy again.
 */
#include "base/image_size_conversion.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/image_resample.h"
#include "base/item_view.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {

// The largest side of an image item.
constexpr i32 kMaxSide = 4096;

// The source must have pixels and n must lie in 1 to 4096, which also keeps the sides within 16
// signed bits. A failure after the new item exists frees it before null is returned.
template <typename Resample>
ImageHeaderType* Convert(ImageHeaderType* item, u16 n, u32 show, Resample resample,
                         bool markPreserving) {
  if (item == nullptr) {
    ReportError(err::kNoImages);
    return nullptr;
  }
  if (n < 1 || n > kMaxSide || item->pixelData == nullptr || item->nx < 1 || item->ny < 1) {
    ReportError(kInternalError, "ConvertImageSize %d", static_cast<int>(n));
    return nullptr;
  }
  const i32 sx = item->nx, sy = item->ny;
  ImageHeaderType* im = NewDataItem(item);
  if (im == nullptr) return nullptr;
  if (CopyImageHeader(im, item, true) != 0) {
    FreeDataItem(im);
    return nullptr;
  }
  if constexpr (vorlan::flavour::kSizeConversionDropsThresholdBlock) {
    efree(im->lmcThresholdHitData);
    SetLMCThresholdHitData(im, nullptr);
  }
  // The sides must be set before AllocImageData, which is handed nothing but the item.
  im->nx = static_cast<i16>(n);
  im->ny = static_cast<i16>(n);
  if (!AllocImageData(im)) {
    FreeDataItem(im);
    return nullptr;
  }
  // The display has to be ready before resampling starts, because the row sink draws while the
  // rows are being made.
  if (show) PrepareImageDisplay(n, n, item->displayOption, item);
  PlaneRowSink drawRow;
  if (show) drawRow = [](i32 row, const u16* values) { DisplayImageLine(row, values); };
  if (!resample(ViewOfImage(item), im->pixelData, n, drawRow)) {
    ReportError(err::kNotEnoughMemory);
    FreeItemData(im);
    FreeDataItem(im);
    return nullptr;
  }
  if (show) {
    DisplayImageFrame();
    SetFSContents(im, 1);
    // The length is bounded by the field, so a title that fills it without a terminating zero is
    // still read correctly.
    const std::string title(im->title, strnlen(im->title, sizeof im->title));
    if (markPreserving && vorlan::flavour::kTracesMarkPreservingConversion)
      TracePrintf("Convert size (RC) of '%s' from (%d,%d) to (%d,%d)\n", title.c_str(), sx, sy,
                  static_cast<int>(n), static_cast<int>(n));
    else
      TracePrintf("Convert size of '%s' from (%d,%d) to (%d,%d)\n", title.c_str(), sx, sy,
                  static_cast<int>(n), static_cast<int>(n));
  }
  return im;
}

}  // namespace

ImageHeaderType* ConvertImageSize(ImageHeaderType* item, u16 n, u32 show) {
  return Convert(item, n, show, ResamplePlane, false);
}

ImageHeaderType* ConvertImageSizeRC(ImageHeaderType* item, u16 n, u32 show) {
  return Convert(item, n, show, ResamplePlaneRC, true);
}

bool ImageGreyIndices(ImageHeaderType* item, u16 side, u8* view, i32 width, i32 rows) {
  ImageHeaderType* square = ConvertImageSize(item, side, 0);
  if (square == nullptr) return false;
  // Clips to both the block and the copy; bytes of the view beyond that keep their old values.
  const i32 ny = std::min(rows, static_cast<i32>(square->ny));
  const i32 nx = std::min(width, static_cast<i32>(square->nx));
  for (i32 r = 0; r < ny; ++r)
    for (i32 c = 0; c < nx; ++c)
      view[r * width + c] =
          static_cast<u8>(35 + square->lut[square->pixelData[r * square->nx + c] >> 8] / 2);
  // The copy shares the item's FFT data, mapping set and reference spectra.
  SetFftData(square, nullptr);
  SetMappingSet(square, nullptr);
  SetSPSRefData(square, nullptr);
  // The shared data must be detached by now, so that freeing the copy leaves it to the item.
  FreeItemData(square);
  FreeDataItem(square);
  return true;
}
