// scanlib's settings files: the user settings file of the login
// (C:\Vorlan\INIT\VorlanScan700-<login>.ini, section "Configuration-<login>"
// and "WINDOWPLACE_ENG"), the device settings file of the installation
// (C:\Vorlan\INIT\VorlanDeviceSetting700.ini) and "UserInfo.ini". Every call
// opens and closes the file it uses; nothing is held open.
//
// The login is part of paths and section names, so only plain names are
// taken (see base/user_settings.h); paths built here stay inside the
// settings folder.
#pragma once
#include <cstddef>

#include "base/types.h"

namespace vorlan::scan::settings {

inline constexpr const char* kRevision = "700";
inline constexpr const char* kSubRevision = "42";
inline constexpr int kRevisionNumber = 700;
inline constexpr int kSubRevisionNumber = 42;
inline constexpr const char* kAdministrator = "Admin";
inline constexpr int kPathChars = 260;

}  // namespace vorlan::scan::settings

// n = 0: the login's user settings file; 1 to 12: the older versions' files
// ("607" ... "602-Marsh"); any other n: empty text. `out` holds 260 bytes.
void GetUserSettingFileName(int n, char* out);
// n = 0: the current device settings file; 1 to 12 the older versions'.
void GetDeviceSettingFileName(int n, char* out);

// The login is exactly "Admin" (case-sensitive).
bool IsAdministratorLogin();

// Creates the product and settings folders and selects the user section
// "Configuration-<login>".
void SetUserID();
// Deletes `login`'s user settings files of both libraries, resets the last
// login names in "UserInfo.ini" to "Admin" and deletes that login's section
// there. A login that is not a plain name is refused with 0x800E.
void DeleteUserID(const char* login);

// Blocks and texts of the user settings file: windowFlag 0 the user
// section, 1 "WINDOWPLACE_ENG". A block reads only when exactly `size`
// bytes with a good checksum are stored (non-zero result); otherwise the
// buffer keeps its content. The saves are true when written; a failure is
// reported (base/settings_file.h).
bool SaveSettingStruct(int windowFlag, const char* key, const void* buffer, u32 size);
u32 LoadSettingStruct(int windowFlag, const char* key, void* buffer, u32 size);
// A null text deletes the key.
bool SaveSettingString(int windowFlag, const char* key, const char* text);
// The number of characters read, or -1 when the file, section or key is
// missing (the buffer then holds the default).
i32 LoadSettingString(int windowFlag, const char* key, char* buffer, u32 size,
                      const char* fallback);

// Blocks and texts of the current device settings file.
void SaveDeviceConfigStruct(const char* section, const char* key, const void* buffer, u32 size);
u32 LoadDeviceConfigStruct(const char* section, const char* key, void* buffer, u32 size);
void SaveDeviceConfigString(const char* section, const char* key, const char* text);
i32 LoadDeviceConfigString(const char* section, const char* key, char* buffer, u32 size,
                           const char* fallback);

// "UserInfo.ini": kind 1 "General", 0 the login's section.
void SaveSystemString(int kind, const char* key, const char* text);
u32 LoadSystemString(int kind, const char* key, char* buffer, u32 size, const char* fallback);

// Text handed in by the host for a key or a value: single-line, without
// '=' or brackets, so that it cannot add keys or sections to a file.
bool IsSafeSettingText(const char* text);
