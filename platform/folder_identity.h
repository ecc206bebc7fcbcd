// Which folder a path names on disk, whatever links lead there: searches that
// follow linked folders remember these to enter each folder once.
#pragma once
#include <cstdint>
#include <string>

namespace vorlan::platform {

struct FolderIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator<(const FolderIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// The identity of the folder the (library-form) path leads to; false when
// it names no folder.
bool IdentifyFolder(const std::string& path, FolderIdentity& identity);

}  // namespace vorlan::platform
