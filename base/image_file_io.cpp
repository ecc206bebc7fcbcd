#include "base/image_file_io.h"

#include <sys/types.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/files.h"

namespace {
constexpr std::size_t kPiece = 32768;
}

std::size_t ReadFileChecked(std::FILE* file, void* buffer, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    const std::size_t want = n - total < kPiece ? n - total : kPiece;
    const std::size_t got = std::fread(p + total, 1, want, file);
    total += got;
    if (got < want) break;
  }
  return total;
}

std::size_t WriteFileChecked(std::FILE* file, const void* buffer, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    const std::size_t want = n - total < kPiece ? n - total : kPiece;
    const std::size_t put = std::fwrite(p + total, 1, want, file);
    total += put;
    if (put < want) break;
  }
  return total;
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
