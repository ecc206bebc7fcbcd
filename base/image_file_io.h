// Chunked file reads and writes and file lengths, used by every data-file
// reader and writer.
#pragma once
#include <cstdint>
#include <cstdio>

// Reads n bytes in pieces of at most 32768 until all were read or a piece
// comes back short; returns the total. Reports nothing: callers compare.
std::size_t ReadFileChecked(std::FILE* file, void* buffer, std::size_t n);
// Writes n bytes in the same pieces; returns the total written.
std::size_t WriteFileChecked(std::FILE* file, const void* buffer, std::size_t n);
// Length of the open file; the file position stays where it was. -1 when it
// cannot be told.
std::int64_t SeekFile(std::FILE* file);
// Length of the file at `path` (system path form); 0 when it cannot be opened.
std::int64_t GetFileSize(const char* path);
