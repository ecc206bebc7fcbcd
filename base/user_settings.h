// Per-user settings files of both libraries: the user's own file with its
// configuration section and its window-placement section ("WINDOWPLACE_ENG"),
// the files of older versions, and the shared "UserInfo.ini" with the last
// login names and one section per user.
//   proclib: C:\Vorlan\INIT\VorlanProc310-<user>.ini, section
//            "Configuration-<user>_ENG", six older versions;
//   scanlib: C:\Vorlan\INIT\VorlanScan700-<user>.ini, section
//            "Configuration-<user>", twelve older versions.
//
// The user name becomes part of file paths and section names, so only plain
// names are taken (IsPlainUserName): paths built from it stay inside the
// settings folder.
#pragma once
#include <cstddef>
#include <iterator>
#include <string>

#include "base/flavour.h"
#include "base/types.h"

inline constexpr const char* kProductFolder = "C:\\Vorlan\\";
inline constexpr const char* kSettingsFolder = "C:\\Vorlan\\INIT\\";
inline constexpr const char* kWindowPlaceSection = "WINDOWPLACE_ENG";
inline constexpr const char* kGeneralSection = "General";
inline constexpr const char* kDefaultUserName = "Admin";
inline constexpr int kUserNameChars = 100;  // 99 characters and the terminator
inline constexpr int kSectionChars = 80;    // 79 characters and the terminator
// The number of older versions whose files can be taken over.
inline constexpr int kOldVersionCount = int(std::size(vorlan::flavour::kOldUserFileVersions)) - 1;
// The library's own settings revision ("700" scanlib, "310" proclib).
inline constexpr const char* kUserFileRevision = vorlan::flavour::kUserFileRevision;

// Letters, digits, blank, "-", "_" and "."; not empty, no leading or
// trailing blank, no "..", nothing else (no separators, no control
// characters, no brackets or "=").
bool IsPlainUserName(const char* name);

// The current user: "Admin" at load.
const char* GetUserName();
// Takes the first 99 characters of `name` as the current user; a name that
// is not plain is refused (false) and the current user stays.
bool SetUserName(const char* name);

// Version 0: the current user's settings file; 1 to kOldVersionCount: the
// older versions' files (proclib VorlanProc300 ... VorlanProc215, scanlib
// VorlanScan607 ... VorlanScan602-Marsh); any other: empty text. `out`
// holds 260 bytes.
void GetUserIniFileName(int version, char* out);
// The same for a named user (not checked here: callers pass plain names).
void GetUserIniFileNameOf(int version, const char* user, char* out);
// The version text of older version `version` ("300", "607-Marsh"), or ""
// outside 1 to kOldVersionCount.
const char* OldVersionName(int version);

// Creates the product and settings folders when missing and makes the
// current user's configuration section current (cut to 79 characters).
void SetConfigurationSection();
// Empty until the user is first named; reads and writes before that find
// nothing and store nothing.
const char* GetConfigurationSection();

// Blocks and texts of the user settings file; `windowPlace` selects
// "WINDOWPLACE_ENG", else the configuration section. A block reads only
// when exactly `size` bytes with a matching checksum are stored; otherwise
// `data` is left unchanged (false).
bool ReadSettingStruct(bool windowPlace, const char* key, void* data, std::size_t size);
bool WriteSettingStruct(bool windowPlace, const char* key, const void* data, std::size_t size);
// Writes the key; a null value deletes it. False when nothing was written
// (a key or value that would break the file's structure among the causes).
bool WriteSettingString(bool windowPlace, const char* key, const char* value);
// The number of characters read into `buffer` (cut to size - 1), or -1 when
// the file or key is missing; the buffer then holds the default.
int ReadSettingString(bool windowPlace, const char* key, char* buffer, std::size_t size,
                      const char* fallback);
// Deletes a key of the configuration section.
bool DeleteSettingKey(const char* key);

// "UserInfo.ini": selector 0 the current user's section, 1 "General"; other
// selectors name no section (the load gives the default, the save writes
// nothing). A null value deletes the key; no key and no value delete the
// whole section. The load returns the number of characters read.
const char* GetUserInfoFileName();  // empty until the file is first used
void SaveUserInfoString(int selector, const char* key, const char* value);
u32 LoadUserInfoString(int selector, const char* key, char* buffer, std::size_t size,
                       const char* fallback);

// Deletes the named user's settings files of both libraries, resets the
// last login names in "UserInfo.ini" to "Admin" and deletes that user's
// section there. A name that is not plain is refused with 0x800E.
void DeleteUserFiles(const char* user);

// Copies a whole settings file through a temporary file and a rename, so
// that a failed copy leaves the destination as it was.
bool CopySettingsFile(const std::string& from, const std::string& to);

// proclib's upgrade (scanlib takes over its device and user files in
// scan/interface/settings_upgrade.cpp): offers to take over the settings
// file of the newest older version when the current user has none; 1 when
// it was copied, else 0 (a failed copy is reported and stamps nothing).
int UpgradeUserSettingsFromOldVersion();
