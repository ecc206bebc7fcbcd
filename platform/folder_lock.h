// One program per folder: an exclusive advisory lock (flock) on a lock file,
// taken without waiting and held until Release or the object's end. The
// kernel drops it when the process dies, so a crash never leaves a folder
// locked. Two locks on one file refuse each other even inside one process,
// so each holder names a lock file of its own.
#pragma once
#include <string>

namespace vorlan::platform {

enum class FolderLockResult {
  kHeld,    // this object holds the lock
  kInUse,   // another holder has it
  kFailed,  // the lock file cannot be opened (errno tells why)
};

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `lock_file` (a path in the system's form or a POSIX
  // path; the file is created when missing, its folder must exist). A lock
  // this object already holds on that same file stays held; a lock on
  // another file, or on a file since removed, is given up first.
  FolderLockResult TryAcquire(const std::string& lock_file);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;  // the held file's path on this system
};

}  // namespace vorlan::platform
