// Taking over the device and user settings files of an older installed
// version when the current ones are missing.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Bits of the result: 1 device file copied, 2 user file copied.
VORLAN_EXPORT std::int32_t dl_UpgradeINIfilesFromOldSoftwareVersion(bool device, bool user);
