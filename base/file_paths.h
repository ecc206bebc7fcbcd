// Small path helpers used throughout the library. Paths are in the system's
// Windows form; a slash counts as a separator too, because the platform layer
// lets POSIX paths pass through unchanged.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string_view>

// Room of the path buffers the library passes around (259 characters + 0).
inline constexpr std::size_t kMaxPathChars = 260;
// The longest path the library keeps or opens.
inline constexpr std::size_t kMaxPathLength = kMaxPathChars - 1;

// True when the path fits the library's path buffers (at most 259
// characters).
bool PathFits(std::string_view path);

// Every path the library builds or keeps goes through here: the parts are
// joined into `out` (`size` bytes) when the whole path fits both `out` and
// the 259-character limit. A path is never cut: one that does not fit leaves
// `out` empty, is reported (0x8008 naming the path) and gives false.
bool BuildPath(char* out, std::size_t size, std::initializer_list<std::string_view> parts);
template <std::size_t N>
bool BuildPath(char (&out)[N], std::initializer_list<std::string_view> parts) {
  return BuildPath(out, N, parts);
}

// Reports a path that is too long to be kept or opened: 0x8008 "Unable to
// open file" with the path and its length as the detail.
void ReportPathTooLong(std::string_view path);

// The extension of the path: a pointer to its last ".", or null when there is
// none, or when that "." directly follows or precedes a separator, or follows
// another ".".
const char* GetFileNamePart(const char* path);
char* GetFileNamePart(char* path);

// Splits the path after its last separator or colon: `folder` (when given)
// receives the path up to and including that character, `name` (when given)
// the rest. Without such a character the folder is empty and the name is the
// whole path. Both buffers hold kMaxPathChars bytes. A path longer than 259
// characters is not split (a part of it would name another file): both
// buffers are left empty.
void MakePathName(char* folder, char* name, const char* path);

// The part after the last separator or colon; the whole path when no such
// character stands after its first character.
const char* SkipPathPart(const char* path);
