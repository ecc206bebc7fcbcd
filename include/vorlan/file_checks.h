// The check both libraries offer before the host reads or writes a file.
#pragma once

#include "vorlan/export.h"

// Non-zero when the path can be read (existing != 0) or a file can be made
// there (existing == 0). A write is proved with a probe file created
// exclusively, so no existing file is ever truncated or removed.
VORLAN_EXPORT int dl_CanOpenFile(const char* path, int existing);
