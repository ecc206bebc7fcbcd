// The acquisition buffer table a scan start fills, held by a test fixture:
// Install points the engine at it with every entry free and no buffer
// allocated; Remove frees what the test left allocated (for the acquisition
// mode given) and takes the table away.
#pragma once
#include <vector>

#include "base/types.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/scan_variables.h"

class TestBufferTable {
 public:
  void Install() {
    BufferHandles = handles_.data();
    BufferAddresses = addresses_.data();
    BufferFree = free_.data();
    free_.assign(free_.size(), u8{1});
    NBuff = -1;
  }
  void Remove(i32 mode) {
    if (NBuff >= 0) DeallocateBuffers2821(mode);
    BufferHandles = nullptr;
    BufferAddresses = nullptr;
    BufferFree = nullptr;
  }

 private:
  std::vector<u32> handles_ = std::vector<u32>(kMaxScanBuffers);
  std::vector<u16*> addresses_ = std::vector<u16*>(kMaxScanBuffers);
  std::vector<u8> free_ = std::vector<u8>(kMaxScanBuffers);
};
