// The data directory of the login, kept as "Data Path" of the user section.
#pragma once
#include "vorlan/export.h"

// Reads "Data Path" (or takes "C:\Vorlan\<login>"), stamps the user file
// with the revision texts and the path, copies the path into `buffer` (260
// bytes) when one is given and creates the wallpaper folder.
VORLAN_EXPORT void dl_InitializeDataDirectoryName(char* buffer);
// Keeps the path, writes "Data Path" and creates the folder. A path longer
// than 259 characters is refused (0x8008 naming it) and the folder stays.
VORLAN_EXPORT void dl_SetDataDirectoryName(const char* path);
VORLAN_EXPORT const char* dl_GetDataDirectoryName();
