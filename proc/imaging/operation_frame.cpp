/*
 * Checks the current item, allocates a cleared copy of it at a chosen size, and then shows or
 * frees the result. An operation calls CheckedCurrentImage first and NewSizedCopy next, and fills
 * the pixels itself. It ends with DrawNewRows and MakeNewItemCurrent, or with DiscardNewItem when
 * it gives up. Nothing is remembered here between the calls.
 */
#include "proc/imaging/operation_frame.h"

#include <cstring>

#include "base/data_items.h"
#include "base/errors.h"
#include "base/history.h"
#include "base/image_display_services.h"
#include "base/image_header.h"
#include "base/item_services.h"

bool HasFftData(const ImageHeaderType* im) { return im->fftData != 0 || im->fftHandle != nullptr; }

bool HasMappingSet(const ImageHeaderType* im) {
  return im->mappingSet != 0 || im->mappingSetData != nullptr;
}

ImageHeaderType* CheckedCurrentImage(bool refuseFftAndMapping) {
  ImageHeaderType* im = GetCurrentData();
  if (im == nullptr || !CheckHeaderIsImageType(im) || im->pixelData == nullptr || im->nx < 1 ||
      im->ny < 1) {
    ReportError(err::kNoImages);
    return nullptr;
  }
  // FFT data is tested before the mapping set, so an item with both reports only the FFT error.
  if (refuseFftAndMapping && HasFftData(im)) {
    ReportError(err::kFftImage);
    return nullptr;
  }
  if (refuseFftAndMapping && HasMappingSet(im)) {
    ReportError(err::kMappingImage);
    return nullptr;
  }
  return im;
}

ImageHeaderType* NewSizedCopy(ImageHeaderType* src, i32 nx, i32 ny) {
  ImageHeaderType* im = NewDataItem(src);
  if (im == nullptr) return nullptr;
  if (CopyImageHeader(im, src, true) != 0) {
    FreeDataItem(im);
    return nullptr;
  }
  // The size is set after the header copy and before AllocImageData. It is narrowed to 16 bits, so
  // callers must keep both sides within 1..32767.
  im->nx = static_cast<i16>(nx);
  im->ny = static_cast<i16>(ny);
  if (!AllocImageData(im)) {
    FreeDataItem(im);
    return nullptr;
  }
  ZeroImageData(im);
  return im;
}

void DiscardNewItem(ImageHeaderType* im) {
  FreeItemData(im);
  FreeDataItem(im);
}

void DrawNewRows(const ImageHeaderType* src, const ImageHeaderType* im) {
  PrepareImageDisplay(im->nx, im->ny, src->displayOption, src);
  for (i32 r = 0; r < im->ny; ++r)
    DisplayImageLine(r, im->pixelData + static_cast<i64>(r) * im->nx);
}

void MakeNewItemCurrent(ImageHeaderType* im, u8 code) {
  SetCurrentData(im);
  AddImProc2List(im, code);
  DisplayImageFrame();
  SetFSContents(im, 1);
  DisplayImageInformation(im);
}

std::string ItemTitle(const ImageHeaderType* im) {
  return std::string(im->title, strnlen(im->title, sizeof im->title));
}
