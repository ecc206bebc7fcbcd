#include "scan/engine/measurement_log.h"

#include <cstdio>
#include <cstring>

#include "base/types.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

namespace pf = vorlan::platform;

std::string g_log_path;

void ShowLogError(const std::string& text) {
  pf::GetUi().MessageBox(text, "Vorlan", pf::kMbOk | pf::kMbIconHand);
}

}  // namespace

const std::string& MeasurementLogPath() { return g_log_path; }

void InitMeasurementLog() {
  char path[260];
  std::snprintf(path, sizeof path, "%s%s", "C:\\Vorlan\\", "vorlan_datalist.dat");
  g_log_path = path;
  pf::RemoveFile(g_log_path);
  std::FILE* file = pf::OpenFile(g_log_path, "w+b");
  if (!file || std::fclose(file) != 0) ShowLogError("Cannot initialize measuremet log file.");
}

void AppendMeasurementLog(const char* text) {
  // Opened for update without truncation; created when missing.
  std::FILE* file = pf::OpenFile(g_log_path, "r+b");
  if (!file) file = pf::OpenFile(g_log_path, "w+b");
  if (!file) {
    ShowLogError("Cannot open measurement log file " + g_log_path + ".");
    return;
  }
  const std::size_t n = text ? std::strlen(text) : 0;
  if (n > 0) {
    const u32 length = static_cast<u32>(n);
    const u8 bytes[4] = {static_cast<u8>(length), static_cast<u8>(length >> 8),
                         static_cast<u8>(length >> 16), static_cast<u8>(length >> 24)};
    std::fseek(file, 0, SEEK_END);
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fwrite(text, 1, n, file);
  }
  std::fclose(file);
}
