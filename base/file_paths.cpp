/*
 * Joins, checks and splits path strings held in buffers the caller owns. Building measures the
 * joined text before copying it, so an oversized path is reported rather than cut. The splitting
 * functions look for separators or the last dot; those returning a pointer point into the caller's
 * own string, which must outlive it.
 */
#include "base/file_paths.h"

#include <cstring>
#include <string>

#include "base/errors.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// `n` characters of `src`; the caller has checked that they fit.
void CopyPart(char* dst, const char* src, std::size_t n) {
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

bool PathFits(std::string_view path) { return path.size() <= kMaxPathLength; }

bool BuildPath(char* out, std::size_t size, std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) path += part;
  if (out == nullptr || size == 0) return false;
  // A length equal to size is refused too, since the terminating zero needs a byte: 9 characters
  // need a size of 10.
  if (!PathFits(path) || path.size() >= size) {
    out[0] = '\0';
    ReportPathTooLong(path);
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

void ReportPathTooLong(std::string_view path) {
  const std::string detail = std::string(path) + "  (" + std::to_string(path.size()) +
                             " characters; a path holds at most " + std::to_string(kMaxPathLength) +
                             ")";
  ReportFileError(err::kOpenFile, detail.c_str());
}

const char* GetFileNamePart(const char* path) {
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return nullptr;
  if (IsSeparator(dot[1])) return nullptr;
  // Gives null for "dir\.cfg" and "a..b". The dot > path test keeps dot[-1] inside the string, so
  // a bare ".cfg" counts as an extension.
  if (dot > path && (IsSeparator(dot[-1]) || dot[-1] == '.')) return nullptr;
  // A "." inside a folder name is no extension.
  for (const char* p = dot + 1; *p; ++p) {
    if (IsSeparator(*p)) return nullptr;
  }
  return dot;
}

char* GetFileNamePart(char* path) {
  return const_cast<char*>(GetFileNamePart(static_cast<const char*>(path)));
}

void MakePathName(char* folder, char* name, const char* path) {
  if (!path) path = "";
  const std::size_t len = std::strlen(path);
  std::size_t cut = 0;  // length of the folder part
  // For "C:\data\a.tif" the scan stops at i = 8, giving "C:\data\" and "a.tif".
  for (std::size_t i = len; i > 0; --i) {
    const char c = path[i - 1];
    if (IsSeparator(c) || c == ':') {
      cut = i;
      break;
    }
  }
  if (folder) folder[0] = '\0';
  if (name) name[0] = '\0';
  if (!PathFits(path)) return;
  if (folder) CopyPart(folder, path, cut);
  if (name) CopyPart(name, path + cut, len - cut);
}

const char* SkipPathPart(const char* path) {
  if (!path || !*path) return path;
  const char* after = path;
  // Starting at the second character ignores a leading separator: "\scan" comes back whole.
  for (const char* p = path + 1; *p; ++p) {
    if (IsSeparator(*p) || *p == ':') after = p + 1;
  }
  return after;
}
