// scanlib's exports over its settings files: keys and blocks of the user
// section, window placements, "UserInfo.ini", the device settings file and
// the login.
#pragma once
#include <cstdint>

#include "base/types.h"
#include "vorlan/export.h"

// Traces an export by name (level-2 trace: only under the debug option).
void TraceSettingsExport(const char* name);

// The login (initially "Admin"). A login that is not a plain name (letters,
// digits, blank, "-", "_", "."; no "..") is refused with 0x800E and the
// previous login stays.
VORLAN_EXPORT void dl_UserID(const char* userId);
VORLAN_EXPORT void dl_DeleteUserID(const char* userId);
// True when the login is exactly "Admin".
VORLAN_EXPORT bool dl_IsAdminitrateMode();

// Blocks of the user section "Configuration-<login>"; the load returns
// non-zero when a block of exactly that size was read.
VORLAN_EXPORT std::uint32_t dl_LoadSettingStruct(const char* key, void* buffer, std::uint32_t size);
VORLAN_EXPORT void dl_SaveSettingStruct(const char* key, const void* buffer, std::uint32_t size);
// 44-byte window placements in "WINDOWPLACE_ENG".
VORLAN_EXPORT std::uint32_t dl_LoadWindowPosition(const char* key, void* placement);
VORLAN_EXPORT void dl_SaveWindowPosition(const char* key, const void* placement);

// "UserInfo.ini": kind 1 "General", 0 the login's section. Keys and texts
// with CR, LF, '=' or brackets are refused (0x800E).
VORLAN_EXPORT std::uint32_t dl_LoadSystemString(std::int32_t kind, const char* key, char* buffer,
                                                std::uint32_t size, const char* fallback);
VORLAN_EXPORT void dl_SaveSystemString(std::int32_t kind, const char* key, const char* text);
// The path of "UserInfo.ini" (260 bytes; empty until the file was first used).
VORLAN_EXPORT void dl_GetInitFileName(char* buffer);

// Blocks and texts of the device settings file. Sections, keys and texts
// with CR, LF, '=' or brackets are refused (0x800E).
VORLAN_EXPORT std::uint32_t dl_LoadDeviceConfigStruct(const char* section, const char* key,
                                                      void* buffer, std::uint32_t size);
VORLAN_EXPORT void dl_SaveDeviceConfigStruct(const char* section, const char* key,
                                             const void* buffer, std::uint32_t size);
// The number of characters read, or -1 when missing (buffer = default).
VORLAN_EXPORT std::uint32_t dl_LoadDeviceConfigString(const char* section, const char* key,
                                                      char* buffer, std::uint32_t size,
                                                      const char* fallback);
VORLAN_EXPORT void dl_SaveDeviceConfigString(const char* section, const char* key,
                                             const char* text);
