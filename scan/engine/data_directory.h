// The scan data folder: kept for the session and stored as "Data Path".
#pragma once
#include "base/file_paths.h"

// The default data folder: the user's folder under the product folder.
void DefaultDataFolder(char (&out)[kMaxPathChars]);
// The stored data folder ("Data Path"), whole; when none is stored, or the
// stored one does not fit a path (reported, never cut), the default. True
// when the stored folder was taken.
bool StoredDataFolder(char (&out)[kMaxPathChars]);
