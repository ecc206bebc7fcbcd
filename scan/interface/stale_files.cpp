/*
 * Clears leftover temporary files from two folders, asking for the data folder's path at each
 * call.
 */
#include "scan/interface/stale_files.h"

#include "base/file_paths.h"
#include "base/user_settings.h"
#include "platform/safe_file.h"
#include "scan/engine/data_directory.h"

void RemoveStaleScanFiles() {
  char data[kMaxPathChars];
  StoredDataFolder(data);
  vorlan::platform::RemoveStaleTempFiles({kProductFolder, data});
}
