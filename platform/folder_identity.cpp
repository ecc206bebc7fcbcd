/*
 * Finds the device and inode behind a path, following links, and leaves the output untouched when
 * the path names no folder.
 */
#include "platform/folder_identity.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace vorlan::platform {

bool IdentifyFolder(const std::string& path, FolderIdentity& identity) {
  struct stat info {};
  if (::stat(MapPath(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

}  // namespace vorlan::platform
