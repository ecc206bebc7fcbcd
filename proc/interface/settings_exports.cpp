// The host's settings, user and folder exports: keys and blocks of the user
// settings file and of "UserInfo.ini", window placements, users, the whole
// configuration and the data folders.
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/file_paths.h"
#include "base/messages.h"
#include "base/proc_startup.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "proc/interface/configuration.h"
#include "proc/interface/data_folders.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/startup.h"
#include "vorlan/proclib.h"

namespace {

// The folder getters hand out pointers to these buffers, so a caller that keeps one sees later
// changes of the folder.
char g_data_folder[kMaxPathChars] = "";
char g_load_folder[kMaxPathChars] = "";
char g_save_folder[kMaxPathChars] = "";

constexpr int kShowWindow = 5;

void StoreFolder(const char* key, const char* folder) { WriteSettingString(false, key, folder); }

// A stored folder, whole: one longer than a path can be is reported and
// gives false rather than a cut folder.
bool ReadStoredFolder(const char* key, char (&folder)[kMaxPathChars]) {
  char stored[1024];
  // A result of 0 or less counts as no stored folder; the caller's folder is then left untouched.
  if (ReadSettingString(false, key, stored, sizeof stored, "") <= 0) return false;
  return BuildPath(folder, {stored});
}

}  // namespace

const char* GetDataFolder() { return g_data_folder; }
const char* GetLoadFolder() { return g_load_folder; }
const char* GetSaveFolder() { return g_save_folder; }

// Settings keys -------------------------------------------------------------

unsigned long dl_LoadSystemString(int selector, const char* key, char* buffer, std::uint32_t size,
                                  const char* fallback) {
  return LoadUserInfoString(selector, key, buffer, size, fallback);
}

void dl_SaveSystemString(int selector, const char* key, const char* value) {
  SaveUserInfoString(selector, key, value);
}

unsigned long dl_LoadSettingStruct(const char* key, void* buffer, std::uint32_t size) {
  if (!vorlan::proc::LibraryReady()) return 0;
  return ReadSettingStruct(false, key, buffer, size) ? 1 : 0;
}

void dl_SaveSettingStruct(const char* key, const void* buffer, std::uint32_t size) {
  if (!vorlan::proc::LibraryReady()) return;
  WriteSettingStruct(false, key, buffer, size);
}

// Gives -1 while the library is not ready, and in that case the buffer is not written, not even
// with the fallback.
int dl_LoadSettingString(const char* key, char* buffer, std::uint32_t size, const char* fallback) {
  if (!vorlan::proc::LibraryReady()) return -1;
  return ReadSettingString(false, key, buffer, size, fallback);
}

void dl_SaveSettingString(const char* key, const char* value) {
  if (!vorlan::proc::LibraryReady()) return;
  WriteSettingString(false, key, value);
}

// Gives 1 when a stored placement was found. With keepSavedSize false the incoming placement must
// already hold a valid rectangle, because its width and height are carried over to the stored
// corner.
unsigned long dl_LoadWindowPosition(const char* key, WindowPlacementType* placement,
                                    bool keepSavedSize) {
  if (!vorlan::proc::LibraryReady()) return 0;
  if (placement == nullptr) return 0;
  // Read into a local, so that a failed read leaves the caller's placement as it was and its
  // current size is still there to measure.
  WindowPlacementType stored;
  if (!ReadSettingStruct(true, key, &stored, sizeof stored)) return 0;
  if (!keepSavedSize) {
    const std::int32_t width = placement->normalRight - placement->normalLeft;
    const std::int32_t height = placement->normalBottom - placement->normalTop;
    // Only the corner comes from the store: with a stored left edge of 100 and a caller's window
    // from 20 to 420, the right edge becomes 100 + 400 = 500.
    stored.normalRight = stored.normalLeft + width;
    stored.normalBottom = stored.normalTop + height;
  }
  *placement = stored;
  return 1;
}

// Changes the caller's record as well: showCmd becomes kShowWindow before the write, so the state
// the window was in when saved is not what gets stored.
void dl_SaveWindowPosition(const char* key, WindowPlacementType* placement) {
  if (!vorlan::proc::LibraryReady()) return;
  if (placement == nullptr) return;
  placement->showCmd = kShowWindow;
  WriteSettingStruct(true, key, placement, sizeof *placement);
}

void dl_GetInitFileName(char* buffer) {
  if (!vorlan::proc::LibraryReady()) return;
  // No size is passed in, so the host's buffer must have room for kMaxPathChars characters.
  if (buffer) BuildPath(buffer, kMaxPathChars, {GetUserInfoFileName()});
}

void dl_GetUserFileName(char* buffer) {
  if (!vorlan::proc::LibraryReady()) return;
  if (buffer) GetUserIniFileName(0, buffer);
}

// Users ---------------------------------------------------------------------

void dl_UserID(const char* userId) {
  // There is no LibraryReady() check here, so a host can name its user ahead of the start-up.
  // ProcessingInitialise picks a configuration section itself only when it finds none set.
  vorlan::proc::TraceExport("dl_UserId");
  if (!SetUserName(userId)) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  // Reached only with an accepted name; a refused one has been reported and has returned above.
  SetConfigurationSection();
  if (vorlan::proc::LibraryStarted()) TracePrintf("User ID: '%s'\n", GetUserName());
}

void dl_DeleteUserID(const char* userId) {
  vorlan::proc::TraceExport("dl_DeleteUserId");
  DeleteUserFiles(userId);
}

int dl_UpgradeINIfilesFromOldSoftwareVersion() { return UpgradeUserSettingsFromOldVersion(); }

// Configuration -------------------------------------------------------------

void dl_StoreConfigurationToDisk() {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("DLL_StoreConfigurationToDisk");
  StatusPrintf("%s", "Storing configuration in file");
  StoreConfigurationToDisk();
  StatusClear();
}

void dl_RetriveConfigurationFromDisk() {
  if (!vorlan::proc::LibraryReady()) return;
  vorlan::proc::TraceExport("DLL_RetriveConfigurationFromDisk");
  StatusPrintf("%s", "Storing configuration in file");
  RetrieveConfigurationFromDisk();
  StatusClear();
}

// Folders -------------------------------------------------------------------

void dl_InitializeDataDirectoryName(char* buffer) {
  if (!vorlan::proc::LibraryReady()) return;
  PrepareDataDirectory(kProductFolder);
  PrepareDataDirectory(kSettingsFolder);
  // The data folder is the stored "Data Path" or, if that is absent or too long, the user's own
  // folder under kProductFolder. Load and save folders are set to the same path and stored again
  // below, so whatever was stored for them before is replaced.
  char path[kMaxPathChars];
  if (!ReadStoredFolder("Data Path", path)) {
    // The fallback is built from the current user name, so the user has to be set before this call
    // to get a folder of their own.
    BuildPath(path, {kProductFolder, GetUserName()});
    PrepareDataDirectory(path);
  }
  BuildPath(g_data_folder, {path});
  BuildPath(g_load_folder, {path});
  BuildPath(g_save_folder, {path});
  PrepareDataDirectory(g_data_folder);

  WriteSettingString(false, "Revision", kProcRevision);
  WriteSettingString(false, "Sub-Revision", kProcSubRevision);
  StoreFolder("Data Path", g_data_folder);
  StoreFolder("Load Data Path", g_load_folder);
  StoreFolder("Save Data Path", g_save_folder);
  if (buffer) BuildPath(buffer, kMaxPathChars, {path});
}

// Any value of which moves the data folder; 0 also moves the load folder, 1 the save folder and 2
// both. The "Data Path" key is written only for 2, and no key is written when store is false.
void dl_SetDataDirectoryName(const char* path, const char* remove, std::int16_t which, bool store) {
  if (!vorlan::proc::LibraryReady()) return;
  char folder[1024];
  strncpy0(folder, path ? path : "", sizeof folder);
  if (remove && remove[0]) RemoveSubString(folder, remove);
  // Strips every trailing backslash, so "c:\data\\" becomes "c:\data"; the test on n ends the loop
  // for an empty text.
  for (std::size_t n = std::strlen(folder); n > 0 && folder[n - 1] == '\\'; --n)
    folder[n - 1] = '\0';

  // A folder that does not fit is refused; the folders stay as they were.
  if (!PathFits(folder)) {
    ReportPathTooLong(folder);
    return;
  }
  // Set before the switch because the cases copy the load and save folders from it.
  BuildPath(g_data_folder, {folder});
  PrepareDataDirectory(g_data_folder);
  switch (which) {
    case 0:
      BuildPath(g_load_folder, {g_data_folder});
      if (store) StoreFolder("Load Data Path", g_load_folder);
      break;
    case 1:
      BuildPath(g_save_folder, {g_data_folder});
      if (store) StoreFolder("Save Data Path", g_save_folder);
      break;
    case 2:
      BuildPath(g_load_folder, {g_data_folder});
      BuildPath(g_save_folder, {g_data_folder});
      if (store) {
        StoreFolder("Data Path", g_data_folder);
        StoreFolder("Load Data Path", g_load_folder);
        StoreFolder("Save Data Path", g_save_folder);
      }
      break;
    default: break;
  }
}

const char* dl_GetDataDirectoryName(std::int16_t which, bool reread) {
  if (!vorlan::proc::LibraryReady()) return "";
  // Any which other than 0 or 1 means the data folder. The key below is chosen by the same rule,
  // and the two have to stay in step.
  char* folder = which == 0 ? g_load_folder : which == 1 ? g_save_folder : g_data_folder;
  if (reread) {
    const char* key = which == 0 ? "Load Data Path" : which == 1 ? "Save Data Path" : "Data Path";
    char stored[kMaxPathChars];
    // Read through a local, so a missing or overlong stored folder leaves the current one in
    // place.
    if (ReadStoredFolder(key, stored)) BuildPath(folder, kMaxPathChars, {stored});
  }
  // This is the live buffer, not a copy: a later folder call changes the text behind the pointer.
  return folder;
}

const char* dl_GetColorDataDirectoryName() {
  if (!vorlan::proc::LibraryReady()) return "";
  return GetColourDirectory();
}

void dl_GetCantiDataDirectoryName(char* buffer) {
  if (!vorlan::proc::LibraryReady()) return;
  const char* folder = "c:\\Vorlan\\Cantilevers";
  PrepareDataDirectory(folder);
  // The closing backslash lets the host append a file name directly. A null buffer still gets the
  // folder prepared.
  if (buffer) BuildPath(buffer, kMaxPathChars, {folder, "\\"});
}

void dl_GetDataLogFileName(char* buffer, std::uint32_t size) {
  if (!vorlan::proc::LibraryReady()) return;
  if (buffer == nullptr || size == 0) return;
  BuildPath(buffer, size, {kProductFolder, "vorlan_datalist.dat"});
}
