// The memory layer: handles of data blocks, pixel and spectrum blocks, data
// item records and their LMC threshold-hit blocks. Failures are reported with
// their catalogue codes; callers get null or false back.
#pragma once
#include <cstddef>

#include "base/types.h"

struct ImageHeaderType;

// An allocated flag (1 after an allocation) and the block; valid when both
// are non-zero. The null handle has both zero. It lives only in memory, so
// the pointer keeps its natural alignment.
struct MemHandleType {
  u32 allocated;
  void* block;
};
static_assert(sizeof(MemHandleType) == 16);
static_assert(offsetof(MemHandleType, block) == 8);

bool IsMemHandleValid(const MemHandleType* handle);
bool IsMemHandleValid(u32 allocated, const void* block);

// count*size bytes into the handle (set to the null handle first); errno is
// cleared. Returns the handle's validity without reporting a failure; a null
// handle is an internal error.
bool AllocateMemNoErr(std::size_t count, std::size_t size, MemHandleType* handle);
// As AllocateMemNoErr; a failure is reported (0x801D).
bool AllocateImageMem(std::size_t count, std::size_t size, MemHandleType* handle);
// Frees the block of a valid handle; the caller's handle is left as it is.
int FreeImageMem(u32 allocated, void* block);
// Resizes to count*size bytes; on failure the handle keeps its old block and
// 0x801E is reported.
bool ReallocateImageMem(std::size_t count, std::size_t size, MemHandleType* handle);

// Spectrum blocks: n Y values then n X values (n*8 bytes). Failures: 0x8204.
f32* AllocateSpecMem(long n);
f32* ReallocSpecMem(f32* block, long n);
void FreeSpecMem(f32* block);  // null: internal error

// Plain allocation for the code that allocates outside the handles.
void* emalloc(std::size_t size);
void* erealloc(void* block, std::size_t size);
void efree(void* block);  // null is ignored
template <typename T>
void FreeAndClear(T** block) {
  efree(*block);
  *block = nullptr;
}

// The frame stores keep pointers to the items they show; they subscribe here
// to forget an item before its memory goes (one subscriber).
using ItemReleasedNotice = void (*)(const ImageHeaderType* item);
void SubscribeItemReleased(ItemReleasedNotice notice);
void NotifyItemReleased(const ImageHeaderType* item);

// A zeroed record initialised for 0 x 0 with the next item identifier, or
// null (0x8001). In scanlib the identifier is the counter's current value;
// the scan engine advances the counter after each stored acquisition.
ImageHeaderType* AllocateHeader();
// Frees the item's FFT block and its handle, if it has them, and clears its
// FFT link.
void FreeFftData(ImageHeaderType* im);
// Removes the record from the frame stores' contents maps (not in scanlib,
// where the erase does it), frees its LMC threshold-hit block and the record.
// Its pixel, spectrum, FFT and mapping blocks are not freed here.
void FreeHeader(ImageHeaderType* im);
// A fresh threshold-hit block for cx*cy points of an image that
// IsSpectraMapItem accepts: each 74-byte record zero but for the f32 at 6,
// the largest float. 0 on success, -1 on failure (reported).
int AllocateHeaderMemory_LMCThresholdHitDataPtr(ImageHeaderType* im, int cx, int cy);

// Heap totals: writes the free and used totals to the trace (it is run under
// the debug option) and returns the bytes in use. The platform offers no
// walk of the heap, so there are no entry counts and no dump.
long CheckHeap();
// Left from the older heap management: nothing to do.
inline void CompactHeap() {}

// The item identifier counter, shared with the mapping data sets.
u32 ItemCounter();
u32 TakeItemId();  // the counter's value, then the counter advances
void AdvanceItemCounter();
