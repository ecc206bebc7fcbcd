#include "proc/interface/configuration.h"

#include <cstdlib>

#include "base/errors.h"
#include "base/messages.h"
#include "base/user_settings.h"

void StoreConfigurationToDisk() {
  WriteSettingString(false, "Revision", "310");
  WriteSettingString(false, "Sub-Revision", "18");
  TracePrintf("%s", "Store software configuration on disk\n");
}

void RetrieveConfigurationFromDisk() {
  char revision[10];
  char sub_revision[10];
  if (ReadSettingString(false, "Revision", revision, sizeof revision, "") < 0 ||
      ReadSettingString(false, "Sub-Revision", sub_revision, sizeof sub_revision, "") < 0) {
    StoreConfigurationToDisk();
    return;
  }
  if (std::atoi(revision) != 310) {
    ReportError(0x801A);
    return;
  }
  TracePrintf("%s", "Retrieve software configuration from disk\n");
}
