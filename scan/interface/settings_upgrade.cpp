/*
 * Offers to copy the settings files of an older installed version when the current ones have no
 * readable revision. The device and the user part follow the same path: test the current file,
 * look for an older one, ask the user, copy, then write this version's revision into the copy. The
 * user part also resets some keys and the run status. Each part gives true only after a successful
 * copy, and the export packs the two answers into bits.
 */
#include "vorlan/scanlib_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/errors.h"
#include "base/messages.h"
#include "base/settings_file.h"
#include "base/user_settings.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/settings_store.h"

using namespace vorlan::scan::settings;

namespace {

constexpr std::uint32_t kAskStyle = 0x2034;  // Yes/No, exclamation, task-modal

using FileNameOf = void (*)(int, char*);

// The first older version's file whose "Revision" can be read, when that
// revision is not empty.
struct OldFile {
  std::string name;
  std::string revision;
};
std::optional<OldFile> FindOldFile(FileNameOf nameOf, const char* section) {
  // Counting starts at 1 because number 0 gives the name of the current file.
  for (int n = 1; n <= kOldVersionCount; ++n) {
    char name[kPathChars];
    nameOf(n, name);
    const std::optional<std::string> revision = ReadSettingsText(name, section, "Revision");
    if (!revision) continue;
    // A readable but empty revision ends the whole search; files with a higher n are not tried.
    if (revision->empty()) return std::nullopt;
    return OldFile{name, *revision};
  }
  return std::nullopt;
}

// "607" shows as "6.07", "1203" as "12.03"; the rest of the text follows.
std::string DottedVersion(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // A value above 999 has at least four digits, so two go before the point: 1203 splits into "12"
  // and "03", while 607 splits into "6" and "07".
  const std::size_t before = std::atoi(text.substr(0, digits).c_str()) > 999 ? 2 : 1;
  // With one leading digit or none, nothing could follow the point, so "7" comes back as "7".
  if (digits <= before) return text;
  return text.substr(0, before) + "." + text.substr(before);
}

// The text of `name` after `marker`, up to (not including) `end`.
std::string Between(const std::string& name, const char* marker, const char* end) {
  const std::size_t start = name.find(marker);
  // A missing marker gives an empty text, but a missing end gives everything after the marker.
  if (start == std::string::npos) return "";
  const std::size_t from = start + std::strlen(marker);
  const std::size_t to = name.find(end, from);
  return name.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// "Copy <what> settings from Vorlan version <version>?"; true on Yes.
bool Ask(const char* what, const std::string& version) {
  const std::string question =
      std::string("Copy ") + what + " settings from Vorlan version " + version + "?";
  // 6 is IDYES, the Windows message box result for the Yes button.
  return ShowMessageOrTrace(1, nullptr, question.c_str(), "Vorlan", kAskStyle) == 6;
}

bool UpgradeDevice() {
  char current[kPathChars];
  GetDeviceSettingFileName(0, current);
  // A current file that cannot be read is kept, not replaced by an old one.
  if (ReadSettingsText(current, "REVISION", "Revision") || IsSettingsFileHeld(current))
    return false;
  const std::optional<OldFile> old = FindOldFile(GetDeviceSettingFileName, "REVISION");
  if (!old) return false;
  if (!Ask("device", DottedVersion(Between(old->name, "Setting", ".ini")))) return false;
  if (!CopySettingsFile(old->name, current)) {
    ReportError(err::kWriteOutput);
    return false;
  }
  // The copy still carries the older version's revision, so both revision texts are overwritten
  // once the copy has succeeded.
  SaveDeviceConfigString("REVISION", "Revision", kRevision);
  SaveDeviceConfigString("REVISION", "Sub-Revision", kSubRevision);
  return true;
}

bool UpgradeUser() {
  const char* section = GetConfigurationSection();
  char current[kPathChars];
  GetUserSettingFileName(0, current);
  if (ReadSettingsText(current, section, "Revision") || IsSettingsFileHeld(current)) return false;
  const std::optional<OldFile> old = FindOldFile(GetUserSettingFileName, section);
  if (!old) return false;

  bool copied = false;
  // Unlike in UpgradeDevice, a No or a failed copy does not return: the run status below is still
  // written once an older file was found.
  if (Ask("User", DottedVersion(Between(old->name, "VorlanScan", "-")))) {
    if (!CopySettingsFile(old->name, current)) {
      ReportError(err::kWriteOutput);
    } else {
      // This tests the revision read before the copy, so the new revision written below cannot
      // affect it.
      if (std::atoi(old->revision.c_str()) < kRevisionNumber)
        SaveSettingString(0, "Fonts", nullptr);
      // If a revision below kRevisionNumber stayed in the file, RetrieveSoftwareConfiguration
      // would store the current settings over the copied ones.
      SaveSettingString(0, "Revision", kRevision);
      SaveSettingString(0, "Sub-Revision", kSubRevision);
      for (const char* key : {"Wallpaper", "CCDCapture", "LMC Parameters"})
        SaveSettingString(0, key, nullptr);
      for (const char* key : {"CCD Camera System", "CCD Image", "LMC Force Curve"})
        SaveSettingString(1, key, nullptr);
      copied = true;
    }
  }
  SaveSystemString(1, "Run-Status", "Program terminated normally");
  AppFinishedFlag = 0;
  return copied;
}

}  // namespace

std::int32_t dl_UpgradeINIfilesFromOldSoftwareVersion(bool device, bool user) {
  std::int32_t bits = 0;
  // The two parts are independent: a declined device copy still lets the user part run, and two
  // successful copies give 1 | 2 = 3.
  if (device && UpgradeDevice()) bits |= 1;
  if (user && UpgradeUser()) bits |= 2;
  return bits;
}
