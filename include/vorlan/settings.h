// The settings exports both libraries have with the same signature: the
// login, the user section's blocks, the path of "UserInfo.ini", the data
// directory and the configuration on disk. What each library keeps under
// them is its own.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// The login (initially "Admin"). A login that is not a plain name (letters,
// digits, blank, "-", "_", "."; no "..") is refused with 0x800E and changes
// nothing: the previous login stays.
VORLAN_EXPORT void dl_UserID(const char* userId);
VORLAN_EXPORT void dl_DeleteUserID(const char* userId);

// A block of the user's configuration section ("Configuration-<login>").
// Keys and values that would break the file's structure are not written.
VORLAN_EXPORT void dl_SaveSettingStruct(const char* key, const void* buffer, std::uint32_t size);

// The path of "UserInfo.ini" (260 bytes; in scanlib empty until the file was
// first used).
VORLAN_EXPORT void dl_GetInitFileName(char* buffer);

// The data directory (texts of at most 259 characters, buffer of 260 bytes).
// scanlib: the login's directory, kept as "Data Path" of the user section;
// reads "Data Path" (or takes "C:\Vorlan\<login>"), stamps the user file
// with the revision texts and the path, copies the path into `buffer` when
// one is given and creates the wallpaper folder.
VORLAN_EXPORT void dl_InitializeDataDirectoryName(char* buffer);

// The configuration on disk: scanlib's device configuration (the scanner
// and stage calibrations and the SPM type in the device settings file,
// written only by the administrator), proclib's whole processing
// configuration.
VORLAN_EXPORT void dl_StoreConfigurationToDisk();
VORLAN_EXPORT void dl_RetriveConfigurationFromDisk();
