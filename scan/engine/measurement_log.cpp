#include "scan/engine/measurement_log.h"

#include <cstdio>
#include <cstring>

#include "base/types.h"
#include "base/user_settings.h"
#include "platform/files.h"
#include "platform/safe_file.h"
#include "platform/ui.h"

namespace {

namespace pf = vorlan::platform;

std::string g_log_path;

void ShowLogError(const std::string& text) {
  pf::GetUi().MessageBox(text, "Vorlan", pf::kMbOk | pf::kMbIconHand);
}

}  // namespace

const std::string& MeasurementLogPath() { return g_log_path; }

bool InitMeasurementLog() {
  char path[260];
  std::snprintf(path, sizeof path, "%s%s", kProductFolder, "vorlan_datalist.dat");
  g_log_path = path;
  // Replaced by an empty log, whole or not at all: the previous run's records
  // must not pass for this run's.
  pf::SafeFile file(g_log_path);
  if (file && file.Commit() && pf::FileSize(g_log_path) == 0) return true;
  ShowLogError("Cannot initialize measuremet log file.\n" + pf::MapPath(g_log_path));
  return false;
}

void AppendMeasurementLog(const char* text) {
  const std::size_t n = text ? std::strlen(text) : 0;
  if (n == 0) return;
  // The log is written anew with the record added and then replaces the old
  // one, so a host reading it never meets a cut record.
  std::string log;
  if (std::FILE* old = pf::OpenFile(g_log_path, "rb")) {
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, old)) > 0) log.append(buffer, got);
    const bool read = !std::ferror(old);
    std::fclose(old);
    if (!read) {
      ShowLogError("Cannot open measurement log file " + g_log_path + ".");
      return;
    }
  }
  const u32 length = static_cast<u32>(n);
  const char bytes[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                         static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
  log.append(bytes, sizeof bytes).append(text, n);
  pf::SafeFile file(g_log_path);
  if (!file) {
    ShowLogError("Cannot open measurement log file " + g_log_path + ".");
    return;
  }
  if (std::fwrite(log.data(), 1, log.size(), file.get()) != log.size() || !file.Commit())
    ShowLogError("Cannot write measurement log file " + g_log_path + ".");
}
