// Checked file reads and writes and file lengths, used by every data-file
// reader and writer.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/error_codes.h"
#include "platform/safe_file.h"

// Reads n bytes, or up to the end of the file or an error; returns the
// total read. Reports nothing: callers compare.
std::size_t ReadFileChecked(std::FILE* file, void* buffer, std::size_t n);
// Writes n bytes, or up to an error; returns the total written.
std::size_t WriteFileChecked(std::FILE* file, const void* buffer, std::size_t n);
// True when all n bytes were written. Reports nothing: a safe file's stream
// keeps a failed write for its commit, which CommitWrittenFile reports.
bool WriteAll(std::FILE* file, const void* buffer, std::size_t n);
// Puts a written file in place of the one it replaces (flush, sync to disk,
// close, rename). On failure, including any write that failed before, the
// old file stays as it was and the failure is reported with `path`: "Not
// enough disk space" for a full disk, `failure` otherwise. True when the new
// file is in place.
bool CommitWrittenFile(vorlan::platform::SafeFile& file, const char* path,
                       unsigned failure = err::kDataFileWrite);
// Length of the open file; the file position stays where it was. -1 when it
// cannot be told.
std::int64_t SeekFile(std::FILE* file);
// Length of the file at `path` (system path form); 0 when it cannot be opened.
std::int64_t GetFileSize(const char* path);
