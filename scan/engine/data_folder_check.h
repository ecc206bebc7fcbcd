// The check before a scan starts that its data can be saved: a scan that
// cannot be saved must not run to its end and be lost.
#pragma once
#include <cstdint>

#include "base/types.h"

// True when the data folder exists, leaves room in a path for the longest
// file name of the mode and takes a file of `bytes` (a probe file is created
// and removed there). Otherwise the user is told, naming the folder and the
// reason, that the scan was not started, and false is returned.
bool CheckScanDataFolder(i32 mode, std::uint64_t bytes);
