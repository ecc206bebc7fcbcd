#include "scan/engine/data_directory.h"

#include "base/file_paths.h"
#include "base/proc_startup.h"
#include "base/user_settings.h"
#include "scan/hardware/settings_store.h"
#include "vorlan/scanlib_settings.h"

using namespace vorlan::scan::settings;

namespace {
char g_data_directory[kMaxPathChars] = "";
}  // namespace

void DefaultDataFolder(char (&out)[kMaxPathChars]) {
  BuildPath(out, {kProductFolder, GetUserName()});
}

bool StoredDataFolder(char (&out)[kMaxPathChars]) {
  // Read with room beyond a path's limit, so that a stored folder longer
  // than a path can be is seen whole by BuildPath and refused, never cut.
  char stored[1024];
  if (LoadSettingString(0, "Data Path", stored, sizeof stored, "") >= 0 && BuildPath(out, {stored}))
    return true;
  DefaultDataFolder(out);
  return false;
}

void dl_InitializeDataDirectoryName(char* buffer) {
  char path[kMaxPathChars];
  if (!StoredDataFolder(path)) {
    PrepareDataDirectory(kProductFolder);
    PrepareDataDirectory(path);
  }
  BuildPath(g_data_directory, {path});
  SaveSettingString(0, "Revision", kRevision);
  SaveSettingString(0, "Sub-Revision", kSubRevision);
  SaveSettingString(0, "Data Path", g_data_directory);
  if (buffer) BuildPath(buffer, kMaxPathChars, {g_data_directory});
  PrepareDataDirectory("C:\\Vorlan\\Wallpaper\\");
}

void dl_SetDataDirectoryName(const char* path) {
  if (path == nullptr) return;
  // A folder that does not fit is refused: the data folder stays as it was.
  if (!PathFits(path)) {
    ReportPathTooLong(path);
    return;
  }
  BuildPath(g_data_directory, {path});
  SaveSettingString(0, "Data Path", g_data_directory);
  PrepareDataDirectory(g_data_directory);
}

const char* dl_GetDataDirectoryName() { return g_data_directory; }
