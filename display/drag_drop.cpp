// Drag and drop of data items between display windows: the pick-up record
// points into the picked item's memory; a drop copies what it points to
// into a new item after the current one.
#include <cstring>
#include <new>

#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/exports_ready.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "display/frame_store.h"
#include "vorlan/drag_drop.h"

namespace {

// The mapping entries as the record counts them: the set's fixed part and
// one in-memory image record per image (the records lie at that stride),
// then one entry per image plane from entry 3.
constexpr std::uint32_t kPickedSetHeaderBytes = kCITSHeaderBytes;
constexpr std::uint32_t kPickedImageRecordBytes = kCITSRecordBytes;
constexpr i32 kPickUpMaxImages = 4098;
// The part of the fixed header a drop takes over; the new set keeps its own
// serial number.
constexpr std::size_t kCopiedSetHeaderBytes = offsetof(CITSHeaderType, Serial);

// The kinds whose data is a spectrum block (curves, profiles, histograms,
// sweeps, phase curves and the two force-curve kinds).
bool IsSpectrumItem(const ImageHeaderType* im) {
  switch (im->kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: return true;
    default: return false;
  }
}

std::size_t PixelBytes(const ImageHeaderType* im) {
  return std::size_t(im->nx) * std::size_t(im->ny) * 2;
}

// Frees a half-made dropped item with whatever it got so far.
void FreeDroppedItem(ImageHeaderType* im) {
  FreeFftData(im);
  if (im->specData != nullptr) {
    FreeSpecMem(im->specData);
    im->specData = nullptr;
  }
  if (im->pixelAllocated != 0 && im->pixelData != nullptr) FreeItemData(im);
  im->pixelAllocated = 0;
  im->pixelData = nullptr;
  if (im->mappingSetData != nullptr) DeallocateCITSDataSet(im->mappingSetData);
  SetMappingSet(im, nullptr);
  SetSPSRefData(im, nullptr);
  FreeDataItem(im);
}

bool CheckSize(const VFSPickUpType* record, int entry, std::size_t expected) {
  if (record->sizes[entry] == expected && (expected == 0 || record->pointers[entry] != nullptr))
    return true;
  ReportError(err::kPasteFormat);
  return false;
}

// The image part of a drop: pixels and the FFT data. False after a failure
// (reported).
bool DropImageData(ImageHeaderType* im, const VFSPickUpType* record) {
  const std::size_t bytes = PixelBytes(im);
  if (!CheckSize(record, 1, bytes)) return false;
  if (!AllocImageData(im)) return false;
  std::memcpy(im->pixelData, record->pointers[1], bytes);
  if (im->fftData == 0) return true;
  const std::size_t fft_bytes = std::size_t(im->nx) * std::size_t(im->ny) * 8;
  if (!CheckSize(record, 2, 0) || !CheckSize(record, 3, fft_bytes)) return false;
  auto* handle = static_cast<MemHandleType*>(emalloc(sizeof(MemHandleType)));
  if (handle == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return false;
  }
  *handle = MemHandleType{};
  if (!AllocateImageMem(std::size_t(im->nx) * std::size_t(im->ny), 8, handle)) {
    efree(handle);
    return false;
  }
  std::memcpy(handle->block, record->pointers[3], fft_bytes);
  SetFftData(im, handle);
  return true;
}

// The mapping part of a drop: a new set of the picked set's image count with
// its header, image records and planes. False after a failure (reported).
bool DropMappingSet(ImageHeaderType* im, const VFSPickUpType* record) {
  const auto* picked = static_cast<const CITSHeaderType*>(record->pointers[2]);
  // The image count is read only from a block that says it holds the
  // fixed part.
  if (picked == nullptr || record->sizes[2] < kPickedSetHeaderBytes) {
    ReportError(err::kPasteFormat);
    return false;
  }
  const i32 ni = picked->ImageCount;
  if (ni < 1 || ni > kCITSMaxImages) {
    ReportError(err::kPasteFormat);
    return false;
  }
  if (!CheckSize(record, 2, std::size_t(ni) * kPickedImageRecordBytes + kPickedSetHeaderBytes))
    return false;
  const std::size_t plane = PixelBytes(im);
  for (i32 i = 0; i < ni; ++i)
    if (!CheckSize(record, 3 + i, plane)) return false;
  CITSHeaderType* set = AllocateCITSDataSet(ni, im->nx, im->ny);
  if (set == nullptr) return false;
  std::memcpy(set, picked, kCopiedSetHeaderBytes);
  set->ImageCount = static_cast<i16>(ni);
  for (i32 i = 0; i < ni; ++i) {
    // The picked set is this library's own layout: its records lie at the
    // in-memory stride, each with its stored part first.
    CITSImageRecordType* to = CITSRecord(set, i);
    std::memcpy(to, CITSRecord(picked, i), kCITSStoredRecordBytes);
    std::memcpy(to->Plane.block, record->pointers[3 + i], plane);
  }
  SetMappingSet(im, set);
  return true;
}

}  // namespace

int dl_VFS_pickup_image(int x, int y, VFSPickUpType* record) {
  if (!ExportsReady()) return 1;
  if (record == nullptr) return 1;
  std::memset(record, 0, sizeof *record);
  ImageHeaderType* im = (x >= 0 && y >= 0 && x < kFrameSize && y < kFrameSize)
                            ? GetFSContentsCoords(x, y)
                            : GetCurrentData();
  if (im == nullptr) return 1;
  record->sizes[0] = kStoredHeaderBytes;
  record->pointers[0] = im;
  if (IsSpectrumItem(im)) {
    if (im->specData != nullptr && im->nx > 0) {
      record->sizes[1] = std::uint32_t(im->nx) * 8;
      record->pointers[1] = im->specData;
    }
    return 0;
  }
  if (im->kind != kKindImage) return 0;
  if (im->pixelData != nullptr && im->nx > 0 && im->ny > 0) {
    record->sizes[1] = static_cast<std::uint32_t>(PixelBytes(im));
    record->pointers[1] = im->pixelData;
  }
  if (im->fftHandle != nullptr && IsMemHandleValid(im->fftHandle)) {
    record->sizes[2] = 0;
    record->pointers[2] = im->fftHandle;
    record->sizes[3] = static_cast<std::uint32_t>(PixelBytes(im) * 4);
    record->pointers[3] = im->fftHandle->block;
  } else if (CITSHeaderType* set = im->mappingSetData) {
    const i32 ni = set->ImageCount;
    if (ni >= kPickUpMaxImages || ni < 0) {
      ReportError(kInternalError, "dl_VFS_pickup_image CITS ni=%d", ni);
      std::memset(record, 0, sizeof *record);
      return 1;
    }
    record->sizes[2] = std::uint32_t(ni) * kPickedImageRecordBytes + kPickedSetHeaderBytes;
    record->pointers[2] = set;
    for (i32 i = 0; i < ni; ++i) {
      record->sizes[3 + i] = static_cast<std::uint32_t>(PixelBytes(im));
      record->pointers[3 + i] = CITSRecord(set, i)->Plane.block;
    }
  }
  return 0;
}

int dl_VFS_drop_image(const VFSPickUpType* record) {
  if (!ExportsReady()) return 1;
  if (record == nullptr) return 1;
  if (record->pointers[0] == nullptr) {
    ReportError(err::kPasteFormat);
    return 1;
  }
  // The picked header is read through a copy: it may belong to another
  // window's item, which the drop must not change.
  auto* picked = static_cast<ImageHeaderType*>(emalloc(sizeof(ImageHeaderType)));
  if (picked == nullptr) return 1;
  std::memset(static_cast<void*>(picked), 0, sizeof *picked);
  std::memcpy(static_cast<void*>(picked), record->pointers[0], kStoredHeaderBytes);
  struct Release {
    ImageHeaderType* p;
    ~Release() { efree(p); }
  } release{picked};

  if (picked->RevNo > kCurrentRevNo || picked->SubRevNo >= 43) {
    ReportError(err::kInvalidRevision);
    return 1;
  }
  const bool spectrum = IsSpectrumItem(picked);
  const bool image = picked->kind == kKindImage;
  if (picked->RevNo < kCurrentRevNo) UpdateOldImageHeader(picked, spectrum);
  // A record of no kind the list knows would make an item nothing can show
  // or close.
  if (record->sizes[0] != kStoredHeaderBytes || (!spectrum && !image) ||
      (spectrum && picked->nx <= 0) || (image && (picked->nx <= 0 || picked->ny <= 0))) {
    ReportError(err::kPasteFormat);
    return 1;
  }
  const bool has_fft = image && picked->fftData != 0;
  const bool has_set = image && !has_fft && picked->mappingSet != 0;

  ImageHeaderType* im = NewDataItem(GetCurrentData());
  if (im == nullptr) return 1;
  InitImageHeader(im, picked->nx, picked->ny);
  // Only the stored bytes travel: the attachments are made anew below.
  SetFftData(picked, nullptr);
  SetMappingSet(picked, nullptr);
  SetSPSRefData(picked, nullptr);
  SetLMCThresholdHitData(picked, nullptr);
  if (CopyImageHeader(im, picked, true) != 0) {
    FreeDroppedItem(im);
    return 1;
  }
  // The stored presence word says what the picked item carried.
  im->fftData = has_fft;

  if (spectrum) {
    const std::size_t bytes = std::size_t(im->nx) * 8;
    if (!CheckSize(record, 1, bytes)) {
      FreeDroppedItem(im);
      return 1;
    }
    im->specData = AllocateSpecMem(im->nx);
    if (im->specData == nullptr) {
      FreeDroppedItem(im);
      return 1;
    }
    std::memcpy(im->specData, record->pointers[1], bytes);
  } else if (image) {
    if (!DropImageData(im, record) || (has_set && !DropMappingSet(im, record))) {
      FreeDroppedItem(im);
      return 1;
    }
  }
  SetCurrentData(im);
  DisplayCurrentData();
  return 0;
}
