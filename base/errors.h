// Error reporting: every module reports a failure by its catalogue code
// through the library's own ReportError (one routine per library, the same
// interface in both).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "base/error_codes.h"
#include "vorlan/base_exports.h"

// Looks the code up in the library's catalogue, shows the text in a message
// box with the product caption (an internal error 0x8003 only every twelfth
// time in a row), logs it with "ERROR : " and clears errno. The formatted
// entries (0x8003, 0x8030, 0x8904 and in scanlib the driver statuses
// 0x7000 + status) take a printf format and its arguments; every other code
// takes nothing more. Code 0 reports nothing. C run-time numbers are the
// legacy ones: pass vorlan::ErrnoCode(errno), never a raw Linux errno.
void ReportError(unsigned code, ...);

// A failure to open, read, write or close a file: the catalogue text of the
// code (a plain entry or a C run-time number) keeps its words and the file
// follows as its detail, "<text>  <file>"; shown, logged and errno cleared as
// ReportError does; nothing while the library is silenced
// (vorlan::host_errors::Silenced).
void ReportFileError(unsigned code, const char* file);

// The library's own catalogue routine behind ReportError: proclib's lives in
// proc/interface/proc_errors.cpp, scanlib's in scan/hardware/scan_errors.cpp.
void ReportErrorV(unsigned code, std::va_list args);

// While one lives, reported errors are neither shown nor logged: the file
// finder tries files that need not be data files at all.
class QuietErrorScope {
 public:
  QuietErrorScope();
  ~QuietErrorScope();
  QuietErrorScope(const QuietErrorScope&) = delete;
  QuietErrorScope& operator=(const QuietErrorScope&) = delete;
};

// Shows and logs an already chosen message: formats it (at most 511
// characters, cut at the first line feed), shows it through
// ShowMessageOrTrace at level 1 with the caption "Vorlan" and the style
// 0x1030 unless it is one of the first eleven internal errors in a row, and
// logs "ERROR : " and the text. Only ReportError and dl_Error call it.
void DisplayErrorText(unsigned code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DisplayErrorTextV(unsigned code, const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

// The host's error messages (dl_Error, declared with the other common
// exports) take the same display and log path. dl_Error itself is shared:
// 0x9001 widens the caller's format behind the library's prefix, 0x9005 is
// the help-file message; the library's error routine gives the rest.
namespace vorlan::host_errors {
// The prefix of the formatted message 0x9001.
const char* ApplicationErrorPrefix();
// The text of a plain message code; null when the library has none.
const char* MessageText(unsigned code);
// Reports a code without an entry the way the library's catalogue does.
void ReportInvalidCode(unsigned code);
// True while the library reports nothing (scanlib's all-internal mode).
bool Silenced();
}  // namespace vorlan::host_errors

// Internal error ("Program error - ..."), used everywhere without the
// namespace: ReportError(kInternalError, fmt, ...).
using vorlan::err::kInternalError;

namespace vorlan {

// The catalogue code of a Linux errno value: the legacy C run-time number
// (EDEADLK 35 becomes 36, ENAMETOOLONG 36 becomes 38, ...); numbers with the
// same meaning in both keep their value.
unsigned ErrnoCode(int linux_errno);

// Pieces shared by the two libraries' catalogue routines.
namespace error_text {

inline constexpr int kSize = 512;  // 511 characters and the terminator

// Formats into a 512-byte buffer (cut at 511 characters, always terminated).
void FormatV(char (&out)[kSize], const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

// A formatted entry: `prefix` followed by the caller's format padded with
// blanks to at least 70 characters, filled with the caller's arguments, as
// the pattern prefix + "%-70s" first widens the format and then fills it.
// The result is finished text; a per-cent sign in it is no format any more.
void ComposeWidenedFormat(char (&out)[kSize], const char* prefix, const char* format,
                          std::va_list args) __attribute__((format(printf, 3, 0)));

// Shows and logs a catalogue pattern filled with the given arguments (the
// pattern is the program's own text, never runtime text).
void DisplayCatalogueText(unsigned code, const char* pattern, ...);

}  // namespace error_text
}  // namespace vorlan
