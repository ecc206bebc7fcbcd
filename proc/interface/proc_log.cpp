// proclib's command log: its file name in the product folder.
#include <cstdio>

#include "base/log_file.h"

void dl_InitLogFileName() {
  char name[260];
  std::snprintf(name, sizeof name, "%sVorlanProc%s%s%s.%s", "C:\\Vorlan\\", "310", "", "", "log");
  vorlan::InitLogFile(name);
}
