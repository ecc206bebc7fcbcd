#include "scan/interface/stale_files.h"

#include <cstdio>

#include "base/user_settings.h"
#include "platform/safe_file.h"
#include "scan/hardware/settings_store.h"

using namespace vorlan::scan::settings;

void RemoveStaleScanFiles() {
  // Without a stored data path the data folder is the user's folder under
  // the product folder.
  char data[kPathChars];
  if (LoadSettingString(0, "Data Path", data, sizeof data, "") < 0)
    std::snprintf(data, sizeof data, "%s%s", kProductFolder, GetUserName());
  vorlan::platform::RemoveStaleTempFiles({kProductFolder, data});
}
