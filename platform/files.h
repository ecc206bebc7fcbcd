// Files and paths. The libraries speak Windows paths; this layer maps them to
// the Linux file system: the product folder C:\Vorlan\ lives in $VORLAN_HOME
// (default ~/.vorlan), other drive letters in $VORLAN_HOME/drives/<letter>/,
// POSIX paths pass through. Existing components match case-insensitively, as
// on Windows. Nothing here changes the process's working directory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlan::platform {

// $VORLAN_HOME (or ~/.vorlan), without a trailing slash.
std::string ProductHome();

// Maps a Windows or POSIX path to the Linux path to open. Relative paths are
// taken relative to the emulated current directory.
std::string MapPath(const std::string& path);

// The emulated current directory, in the system's own (Windows) form;
// "C:\Vorlan" until set.
std::string CurrentDirectory();
void SetCurrentDirectory(const std::string& dir);

std::FILE* OpenFile(const std::string& path, const char* mode);
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
bool MakeDirectory(const std::string& path);    // one level
bool MakeDirectories(const std::string& path);  // all levels
// Size in bytes, or -1 when the file is missing.
std::int64_t FileSize(const std::string& path);

// File attribute bits, as the system stores them.
enum : std::uint32_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

struct DirEntry {
  std::string name;
  std::uint32_t attributes;
  std::int64_t size;
};

// The entries of the folder part of `pattern` whose names match its last
// component (wildcards * and ?, case-insensitive), in name order, with "."
// and ".." for folders as Windows lists them. Empty when the folder is missing.
std::vector<DirEntry> FindFiles(const std::string& pattern);

// The folder part of a Linux path: "." without a slash, "/" for a path
// directly under the root.
std::string ParentFolder(const std::string& linux_path);

// Writes all n bytes to the descriptor, retrying after interruptions and
// short writes. False on failure, with errno set (ENOSPC when the system
// took nothing).
bool WriteFully(int fd, const void* data, std::size_t n);

// Case-insensitive wildcard match of a name against a pattern (* and ?).
bool WildcardMatch(const char* pattern, const char* name);

}  // namespace vorlan::platform
