// Small path helpers used throughout the library. Paths are in the system's
// Windows form; a slash counts as a separator too, because the platform layer
// lets POSIX paths pass through unchanged.
#pragma once
#include <cstddef>

// Room of the path buffers the library passes around (259 characters + 0).
inline constexpr std::size_t kMaxPathChars = 260;

// The extension of the path: a pointer to its last ".", or null when there is
// none, or when that "." directly follows or precedes a separator, or follows
// another ".".
const char* GetFileNamePart(const char* path);
char* GetFileNamePart(char* path);

// Splits the path after its last separator or colon: `folder` (when given)
// receives the path up to and including that character, `name` (when given)
// the rest. Without such a character the folder is empty and the name is the
// whole path. Both buffers hold kMaxPathChars bytes; longer parts are cut.
void MakePathName(char* folder, char* name, const char* path);

// The part after the last separator or colon; the whole path when no such
// character stands after its first character.
const char* SkipPathPart(const char* path);
