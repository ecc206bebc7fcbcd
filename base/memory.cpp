/*
 * Allocates and frees the blocks behind data items, and the item records themselves, reporting
 * failures where the allocation is made. Handle functions build on AllocateMemNoErr and the
 * validity test, while spectrum blocks and item records use the C heap directly. Item records take
 * their identifiers from one counter kept here. A single subscriber can be told of an item before
 * its record is freed.
 */
#include "base/memory.h"

#include <malloc.h>

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/messages.h"

namespace {
u32 g_itemCounter = 0;

// False when count times size does not fit in size_t; without this test a wrapped product would
// yield a block far too small.
bool BlockBytes(std::size_t count, std::size_t size, std::size_t* bytes) {
  return !__builtin_mul_overflow(count, size, bytes);
}
}  // namespace

bool IsMemHandleValid(const MemHandleType* handle) {
  return handle != nullptr && handle->allocated != 0 && handle->block != nullptr;
}

bool IsMemHandleValid(u32 allocated, const void* block) {
  return allocated != 0 && block != nullptr;
}

bool AllocateMemNoErr(std::size_t count, std::size_t size, MemHandleType* handle) {
  if (handle == nullptr) {
    ReportError(kInternalError, "AllocateMemNoErr");
    return false;
  }
  // The handle is emptied first, so an overflowing size leaves it invalid, not pointing at an
  // earlier block. A block it still held is not freed here.
  handle->allocated = 0;
  handle->block = nullptr;
  errno = 0;
  std::size_t bytes = 0;
  if (!BlockBytes(count, size, &bytes)) return false;
  handle->block = std::malloc(bytes);
  // The flag is set even when malloc fails; the validity test then fails on the null block.
  handle->allocated = 1;
  return IsMemHandleValid(handle);
}

bool AllocateImageMem(std::size_t count, std::size_t size, MemHandleType* handle) {
  const bool ok = AllocateMemNoErr(count, size, handle);
  // A null handle has already been reported by AllocateMemNoErr, so it is not reported twice.
  if (!ok && handle != nullptr) ReportError(err::kNoMemoryForImage);
  return ok;
}

int FreeImageMem(u32 allocated, void* block) {
  if (IsMemHandleValid(allocated, block)) std::free(block);
  return 1;
}

bool ReallocateImageMem(std::size_t count, std::size_t size, MemHandleType* handle) {
  std::size_t bytes = 0;
  // The result is held in a local until it is known to be good, because a failed realloc leaves
  // the old block allocated and the handle must go on pointing to it.
  void* block = nullptr;
  if (handle != nullptr && BlockBytes(count, size, &bytes))
    block = std::realloc(handle->block, bytes);
  if (block == nullptr) {
    ReportError(err::kNoMemoryForProcessing);
    return false;
  }
  handle->block = block;
  handle->allocated = 1;
  return true;
}

f32* AllocateSpecMem(long n) {
  // Eight bytes per point hold one Y and one X value: 100 points take 800 bytes. A negative count
  // is treated as a failed allocation.
  void* block = n >= 0 ? std::malloc(static_cast<std::size_t>(n) * 8) : nullptr;
  if (block == nullptr) ReportError(err::kTooManySpectra);
  return static_cast<f32*>(block);
}

f32* ReallocSpecMem(f32* block, long n) {
  // After a null result for a failed resize the old block still exists, so the caller must keep
  // its pointer until the result has been tested.
  void* resized = n >= 0 ? std::realloc(block, static_cast<std::size_t>(n) * 8) : nullptr;
  if (resized == nullptr) ReportError(err::kTooManySpectra);
  return static_cast<f32*>(resized);
}

void FreeSpecMem(f32* block) {
  if (block == nullptr) {
    ReportError(kInternalError, "FreeSpecMem");
    return;
  }
  std::free(block);
}

void* emalloc(std::size_t size) { return std::malloc(size); }
void* erealloc(void* block, std::size_t size) { return std::realloc(block, size); }
void efree(void* block) {
  if (block != nullptr) std::free(block);
}

u32 ItemCounter() { return g_itemCounter; }
// Returns the value before the step: with the counter at 5 it gives 5 and leaves 6.
u32 TakeItemId() { return g_itemCounter++; }
void AdvanceItemCounter() { ++g_itemCounter; }

ImageHeaderType* AllocateHeader() {
  auto* im = static_cast<ImageHeaderType*>(std::calloc(1, sizeof(ImageHeaderType)));
  if (im == nullptr) {
    ReportError(err::kNotEnoughMemory);
    return nullptr;
  }
  InitImageHeader(im, 0, 0);
  // Without kAllocationTakesItemId the counter stays put, so two records allocated with no
  // AdvanceItemCounter between them carry the same identifier.
  im->itemId = vorlan::flavour::kAllocationTakesItemId ? TakeItemId() : ItemCounter();
  return im;
}

namespace {
ItemReleasedNotice g_itemReleased = nullptr;
}  // namespace

// A new subscriber replaces the former one, and null ends the notices.
void SubscribeItemReleased(ItemReleasedNotice notice) { g_itemReleased = notice; }

void NotifyItemReleased(const ImageHeaderType* item) {
  if (g_itemReleased) g_itemReleased(item);
}

void FreeFftData(ImageHeaderType* im) {
  if (im->fftHandle == nullptr) return;
  // The block goes before the handle, because its address is read from the handle.
  FreeImageMem(im->fftHandle->allocated, im->fftHandle->block);
  efree(im->fftHandle);
  SetFftData(im, nullptr);
}

void FreeHeader(ImageHeaderType* im) {
  if (im == nullptr) {
    ReportError(kInternalError, "FreeHeader");
    return;
  }
  // The notice goes out while the record is still intact, so the subscriber can still read it.
  if (vorlan::flavour::kFreedHeadersLeaveFrameStores) NotifyItemReleased(im);
  efree(im->lmcThresholdHitData);
  SetLMCThresholdHitData(im, nullptr);
  std::free(im);
}

int AllocateHeaderMemory_LMCThresholdHitDataPtr(ImageHeaderType* im, int cx, int cy) {
  if (im == nullptr) {
    ReportError(kInternalError, "AllocateHeaderMemory_LMCThresholdHitDataPtr im=NULL");
    return -1;
  }
  if (!IsSpectraMapItem(im)) {
    ReportError(kInternalError, "AllocateHeaderMemory_LMCThresholdHitDataPtr %d %d", cx, cy);
    return -1;
  }
  // An existing block is refused, not replaced, since overwriting the link would lose the old
  // memory.
  if (im->lmcThresholdHitData != nullptr) {
    ReportError(kInternalError,
                "AllocateHeaderMemory_LMCThresholdHitDataPtr LMCThresholdHitDataPtr=%d",
                static_cast<int>(im->LMCThresholdHitDataPtr));
    return -1;
  }
  const long points = cx > 0 && cy > 0 ? static_cast<long>(cx) * cy : 0;
  u8* block = static_cast<u8*>(std::calloc(static_cast<std::size_t>(points), kLMCHitRecordBytes));
  if (block == nullptr) {
    ReportError(err::kNoMemoryForThreshold);
    return -1;
  }
  constexpr f32 kLargest = FLT_MAX;
  // The zeroed records have state 0 and code 0, which CheckLMCThresholdHitData accepts; the float
  // is copied bytewise because offset 6 is not aligned.
  for (long p = 0; p < points; ++p) std::memcpy(block + p * kLMCHitRecordBytes + 6, &kLargest, 4);
  SetLMCThresholdHitData(im, block);
  return 0;
}

long CheckHeap() {
  const struct mallinfo2 info = mallinfo2();
  // mallinfo2 counts blocks that were mapped directly in hblkhd, apart from uordblks, so the bytes
  // in use are the sum of both.
  const long used = static_cast<long>(info.uordblks + info.hblkhd);
  const long free_bytes = static_cast<long>(info.fordblks);
  TracePrintf("Total free %ld KB, used %ld KB.\n", free_bytes / 1024, used / 1024);
  return used;
}
