/*
 * Routes setting blocks and texts to the user, device and user-info files through the base
 * library's readers and writers. User calls choose a section by flag, while device calls build the
 * current file's path anew each time. The option-flag writer installed at load sends its records
 * through the same user-section save path.
 */
#include "scan/hardware/settings_store.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/settings_file.h"
#include "base/user_settings.h"
#include "scan/hardware/option_flags.h"

using namespace vorlan::scan::settings;

namespace {

std::string DeviceFile() {
  char name[kPathChars];
  GetDeviceSettingFileName(0, name);
  return name;
}

// Cuts the value to size - 1 characters so the terminator fits: "abcde" into 4 bytes stores "abc"
// and returns 3. A null buffer or zero size returns 0 with nothing written.
int CopyOut(char* buffer, u32 size, const std::string& value) {
  if (buffer == nullptr || size == 0) return 0;
  const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool WriteUserBlock(const char* key, const void* data, std::size_t size) {
  SaveSettingStruct(0, key, data, static_cast<u32>(size));
  return true;
}

// dl_SaveOptionFlagParam stores the host's option record in the user
// section; installed at load and again whenever the login is set.
const bool g_option_writer_installed = (SetOptionFlagWriter(&WriteUserBlock), true);

}  // namespace

void GetUserSettingFileName(int n, char* out) { GetUserIniFileName(n, out); }

void GetDeviceSettingFileName(int n, char* out) {
  if (out == nullptr) return;
  // Emptied before the version lookup, so an unknown version leaves an empty string rather than
  // the caller's old content.
  out[0] = '\0';
  const char* revision = n == 0 ? kRevision : OldVersionName(n);
  if (revision[0] == '\0') return;
  BuildPath(out, kPathChars, {kSettingsFolder, "VorlanDeviceSetting", revision, ".ini"});
}

bool IsAdministratorLogin() { return std::strcmp(GetUserName(), kAdministrator) == 0; }

void SetUserID() {
  SetConfigurationSection();
  SetOptionFlagWriter(&WriteUserBlock);
}

void DeleteUserID(const char* login) { DeleteUserFiles(login); }

// Only a windowFlag of exactly 1 selects the window section; any other value, not just 0, goes to
// the user section. The other user-file calls below follow the same test.
bool SaveSettingStruct(int windowFlag, const char* key, const void* buffer, u32 size) {
  return WriteSettingStruct(windowFlag == 1, key, buffer, size);
}

u32 LoadSettingStruct(int windowFlag, const char* key, void* buffer, u32 size) {
  return ReadSettingStruct(windowFlag == 1, key, buffer, size) ? 1u : 0u;
}

bool SaveSettingString(int windowFlag, const char* key, const char* text) {
  return WriteSettingString(windowFlag == 1, key, text);
}

i32 LoadSettingString(int windowFlag, const char* key, char* buffer, u32 size,
                      const char* fallback) {
  return ReadSettingString(windowFlag == 1, key, buffer, size, fallback);
}

void SaveDeviceConfigStruct(const char* section, const char* key, const void* buffer, u32 size) {
  WriteSettingsBlock(DeviceFile(), section, key, buffer, size);
}

u32 LoadDeviceConfigStruct(const char* section, const char* key, void* buffer, u32 size) {
  return ReadSettingsBlock(DeviceFile(), section, key, buffer, size) ? 1u : 0u;
}

void SaveDeviceConfigString(const char* section, const char* key, const char* text) {
  WriteSettingsText(DeviceFile(), section, key, text);
}

// Returns -1 when there is no stored value, even though the fallback has been copied, so a caller
// can tell a default from a stored empty text, which returns 0. A null fallback counts as empty.
i32 LoadDeviceConfigString(const char* section, const char* key, char* buffer, u32 size,
                           const char* fallback) {
  const std::optional<std::string> value = ReadSettingsText(DeviceFile(), section, key);
  if (!value) {
    CopyOut(buffer, size, fallback ? fallback : "");
    return -1;
  }
  return CopyOut(buffer, size, *value);
}

void SaveSystemString(int kind, const char* key, const char* text) {
  SaveUserInfoString(kind, key, text);
}

u32 LoadSystemString(int kind, const char* key, char* buffer, u32 size, const char* fallback) {
  return LoadUserInfoString(kind, key, buffer, size, fallback);
}

// Null passes because it carries no characters to check; SaveSettingString takes it as a request
// to delete the key.
bool IsSafeSettingText(const char* text) {
  if (text == nullptr) return true;
  return std::strpbrk(text, "\r\n=[]") == nullptr;
}
