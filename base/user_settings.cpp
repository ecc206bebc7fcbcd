/*
 * Keeps the current user name, the configuration section built from it and the path of the shared
 * user-info file in static buffers, and turns settings calls into a file path and a section for
 * the settings-file functions. The path of the user file is rebuilt from the name on each call,
 * but the section changes only when SetConfigurationSection runs. That call therefore has to
 * follow a successful SetUserName; until it does, the new user's file is addressed with the former
 * section. The upgrade copies a whole older file and then adjusts single keys in the copy.
 */
#include "base/user_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "base/settings_file.h"
#include "base/strings.h"
#include "platform/files.h"
#include "platform/safe_file.h"

namespace fs = vorlan::platform;

namespace {

char g_user_name[kUserNameChars] = "Admin";
char g_config_section[kSectionChars] = "";
char g_user_info_file[260] = "";

// Each library's own file names: base name, the older versions' texts
// (newest first, index 1 to kOldVersionCount) and the suffix of the
// configuration section.
constexpr const char* const* kOldVersionNames = vorlan::flavour::kOldUserFileVersions;
constexpr const char* kUserFileBase = vorlan::flavour::kUserFileBase;
constexpr const char* kSectionSuffix = vorlan::flavour::kConfigSectionSuffix;

std::string UserFile() {
  char name[kMaxPathChars];
  GetUserIniFileName(0, name);
  return name;
}

const char* SectionOf(bool windowPlace) {
  return windowPlace ? kWindowPlaceSection : g_config_section;
}

// Copies a value into the caller's buffer of `size` bytes (cut, always
// terminated); returns the number of characters copied.
int CopyOut(char* buffer, std::size_t size, const std::string& value) {
  // Without this test a size of 0 would make size - 1 wrap to a huge count.
  if (buffer == nullptr || size == 0) return 0;
  // A 6-character value and a size of 4 copy 3 characters and put the terminator at index 3.
  const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Selector 0 takes the bare user name as the section, without the "Configuration-" prefix used in
// the user's own file.
const char* UserInfoSection(int selector) {
  switch (selector) {
    case 0: return g_user_name;
    case 1: return kGeneralSection;
    default: return nullptr;
  }
}

// The user file of `library` ("VorlanProc" or "VorlanScan") at `revision`
// for `user`.
std::string LibraryUserFile(const char* library, const char* revision, const char* user) {
  char name[kMaxPathChars];
  BuildPath(name, {kSettingsFolder, library, revision, "-", user, ".ini"});
  return name;
}

}  // namespace

// Copies a whole file through a temporary file and a rename, so that a
// failed copy leaves the destination as it was.
bool CopySettingsFile(const std::string& from, const std::string& to) {
  // Tested first, so a held destination is refused before either file is opened.
  if (IsSettingsFileHeld(to)) return false;
  std::FILE* in = fs::OpenFile(from, "rb");
  if (!in) return false;
  fs::SafeFile out(to);
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool ok = true;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, n, out.get()) != n) {
      ok = false;
      break;
    }
  }
  // fread returns 0 on an error as well as at the end of the file, so only ferror tells a
  // cut-short read from a complete one; it has to be asked before fclose.
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  // Commit is reached only when everything was read and written.
  return ok && out.Commit();
}

bool IsPlainUserName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  const std::size_t length = std::strlen(name);
  // The empty name was turned away above, so length - 1 cannot wrap.
  if (name[0] == ' ' || name[length - 1] == ' ') return false;
  // Single dots pass: "a.b" is plain, "a..b" is not.
  if (std::strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p; ++p) {
    // Explicit ranges on an unsigned value give the same answer in every locale and whether or not
    // char is signed; bytes above 127, such as those of accented letters, are refused.
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

const char* GetUserName() { return g_user_name; }

bool SetUserName(const char* name) {
  char copy[kUserNameChars];
  // The check runs on the cut copy because the cut can change its result: a longer name with a
  // blank as its 99th character ends in a blank once cut, and is refused. A null name becomes
  // empty and is refused too.
  strncpy0(copy, name ? name : "", sizeof copy);
  if (!IsPlainUserName(copy)) return false;
  std::memcpy(g_user_name, copy, sizeof g_user_name);
  return true;
}

const char* OldVersionName(int version) {
  return version >= 1 && version <= kOldVersionCount ? kOldVersionNames[version] : "";
}

void GetUserIniFileNameOf(int version, const char* user, char* out) {
  if (out == nullptr) return;
  // Cleared first, so a version outside the table leaves an empty text, on which the upgrade loop
  // stops.
  out[0] = '\0';
  const char* revision = version == 0 ? kUserFileRevision : OldVersionName(version);
  if (revision[0] == '\0') return;
  BuildPath(out, kMaxPathChars,
            {kSettingsFolder, kUserFileBase, revision, "-", user ? user : "", ".ini"});
}

void GetUserIniFileName(int version, char* out) { GetUserIniFileNameOf(version, g_user_name, out); }

void SetConfigurationSection() {
  PrepareDataDirectory(kProductFolder);
  PrepareDataDirectory(kSettingsFolder);
  char section[160];
  std::snprintf(section, sizeof section, "%s%s%s%s", "Configuration", "-", g_user_name,
                kSectionSuffix);
  // "Configuration-" takes 14 of the 79 characters, so a user name longer than 65 loses its tail
  // here, and any suffix with it. The file name is still built from the whole name, so two such
  // users keep separate files even when their sections are the same.
  strncpy0(g_config_section, section, sizeof g_config_section);
}

const char* GetConfigurationSection() { return g_config_section; }

bool ReadSettingStruct(bool windowPlace, const char* key, void* data, std::size_t size) {
  return ReadSettingsBlock(UserFile(), SectionOf(windowPlace), key, data, size);
}

bool WriteSettingStruct(bool windowPlace, const char* key, const void* data, std::size_t size) {
  return WriteSettingsBlock(UserFile(), SectionOf(windowPlace), key, data, size);
}

bool WriteSettingString(bool windowPlace, const char* key, const char* value) {
  return WriteSettingsText(UserFile(), SectionOf(windowPlace), key, value);
}

int ReadSettingString(bool windowPlace, const char* key, char* buffer, std::size_t size,
                      const char* fallback) {
  const std::optional<std::string> value =
      ReadSettingsText(UserFile(), SectionOf(windowPlace), key);
  if (!value) {
    CopyOut(buffer, size, fallback ? fallback : "");
    // -1 sets a missing key apart from a stored empty text, which returns 0; the length of the
    // default is not returned.
    return -1;
  }
  return CopyOut(buffer, size, *value);
}

bool DeleteSettingKey(const char* key) {
  if (key == nullptr) return false;
  return WriteSettingsText(UserFile(), g_config_section, key, nullptr);
}

const char* GetUserInfoFileName() { return g_user_info_file; }

namespace {

// The path is built, and its folders made, on first use.
std::string UserInfoFile() {
  // The empty buffer marks the first use; later calls return the kept path and do not prepare the
  // folders again.
  if (g_user_info_file[0] == '\0') {
    BuildPath(g_user_info_file, {kSettingsFolder, "UserInfo.ini"});
    PrepareDataDirectory(kProductFolder);
    PrepareDataDirectory(kSettingsFolder);
  }
  return g_user_info_file;
}

}  // namespace

void SaveUserInfoString(int selector, const char* key, const char* value) {
  const char* section = UserInfoSection(selector);
  // Fetched before the selector is tested, so even an unknown selector sets the path and prepares
  // the folders.
  const std::string file = UserInfoFile();
  if (section == nullptr) return;
  if (key == nullptr) {
    // A null key with a value does nothing; the section goes only when both are null.
    if (value == nullptr) DeleteSettingsSection(file, section);
    return;
  }
  WriteSettingsText(file, section, key, value);
}

u32 LoadUserInfoString(int selector, const char* key, char* buffer, std::size_t size,
                       const char* fallback) {
  const char* section = UserInfoSection(selector);
  const std::string file = UserInfoFile();
  const std::optional<std::string> value = ReadSettingsText(file, section, key);
  // Unlike ReadSettingString, this returns the length of the default when the key is missing, so
  // the caller cannot tell the two cases apart.
  return static_cast<u32>(CopyOut(buffer, size, value ? *value : (fallback ? fallback : "")));
}

void DeleteUserFiles(const char* user) {
  if (!IsPlainUserName(user)) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  char name[kUserNameChars];
  // Cut to 99 characters just as SetUserName cuts, so a longer name leads to the files made under
  // its cut form.
  strncpy0(name, user, sizeof name);
  fs::RemoveFile(LibraryUserFile("VorlanScan", vorlan::flavour::kDeletedScanUserRevision, name));
  fs::RemoveFile(LibraryUserFile("VorlanProc", "310", name));
  const std::string file = UserInfoFile();
  // Both names are reset without reading them first, whichever user they held.
  WriteSettingsText(file, kGeneralSection, "LastLoginName_Processing", kDefaultUserName);
  WriteSettingsText(file, kGeneralSection, "LastLoginName_Scanning", kDefaultUserName);
  DeleteSettingsSection(file, name);
}

int UpgradeUserSettingsFromOldVersion() {
  // A current file that cannot be read is kept, not replaced by an old one.
  if (ReadSettingsText(UserFile(), g_config_section, "Revision") || IsSettingsFileHeld(UserFile()))
    return 0;

  char old_file[kMaxPathChars] = "";
  std::optional<std::string> revision;
  for (int version = 1; version <= kOldVersionCount; ++version) {
    GetUserIniFileName(version, old_file);
    if (old_file[0] == '\0') break;
    revision = ReadSettingsText(old_file, g_config_section, "Revision");
    // The search ends at the newest file that has the key, and old_file keeps that file's path for
    // the number and the copy below. An empty revision also ends the search, and the next test
    // then gives up without trying older files.
    if (revision) break;
  }
  if (!revision || revision->empty()) return 0;

  // "...\VorlanProc300-<user>.ini": the number after "VorlanProc".
  const char* base = std::strstr(old_file, "VorlanProc");
  // The base name has 10 characters and atoi stops at the dash, so "VorlanProc215-Ann.ini" gives
  // 215.
  const int number = base ? std::atoi(base + 10) : 0;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  char dotted[20];
  // The last two digits of a three- or four-digit number follow the dot: 300 becomes "3.00" and
  // 1000 becomes "10.00".
  const int before = number > 999 ? 2 : 1;
  std::snprintf(dotted, sizeof dotted, "%.*s.%s", before, digits, digits + before);

  char question[128];
  std::snprintf(question, sizeof question, "Copy User settings from Vorlan version %s?", dotted);
  // An answer other than 6 leaves before anything is written, so a later call can ask again.
  if (ShowMessageOrTrace(1, nullptr, question, "Vorlan", 0x2034) != 6) return 0;

  const std::string current = UserFile();
  if (!CopySettingsFile(old_file, current)) {
    ReportFileError(err::kWriteOutput, current.c_str());
    return 0;
  }
  // Replaces the older revision that came along with the copied file.
  WriteSettingsText(current, g_config_section, "Revision", "310");
  WriteSettingsText(current, g_config_section, "Sub-Revision", "18");
  // A file numbered 215 loses its "Fonts" key and one numbered 300 keeps it; "Wallpaper" is
  // dropped from both.
  if (number < 300) WriteSettingsText(current, g_config_section, "Fonts", nullptr);
  WriteSettingsText(current, g_config_section, "Wallpaper", nullptr);
  return 1;
}
