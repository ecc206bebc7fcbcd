/*
 * Turns printf-style calls into bounded text and passes it to the host's message window, the log
 * or both. Each print function formats into its own local buffer through FormatText, so calls
 * share no text here. LogPrintf and LogWrite hand the text to the log first and show it through
 * MessageWindowLine afterwards.
 */
#include "scan/interface/scan_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/file_paths.h"
#include "base/messages.h"
#include "base/user_settings.h"
#include "scan/hardware/ap_wrappers.h"

namespace {

constexpr int kTextSize = 512;  // 511 characters and the terminator

void FormatText(char (&out)[kTextSize], const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

void FormatText(char (&out)[kTextSize], const char* format, std::va_list args) {
  out[0] = '\0';
  // A negative result means the text could not be encoded, and the output becomes empty. An
  // overlong text returns a positive count instead and is kept, cut to 511 characters.
  if (format == nullptr || std::vsnprintf(out, kTextSize, format, args) < 0) out[0] = '\0';
}

}  // namespace

void dl_InitLogFileName() {
  char name[kMaxPathChars];
  BuildPath(name, {kProductFolder, "VorlanScan", "700", ".log"});
  vorlan::InitLogFile(name);
}

namespace vorlan {

void MessageWindowText(const char* text) { ap_MessageText(text ? text : ""); }

void MessageWindowLine(const char* text) {
  char line[kTextSize + 1];
  std::snprintf(line, sizeof line, "%s", text ? text : "");
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') {
    // "abc\n" becomes "\nabc": three characters move up one place and the terminator at index 4
    // stays where it is.
    std::memmove(line + 1, line, length - 1);
    line[0] = '\n';
  }
  ap_MessageText(line);
}

}  // namespace vorlan

void MessagePrintf(const char* format, ...) {
  char text[kTextSize];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  ap_MessageText(text);
}

void LogPrintf(const char* format, ...) {
  char text[kTextSize];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  LogAppend(text);
  vorlan::MessageWindowLine(text);
}

void LogWrite(int handle, const char* format, ...) {
  char text[kTextSize];
  std::va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  if (handle == -1) {
    vorlan::MessageWindowText("Log file not open!\n");
  } else if (!vorlan::WriteLogText(handle, text)) {
    vorlan::MessageWindowText("Unable to write to Log file!\n");
  }
  // Changed only after WriteLogText, so the log gets the text with its CR.
  if (char* cr = std::strchr(text, '\r')) *cr = '.';
  vorlan::MessageWindowLine(text);
}
