/*
 * Passes each read, write and delete of a setting to the private-profile layer and then reports
 * how it went. Each call ends in Report, which asks that layer for the outcome of its latest call,
 * so nothing may use the layer in between. Write failures are remembered per file under a mutex,
 * so a run of failing stores gives one message until a write succeeds.
 */
#include "base/settings_file.h"

#include <cstring>
#include <mutex>
#include <set>

#include "base/errors.h"
#include "base/messages.h"
#include "platform/profile.h"

namespace profile = vorlan::platform::profile;

namespace {

// Files whose last write failed and was reported.
std::mutex g_mutex;
// A file enters at its first failed write and leaves when a change to it is written, which makes
// its next failure reportable again.
std::set<std::string> g_write_failed;

// Reports what the last profile call met in `file`; `wrote` tells whether a
// change was written.
void Report(const std::string& file, bool wrote) {
  switch (profile::LastOutcome()) {
    case profile::Outcome::kOk:
      // A good read proves nothing about writing, so only a written change clears the mark.
      if (wrote) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_write_failed.erase(file);
      }
      return;
    case profile::Outcome::kHeld: return;  // reported when it was found
    case profile::Outcome::kUnreadable:
      TracePrintf(
          "Settings file %s cannot be read (%s): it is left as it is and not written in "
          "this session\n",
          file.c_str(), std::strerror(profile::LastError()));
      ReportError(err::kConfigurationRead);
      return;
    case profile::Outcome::kWriteFailed: {
      const int error = profile::LastError();
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The insert tells a first failure from a repeat: when ten keys fail in a row, the first
        // is logged and reported and nine return here.
        if (!g_write_failed.insert(file).second) return;
      }
      TracePrintf("Settings file %s not written (%s): it is as it was\n", file.c_str(),
                  std::strerror(error));
      ReportError(err::kDataFileWrite);
      return;
    }
  }
}

}  // namespace

std::optional<std::string> ReadSettingsText(const std::string& file, const char* section,
                                            const char* key) {
  // Leaves before Report, which would otherwise judge the outcome of some earlier profile call.
  if (section == nullptr || key == nullptr) return std::nullopt;
  std::optional<std::string> value = profile::ReadString(file, section, key);
  Report(file, false);
  return value;
}

bool ReadSettingsBlock(const std::string& file, const char* section, const char* key, void* data,
                       std::size_t size) {
  if (section == nullptr || key == nullptr || data == nullptr) return false;
  const bool read = profile::ReadStruct(file, section, key, data, size);
  Report(file, false);
  return read;
}

bool WriteSettingsText(const std::string& file, const char* section, const char* key,
                       const char* value) {
  if (section == nullptr || key == nullptr) return false;
  const bool wrote = value == nullptr ? profile::DeleteKey(file, section, key)
                                      : profile::WriteString(file, section, key, value);
  Report(file, wrote);
  return wrote;
}

bool WriteSettingsBlock(const std::string& file, const char* section, const char* key,
                        const void* data, std::size_t size) {
  if (section == nullptr || key == nullptr || data == nullptr) return false;
  const bool wrote = profile::WriteStruct(file, section, key, data, size);
  Report(file, wrote);
  return wrote;
}

bool DeleteSettingsSection(const std::string& file, const char* section) {
  if (section == nullptr) return false;
  const bool wrote = profile::DeleteSection(file, section);
  Report(file, wrote);
  return wrote;
}

bool IsSettingsFileHeld(const std::string& file) { return profile::IsHeld(file); }
