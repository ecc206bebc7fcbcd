// A dropped item as both libraries' host-record fuzz programs build it: the
// 6090 header bytes, then for each further entry a two-byte length (in units
// of 8 bytes) and that many bytes of data. Each entry's size is the length
// of its own buffer, so the header's counts and sizes are the hostile part.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vorlan/drag_drop.h"

namespace vorlan::fuzz {

inline void Drop(const std::uint8_t* data, std::size_t size) {
  auto pick = std::make_unique<VFSPickUpType>();
  std::vector<std::vector<std::uint8_t>> buffers;
  buffers.emplace_back(6090, 0);
  const std::size_t header = std::min<std::size_t>(size, 6090);
  std::memcpy(buffers[0].data(), data, header);
  data += header;
  size -= header;
  while (size >= 2 && buffers.size() < 8) {
    const std::size_t want = (std::size_t(data[0]) | std::size_t(data[1]) << 8) * 8;
    data += 2;
    size -= 2;
    const std::size_t take = std::min(want, size);
    buffers.emplace_back(data, data + take);
    data += take;
    size -= take;
  }
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    pick->sizes[i] = static_cast<std::uint32_t>(buffers[i].size());
    pick->pointers[i] = buffers[i].empty() ? nullptr : buffers[i].data();
  }
  dl_VFS_drop_image(pick.get());
}

}  // namespace vorlan::fuzz
