/*
 * Translates Windows-style paths to Linux ones and runs the file calls on the result. MapPath is
 * the hub: it completes a relative path from the emulated current directory, picks a root folder
 * by drive, and joins the components one by one, scanning a folder when the exact spelling is not
 * there. The current directory is one string shared by all threads, copied in and out under its
 * mutex.
 */
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace vorlan::platform {

namespace {

std::mutex g_cwd_mutex;
std::string g_cwd = "C:\\Vorlan";

bool IsDriveSpec(const std::string& p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

std::vector<std::string> SplitComponents(const std::string& p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '\\' || c == '/') {
      // Empty components are dropped, so doubled and trailing separators make no difference.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Appends one component to a Linux directory path, using an existing entry
// that differs only in case when there is one.
std::string AppendMatching(const std::string& dir, const std::string& comp) {
  if (comp == ".") return dir;
  if (comp == "..") {
    // Going up works on the text alone: "/a/b" becomes "/a", and "/a" becomes "/".
    const auto slash = dir.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
  }
  std::string exact = dir == "/" ? "/" + comp : dir + "/" + comp;
  struct stat st;
  // The exact spelling wins over one that differs in case and saves the folder scan. lstat does
  // not follow links, so a link whose target is gone still counts as an entry.
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, comp.c_str()) == 0) {
        // The name is copied before closedir, because the entry belongs to the directory stream.
        std::string found = dir == "/" ? "/" + std::string(e->d_name) : dir + "/" + e->d_name;
        ::closedir(d);
        return found;
      }
    }
    ::closedir(d);
  }
  // Without a match the caller's spelling is kept, which lets a path name a file that is yet to be
  // created.
  return exact;
}

std::string JoinMatching(std::string root, const std::vector<std::string>& parts, size_t from) {
  for (size_t i = from; i < parts.size(); ++i) root = AppendMatching(root, parts[i]);
  return root;
}

}  // namespace

std::string ProductHome() {
  std::string home;
  // An empty variable counts as unset.
  if (const char* h = std::getenv("VORLAN_HOME"); h && *h) {
    home = h;
  } else {
    const char* user = std::getenv("HOME");
    home = std::string(user && *user ? user : "/tmp") + "/.vorlan";
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string MapPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;  // POSIX path
  std::string full = path;
  if (!IsDriveSpec(full)) {
    // Relative (or drive-relative "\x") paths hang off the emulated directory.
    std::string cwd = CurrentDirectory();
    if (!full.empty() && (full[0] == '\\')) {
      // Takes the drive from the current directory: under "C:\Vorlan", "\data" becomes "C:\data".
      full = cwd.substr(0, 2) + full;
    } else {
      // A current directory without a drive is used as the root directly, with no drive folder
      // involved.
      if (!IsDriveSpec(cwd)) {
        return JoinMatching(cwd, SplitComponents(full), 0);
      }
      full = cwd + "\\" + full;
    }
  }
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(full[0])));
  std::vector<std::string> parts = SplitComponents(full.substr(2));
  // "c:\vorlan\Data\a.txt" splits into three parts; the first is dropped and the other two are
  // joined under ProductHome. "D:\x" instead ends up in drives/d/x below it.
  if (drive == 'c' && !parts.empty() && ::strcasecmp(parts[0].c_str(), "Vorlan") == 0) {
    return JoinMatching(ProductHome(), parts, 1);
  }
  std::string root = ProductHome() + "/drives/" + std::string(1, drive);
  return JoinMatching(root, parts, 0);
}

std::string CurrentDirectory() {
  std::lock_guard<std::mutex> lock(g_cwd_mutex);
  return g_cwd;
}

void SetCurrentDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_cwd_mutex);
  g_cwd = dir;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(MapPath(path).c_str(), mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(MapPath(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(MapPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(MapPath(path).c_str()) == 0; }

bool MakeDirectory(const std::string& path) { return ::mkdir(MapPath(path).c_str(), 0777) == 0; }

bool MakeDirectories(const std::string& path) {
  const std::string linux_path = MapPath(path);
  std::string cur;
  // Runs one step past the end so that the last component is created too. For "/a/b", cur is empty
  // at index 0, "/a" at index 2 and "/a/b" at index 4.
  for (size_t i = 0; i <= linux_path.size(); ++i) {
    if (i == linux_path.size() || linux_path[i] == '/') {
      if (!cur.empty()) {
        struct stat st;
        if (::stat(cur.c_str(), &st) != 0 && ::mkdir(cur.c_str(), 0777) != 0) return false;
      }
    }
    if (i < linux_path.size()) cur += linux_path[i];
  }
  // The loop accepts whatever already exists, even a plain file, so the result still has to be
  // checked as a folder.
  return IsDirectory(linux_path);
}

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(MapPath(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// On a mismatch the latest star takes one more character and matching resumes behind it; earlier
// stars need no second try. For "*.txt" and "a.b.txt", the first dot matches but "t" fails against
// "b", so the star grows until it covers "a.b" and the rest fits.
bool WildcardMatch(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                      std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // "*.*" matches names without a dot, as on Windows.
  if (pattern[0] == '.' && pattern[1] == '*' && pattern[2] == '\0') return true;
  return *pattern == '\0';
}

std::string ParentFolder(const std::string& linux_path) {
  const auto slash = linux_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : linux_path.substr(0, slash);
}

bool WriteFully(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, n);
    // An interrupted write took no bytes, so the same range is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

std::vector<DirEntry> FindFiles(const std::string& pattern) {
  std::vector<DirEntry> out;
  const std::string dir = ParentFolder(MapPath(pattern));
  // The last component was matched case-insensitively against the folder when
  // it had no wildcard; take the pattern text itself for the wildcard match.
  const auto pslash = pattern.find_last_of("\\/");
  const std::string spec = pslash == std::string::npos ? pattern : pattern.substr(pslash + 1);
  // A pattern that ends in a separator has no name part and lists nothing.
  if (spec.empty()) return out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (!WildcardMatch(spec.c_str(), e->d_name)) continue;
    const std::string full = dir + "/" + e->d_name;
    struct stat st;
    // stat follows links: a link to a folder is listed as a folder, and one with a missing target
    // is skipped.
    if (::stat(full.c_str(), &st) != 0) continue;
    std::uint32_t attr = 0;
    if (S_ISDIR(st.st_mode))
      attr |= kAttrDirectory;
    else
      attr |= kAttrArchive;
    // With effective user 0 the read-only bit is never set.
    if (::access(full.c_str(), W_OK) != 0 && ::geteuid() != 0) attr |= kAttrReadOnly;
    // "." and ".." start with a dot but are not marked hidden.
    if (e->d_name[0] == '.' && std::string(e->d_name) != "." && std::string(e->d_name) != "..")
      attr |= kAttrHidden;
    out.push_back(DirEntry{e->d_name, attr, static_cast<std::int64_t>(st.st_size)});
  }
  ::closedir(d);
  // Names that differ only in case compare equal, so their order among themselves is unspecified.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return out;
}

}  // namespace vorlan::platform
