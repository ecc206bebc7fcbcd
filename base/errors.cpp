#include "base/errors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/error_catalogue.h"
#include "base/messages.h"
#include "base/thread_posts.h"

namespace {

// Internal errors (0x8003) logged but not shown since the last message box
// of DisplayErrorText; 0 when the library is loaded.
std::atomic<unsigned> g_suppressed_internal_errors{0};

// After this many silent internal errors in a row the next one is shown.
constexpr unsigned kSilentInternalErrors = 10;

// Appends `text` to the terminated text in `out`, cut at the buffer's end.
template <std::size_t N>
void AppendCut(char (&out)[N], const char* text) {
  std::size_t n = std::strlen(out);
  while (n + 1 < N && *text != '\0') out[n++] = *text++;
  out[n] = '\0';
}

constexpr const char* kErrorCaption = "Vorlan";
constexpr std::uint32_t kErrorBoxStyle = 0x1030;  // system-modal, exclamation, OK

}  // namespace

void ReportError(unsigned code, ...) {
  std::va_list args;
  va_start(args, code);
  ReportErrorV(code, args);
  va_end(args);
}

void DisplayErrorText(unsigned code, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  DisplayErrorTextV(code, format, args);
  va_end(args);
}

namespace {
int g_quiet_errors = 0;
}  // namespace

QuietErrorScope::QuietErrorScope() { ++g_quiet_errors; }
QuietErrorScope::~QuietErrorScope() { --g_quiet_errors; }

void DisplayErrorTextV(unsigned code, const char* format, std::va_list args) {
  namespace et = vorlan::error_text;
  char text[et::kSize];
  et::FormatV(text, format, args);
  if (char* lf = std::strchr(text, '\n')) *lf = '\0';
  // A worker thread's report is shown and logged by the user-interface
  // thread.
  if (ThreadPostSink* sink = CurrentThreadPostSink()) {
    sink->PostError(code, text);
    return;
  }
  if (g_quiet_errors > 0) return;

  if (code != kInternalError || g_suppressed_internal_errors.load() > kSilentInternalErrors) {
    ShowMessageOrTrace(1, nullptr, text, kErrorCaption, kErrorBoxStyle);
    g_suppressed_internal_errors = 0;
  } else {
    ++g_suppressed_internal_errors;
  }

  char line[et::kSize] = "ERROR : ";
  AppendCut(line, text);
  dl_Log2Disk("%s", line);
  LogAppend("\n");
}

namespace vorlan::error_text {

void FormatV(char (&out)[kSize], const char* format, std::va_list args) {
  out[0] = '\0';
  if (format == nullptr || std::vsnprintf(out, kSize, format, args) < 0) out[0] = '\0';
}

void ComposeWidenedFormat(char (&out)[kSize], const char* prefix, const char* format,
                          std::va_list args) {
  // Filling the format first and padding afterwards by the blanks that
  // "%-70s" would have added to the format itself gives the same text
  // without ever using composed text as a format.
  char filled[kSize];
  FormatV(filled, format, args);
  const std::size_t format_length = format ? std::strlen(format) : 0;
  out[0] = '\0';
  AppendCut(out, prefix);
  AppendCut(out, filled);
  for (std::size_t i = format_length; i < 70; ++i) AppendCut(out, " ");
}

void DisplayCatalogueText(unsigned code, const char* pattern, ...) {
  std::va_list args;
  va_start(args, pattern);
  DisplayErrorTextV(code, pattern, args);
  va_end(args);
}

}  // namespace vorlan::error_text

namespace {

// Shows and logs the plain catalogue text of a file error with the file as
// its detail. False, with nothing shown, for a code without a plain text.
bool DisplayFileText(unsigned code, const char* file) {
  const char* text = vorlan::RuntimeErrorText(code);
  if (text == nullptr) text = vorlan::GeneralErrorText(code);
  // A formatted entry takes its own detail, not a file.
  if (text == nullptr || std::strchr(text, '%') != nullptr) return false;
  DisplayErrorText(code, "%s  %s", text, file ? file : "");
  return true;
}

}  // namespace

void ReportFileError(unsigned code, const char* file) {
  if (code == 0 || vorlan::host_errors::Silenced()) return;
  if (!DisplayFileText(code, file)) ReportError(kInternalError, "ReportFileError %x", code);
  errno = 0;
}

void dl_Error(unsigned code, ...) {
  namespace et = vorlan::error_text;
  namespace he = vorlan::host_errors;
  std::va_list args;
  va_start(args, code);
  if (code == vorlan::err::kHostApplicationError) {
    const char* format = va_arg(args, const char*);
    char text[et::kSize];
    et::ComposeWidenedFormat(text, he::ApplicationErrorPrefix(), format, args);
    DisplayErrorText(code, "%s", text);
  } else if (code == vorlan::err::kHostHelpFile) {
    DisplayErrorText(code,
                     "Error on loading help file. Please try again, and also ensure %s is "
                     "installed. ",
                     "Adobe Acrobat Reader DC 2021 (v21.7.xxxxx.xxxxxx) or later");
  } else if (const char* text = he::MessageText(code)) {
    DisplayErrorText(code, "%s", text);
  } else {
    he::ReportInvalidCode(code);
  }
  va_end(args);
}
