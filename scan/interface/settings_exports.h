// scanlib's exports over its settings files: keys and blocks of the user
// section, window placements, "UserInfo.ini", the device settings file and
// the login.
#pragma once
#include <cstdint>

#include "base/types.h"
#include "vorlan/scanlib_settings.h"

// Traces an export by name (level-2 trace: only under the debug option).
void TraceSettingsExport(const char* name);
