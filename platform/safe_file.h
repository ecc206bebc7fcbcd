// Files that replace others only when written in full. The data goes to a
// temporary file in the target's folder; Commit checks the flush, the sync
// to disk and the close, then renames the temporary file over the target.
// On any failure the temporary file is removed and the old file stays as it
// was, so no partial file ever carries a valid name.
#pragma once
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlan::platform {

class SafeFile {
 public:
  enum Mode {
    kBinary,
    kText,  // "\n" is written as CR LF, as the legacy text-mode files have it
  };

  // Opens the temporary file for `path` (a Windows or POSIX path). A target
  // that exists but may not be written is refused (EACCES), as opening it
  // for writing would be.
  explicit SafeFile(const std::string& path, Mode mode = kBinary);
  ~SafeFile();  // removes the temporary file unless committed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // The stream to write (seekable); null when the temporary file could not
  // be made.
  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Flushes, syncs and closes the temporary file and renames it over the
  // target. False on any failure (or a write error seen earlier): the
  // temporary file is gone and the target untouched.
  bool Commit();

  // The errno of the first failure, 0 when none.
  int error() const { return error_; }

  struct Cookie;

 private:
  void Discard();

  std::string target_;  // mapped (Linux) paths
  std::string temp_;
  std::FILE* file_ = nullptr;
  Cookie* cookie_ = nullptr;  // owned by file_
  int fd_ = -1;
  int error_ = 0;
};

// True for a name this system gives its temporary files.
bool IsSafeFileTempName(const std::string& name);

// Removes this system's temporary files left in `folders` (Windows or POSIX
// paths) by processes that no longer run; the number removed.
int RemoveStaleTempFiles(const std::vector<std::string>& folders);

// The test seam: the next safe files fail at the chosen step with `error`,
// once. kWrite fails the nth write to disk (counted over all safe files from
// the arming), kFlush the sync to disk, kClose the close, kRename the rename.
enum class FileFault { kNone, kWrite, kFlush, kClose, kRename };
void InjectFileFault(FileFault step, int nth = 1, int error = ENOSPC);
// True once the armed fault has struck (the seam is then disarmed).
bool FileFaultStruck();

}  // namespace vorlan::platform
