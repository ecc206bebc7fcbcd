/*
 * Keeps the login's data directory in one static buffer and mirrors it to the user settings.
 * Initialisation fills the buffer from the stored path or a default, and the setter replaces both
 * copies.
 */
#include "scan/interface/data_directory.h"

#include <cstdio>

#include "base/proc_startup.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "scan/interface/settings_store.h"

using namespace vorlan::scan::settings;

namespace {
char g_data_directory[kPathChars] = "";
}  // namespace

void dl_InitializeDataDirectoryName(char* buffer) {
  char path[kPathChars];
  // A negative result means no stored path; the product folder is then prepared before the login's
  // folder inside it.
  if (LoadSettingString(0, "Data Path", path, sizeof path, "") < 0) {
    std::snprintf(path, sizeof path, "%s%s", kProductFolder, GetUserName());
    PrepareDataDirectory(kProductFolder);
    PrepareDataDirectory(path);
  }
  strncpy0(g_data_directory, path, sizeof g_data_directory);
  SaveSettingString(0, "Revision", kRevision);
  SaveSettingString(0, "Sub-Revision", kSubRevision);
  SaveSettingString(0, "Data Path", g_data_directory);
  if (buffer) strncpy0(buffer, g_data_directory, kPathChars);
  PrepareDataDirectory("C:\\Vorlan\\Wallpaper\\");
}

void dl_SetDataDirectoryName(const char* path) {
  if (path == nullptr) return;
  strncpy0(g_data_directory, path, sizeof g_data_directory);
  SaveSettingString(0, "Data Path", g_data_directory);
  PrepareDataDirectory(g_data_directory);
}

// Points at the static buffer, so the text changes with the next set; it is empty until a path is
// initialised or set.
const char* dl_GetDataDirectoryName() { return g_data_directory; }
