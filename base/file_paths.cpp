#include "base/file_paths.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CopyBounded(char* dst, const char* src, std::size_t n) {
  if (n >= kMaxPathChars) n = kMaxPathChars - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

const char* GetFileNamePart(const char* path) {
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return nullptr;
  if (IsSeparator(dot[1])) return nullptr;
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
  for (std::size_t i = len; i > 0; --i) {
    const char c = path[i - 1];
    if (IsSeparator(c) || c == ':') {
      cut = i;
      break;
    }
  }
  if (folder) CopyBounded(folder, path, cut);
  if (name) CopyBounded(name, path + cut, len - cut);
}

const char* SkipPathPart(const char* path) {
  if (!path || !*path) return path;
  const char* after = path;
  for (const char* p = path + 1; *p; ++p) {
    if (IsSeparator(*p) || *p == ':') after = p + 1;
  }
  return after;
}
