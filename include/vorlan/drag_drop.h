// Drag and drop of data items between the display windows of either
// library: the host picks up the item shown at a point (a description of its
// memory) and drops it into the same or the other library, which makes a new
// item from it after its current one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// The data of a picked data item, as pointers into that item's memory (valid
// until the item changes) and their sizes in bytes. Entry 0 the 6090-byte
// header; entry 1 the spectrum values (nx x 8) or the pixels (nx x ny x 2);
// for an image with FFT data entry 2 the FFT record (size 0) and entry 3 its
// data (nx x ny x 8); for an image with a mapping data set entry 2 the set's
// header (392 bytes, then one in-memory image record per image) and entries 3
// onwards its image planes. Unused entries are 0.
inline constexpr int kPickUpEntries = 4101;
struct VFSPickUpType {
  std::uint32_t sizes[kPickUpEntries];
  void* pointers[kPickUpEntries];
};
static_assert(offsetof(VFSPickUpType, pointers) == 16408);
static_assert(sizeof(VFSPickUpType) == 16408 + 8 * kPickUpEntries);

// 0 = picked up / dropped (a new item made), 1 = not. The pick-up takes the
// item at (x, y) of the current frame store, or the current item when the
// point lies outside the frame (-1). A drop refuses a record whose header,
// counts, sizes or pointers do not agree (0x803D) or whose revision it
// cannot read (0x8027).
VORLAN_EXPORT int dl_VFS_pickup_image(int x, int y, VFSPickUpType* record);
VORLAN_EXPORT int dl_VFS_drop_image(const VFSPickUpType* record);
