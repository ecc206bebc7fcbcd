#include "base/image_file_io.h"

#include <sys/types.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/files.h"

// One call each: the C library hands a request larger than its buffer
// straight to the system, so a whole image moves without a copy through
// the stream's buffer, and it already repeats a read or write the system
// cut short until all is moved or an error or the end comes.
std::size_t ReadFileChecked(std::FILE* file, void* buffer, std::size_t n) {
  return n == 0 ? 0 : std::fread(buffer, 1, n, file);
}

std::size_t WriteFileChecked(std::FILE* file, const void* buffer, std::size_t n) {
  return n == 0 ? 0 : std::fwrite(buffer, 1, n, file);
}

bool WriteAll(std::FILE* file, const void* buffer, std::size_t n) {
  return WriteFileChecked(file, buffer, n) == n;
}

bool CommitWrittenFile(vorlan::platform::SafeFile& file, const char* path, unsigned failure) {
  if (file.Commit()) return true;
  ReportFileError(
      file.error() == ENOSPC || file.error() == EDQUOT ? err::kNotEnoughDiskSpace : failure, path);
  return false;
}

std::int64_t SeekFile(std::FILE* file) {
  const off_t here = ::ftello(file);
  if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ::ftello(file);
  ::fseeko(file, here, SEEK_SET);
  return end;
}

std::int64_t GetFileSize(const char* path) {
  std::FILE* f = vorlan::platform::OpenFile(path ? path : "", "rb");
  if (!f) return 0;
  const std::int64_t n = SeekFile(f);
  std::fclose(f);
  return n < 0 ? 0 : n;
}
