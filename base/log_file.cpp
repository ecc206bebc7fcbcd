#include "base/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/flavour.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kNameSize = 260;  // 259 characters and the terminator
constexpr std::size_t kTextSize = 512;  // 511 characters and the terminator
// Room for a 511-character text with every line feed doubled.
constexpr std::size_t kExpandedSize = 1048;

// The scanning library's sub-revision, shown in front of the time under the
// debug and verbose options (both libraries show the same number).
constexpr int kLogSubRevision = 42;

std::mutex g_name_mutex;
char g_log_file_name[kNameSize] = "";
// The name asked for while another program held the product folder.
std::string g_withheld_name;

std::string CurrentLogFileName() {
  std::lock_guard<std::mutex> lock(g_name_mutex);
  return g_log_file_name;
}

// Keeps the caller's errno across a log write: a trace or an error line
// written between a failing call and its report must not change the number
// that is reported.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int saved_;
};

// Writes all of `size` bytes; false on a failed or short write.
// Copies at most 511 characters of `text` with a CR put before every LF.
std::size_t ExpandLineEnds(const char* text, char (&out)[kExpandedSize]) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kTextSize - 1 && text[i] != '\0'; ++i) {
    if (text[i] == '\n') out[n++] = '\r';
    out[n++] = text[i];
  }
  out[n] = '\0';
  return n;
}

}  // namespace

namespace vorlan {

void InitLogFile(const char* name) {
  const KeepErrno keep_errno;
  // The log of another program on this product folder is neither deleted
  // nor written: the name is withheld until this library holds the folder.
  g_withheld_name.clear();
  if (name && name[0] && !HoldProductFolder()) {
    g_withheld_name = name;
    name = "";
  }
  {
    std::lock_guard<std::mutex> lock(g_name_mutex);
    std::snprintf(g_log_file_name, sizeof g_log_file_name, "%s", name ? name : "");
  }
  // The product folder exists on an installed system; on a fresh machine it
  // is made here so that the log of the first run is not lost.
  const std::string full = CurrentLogFileName();
  const auto slash = full.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) platform::MakeDirectories(full.substr(0, slash));
  LogDelete();
}

void NameWithheldLogFile() {
  if (!g_withheld_name.empty()) InitLogFile(std::string(g_withheld_name).c_str());
}

const char* LogFileName() { return g_log_file_name; }

bool WriteLogText(int handle, const char* text) {
  char expanded[kExpandedSize];
  const std::size_t size = ExpandLineEnds(text ? text : "", expanded);
  return vorlan::platform::WriteFully(handle, expanded, size);
}

}  // namespace vorlan

int LogOpen() {
  const std::string name = CurrentLogFileName();
  if (name.empty()) return -1;
  const std::string path = vorlan::platform::MapPath(name);
  // Appending writes land at the end even when another writer (an error
  // logged without the trace lock) appended in between.
  int handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (handle < 0) handle = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  return handle < 0 ? -1 : handle;
}

void LogClose(int handle) {
  if (handle != -1) ::close(handle);
}

void LogDelete() {
  const std::string name = CurrentLogFileName();
  if (!name.empty()) vorlan::platform::RemoveFile(name);
}

void LogAppend(const char* text) {
  const KeepErrno keep_errno;
  const int handle = LogOpen();
  if (handle == -1) {
    if constexpr (vorlan::flavour::kLogFailuresInMessageWindow)
      vorlan::MessageWindowText("Log file not open!\n");
    return;
  }
  const bool written = vorlan::WriteLogText(handle, text);
  if constexpr (vorlan::flavour::kLogFailuresInMessageWindow) {
    if (!written) vorlan::MessageWindowText("Unable to write to Log file!\n");
  }
  LogClose(handle);
}

void dl_Log2Disk(const char* format, ...) {
  const vorlan::platform::LocalTime now = vorlan::platform::GetClock().Now();
  char prefix[kTextSize];
  if (DebugFlag.load() || VerboseFlag.load()) {
    std::snprintf(prefix, sizeof prefix,
                  vorlan::flavour::kVerboseLogPrefixClosesTime ? "Ver%d. %02d:%02d:%02d.%03d)>  "
                                                               : "Ver%d. %02d:%02d:%02d.%03d>  ",
                  kLogSubRevision, now.hour, now.minute, now.second, now.millisecond);
  } else {
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d>  ", now.hour, now.minute, now.second,
                  now.millisecond);
  }
  LogAppend(prefix);

  char text[kTextSize] = "";
  std::va_list args;
  va_start(args, format);
  if (format == nullptr || std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
  va_end(args);
  LogAppend(text);
}
