#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/folder_probe.h"

namespace vorlan::platform {

namespace {

// "~vorlan.<pid>.<n>.tmp": the owner's process id tells a stale file from one
// still being written.
constexpr const char* kTempPrefix = "~vorlan.";
constexpr const char* kTempSuffix = ".tmp";

struct Fault {
  FileFault step = FileFault::kNone;
  int nth = 0;
  int error = 0;
  int writes = 0;
  bool struck = false;
};

std::mutex g_fault_mutex;
Fault g_fault;

// True (errno set, seam disarmed) when the armed fault is `step` and its
// turn has come.
bool Strikes(FileFault step) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  if (g_fault.step != step) return false;
  if (step == FileFault::kWrite && ++g_fault.writes < g_fault.nth) return false;
  g_fault.step = FileFault::kNone;
  g_fault.struck = true;
  errno = g_fault.error;
  return true;
}

}  // namespace

struct SafeFile::Cookie {
  int fd;
  bool text;
  int* error;               // the owner's first failure
  bool discarding = false;  // what is still buffered goes nowhere
};

namespace {

using Cookie = SafeFile::Cookie;

bool WriteFd(Cookie* c, const char* data, std::size_t n) {
  if (Strikes(FileFault::kWrite)) return false;
  return WriteFully(c->fd, data, n);
}

ssize_t CookieWrite(void* cookie, const char* data, std::size_t n) {
  auto* c = static_cast<Cookie*>(cookie);
  bool ok;
  if (c->discarding) {
    ok = true;
  } else if (!c->text) {
    ok = WriteFd(c, data, n);
  } else {
    // Each LF becomes CR LF; the runs between them are copied whole.
    std::string out;
    out.reserve(n + n / 16 + 2);
    const std::string_view in(data, n);
    for (std::size_t start = 0; start < n;) {
      const std::size_t lf = std::min(in.find('\n', start), n);
      out.append(in, start, lf - start);
      if (lf < n) out += "\r\n";
      start = lf + 1;
    }
    ok = WriteFd(c, out.data(), out.size());
  }
  if (!ok) {
    // The failure is kept for Commit, and the stream is told the bytes went:
    // a cookie stream whose write answers -1 keeps its buffer pointers as
    // they were, and the C library then copies later writes past the buffer.
    if (*c->error == 0) *c->error = errno ? errno : EIO;
    c->discarding = true;
  }
  return static_cast<ssize_t>(n);
}

ssize_t CookieRead(void* cookie, char* data, std::size_t n) {
  return ::read(static_cast<Cookie*>(cookie)->fd, data, n);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  const off_t at = ::lseek(static_cast<Cookie*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int CookieClose(void* cookie) {
  const int closed = ::close(static_cast<Cookie*>(cookie)->fd);
  if (Strikes(FileFault::kClose)) return -1;
  return closed;
}

// Digits only, as a process id; 0 otherwise.
pid_t ParsePid(const std::string& text) {
  if (text.empty() || text.size() > 9) return 0;
  pid_t pid = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The owner of "<prefix><pid><separator><n>.tmp"; 0 when the name is not
// of that form.
pid_t OwnerByPattern(const std::string& name, const std::string& prefix, char separator) {
  const std::string suffix = kTempSuffix;
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return 0;
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto at = middle.find(separator);
  if (at == std::string::npos) return 0;
  const std::string count = middle.substr(at + 1);
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return 0;
  return ParsePid(middle.substr(0, at));
}

// The process that owns a temporary file of this system by its name: a safe
// file's, a scan start's folder probe, or "<file>.ini.tmp<pid>" as settings
// files were once replaced; 0 for any other name.
pid_t TempOwner(const std::string& name) {
  if (const pid_t pid = OwnerByPattern(name, kTempPrefix, '.')) return pid;
  if (const pid_t pid = OwnerByPattern(name, kProbeFilePrefix, '-')) return pid;
  const auto at = name.rfind(".ini.tmp");
  return at == std::string::npos ? 0 : ParsePid(name.substr(at + 8));
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

SafeFile::SafeFile(const std::string& path, Mode mode) : target_(MapPath(path)) {
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return;
  }
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    error_ = errno;
    return;
  }
  static std::atomic<unsigned> sequence{0};
  const std::string folder = ParentFolder(target_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = folder + "/" + kTempPrefix + std::to_string(::getpid()) + "." +
            std::to_string(++sequence) + kTempSuffix;
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temp_.clear();
    return;
  }
  // The new file keeps the permissions of the one it replaces.
  if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
  cookie_ = new Cookie{fd_, mode == kText, &error_};
  file_ = ::fopencookie(cookie_, "w+",
                        cookie_io_functions_t{CookieRead, CookieWrite, CookieSeek, [](void* c) {
                                                const int r = CookieClose(c);
                                                delete static_cast<Cookie*>(c);
                                                return r;
                                              }});
  if (!file_) {
    error_ = errno;
    delete cookie_;
    cookie_ = nullptr;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

SafeFile::~SafeFile() { Discard(); }

void SafeFile::Discard() {
  if (file_) {
    cookie_->discarding = true;
    std::fclose(file_);
  }
  file_ = nullptr;
  cookie_ = nullptr;
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool SafeFile::Commit() {
  if (!file_) {
    if (error_ == 0) error_ = EBADF;
    Discard();
    return false;
  }
  bool ok = !std::ferror(file_) && error_ == 0;
  // A write that fails inside the flush is known by the kept error only.
  if (ok && (std::fflush(file_) != 0 || error_ != 0)) ok = false;
  if (ok && (Strikes(FileFault::kFlush) || ::fsync(fd_) != 0)) ok = false;
  if (!ok && error_ == 0) error_ = errno ? errno : EIO;
  std::FILE* f = file_;
  file_ = nullptr;
  cookie_ = nullptr;
  fd_ = -1;
  if ((std::fclose(f) != 0 || error_ != 0) && ok) {
    ok = false;
    if (error_ == 0) error_ = errno;
  }
  if (ok && (Strikes(FileFault::kRename) || ::rename(temp_.c_str(), target_.c_str()) != 0)) {
    ok = false;
    error_ = errno;
  }
  if (!ok) {
    Discard();
    return false;
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(ParentFolder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool IsSafeFileTempName(const std::string& name) { return TempOwner(name) != 0; }

int RemoveStaleTempFiles(const std::vector<std::string>& folders) {
  int removed = 0;
  std::vector<std::string> done;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string dir = MapPath(folder);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const pid_t owner = TempOwner(e->d_name);
      // Our own process's files may be in use by the other library.
      if (owner == 0 || owner == ::getpid() || ProcessRuns(owner)) continue;
      if (::unlink((dir + "/" + e->d_name).c_str()) == 0) ++removed;
    }
    ::closedir(d);
  }
  return removed;
}

void InjectFileFault(FileFault step, int nth, int error) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_fault = Fault{step, nth, error, 0, false};
}

bool FileFaultStruck() {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  return g_fault.struck;
}

}  // namespace vorlan::platform
