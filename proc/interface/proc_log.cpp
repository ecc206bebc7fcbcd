// proclib's command log: its file name in the product folder.
#include "base/file_paths.h"
#include "base/log_file.h"
#include "base/user_settings.h"

void dl_InitLogFileName() {
  char name[kMaxPathChars];
  BuildPath(name, {kProductFolder, "VorlanProc", "310", ".log"});
  vorlan::InitLogFile(name);
}
