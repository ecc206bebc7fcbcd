#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace vorlan::platform {

namespace {

// True when `fd` is still the file found at `path`.
bool SameFile(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

FolderLockResult FolderLock::TryAcquire(const std::string& lock_file) {
  const std::string path = MapPath(lock_file);
  if (fd_ >= 0) {
    if (path == path_ && SameFile(fd_, path)) return FolderLockResult::kHeld;
    Release();
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file that exists but may not be written still locks.
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FolderLockResult::kFailed;
  int status;
  do {
    status = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (status != 0 && errno == EINTR);
  if (status != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? FolderLockResult::kInUse : FolderLockResult::kFailed;
  }
  fd_ = fd;
  path_ = path;
  return FolderLockResult::kHeld;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
  path_.clear();
}

}  // namespace vorlan::platform
