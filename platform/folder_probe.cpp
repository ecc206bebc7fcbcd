#include "platform/folder_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/files.h"

namespace vorlan::platform {

namespace {

std::atomic<unsigned> g_probe_counter{0};

// Claims the bytes with zeros where the file system cannot allocate them
// directly.
int WriteZeros(int fd, std::uint64_t bytes) {
  const std::vector<char> zeros(1 << 16, '\0');
  while (bytes > 0) {
    const std::size_t chunk = bytes < zeros.size() ? static_cast<std::size_t>(bytes) : zeros.size();
    if (!WriteFully(fd, zeros.data(), chunk)) return errno;
    bytes -= chunk;
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

int ProbeFolder(const std::string& folder, std::uint64_t bytes) {
  std::string dir = MapPath(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  int fd = -1;
  std::string probe;
  // Exclusive create: a name that exists already (another process's probe
  // or a file of the user's) is passed over, never opened.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    probe = dir + "/" + kProbeFilePrefix + std::to_string(::getpid()) + "-" +
            std::to_string(g_probe_counter.fetch_add(1)) + ".tmp";
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = bytes > 0 ? ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) : 0;
  if (error == EOPNOTSUPP || error == EINVAL) error = WriteZeros(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (::unlink(probe.c_str()) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace vorlan::platform
