// The whole processing configuration in the user settings file: the
// revision keys and the settings blocks of the library's modules, written
// and read in a fixed order.
#pragma once

// Writes "Revision" "310", "Sub-Revision" "18" and every settings block.
void StoreConfigurationToDisk();
// Reads the blocks back. Without revision keys (a new user) the current
// settings are stored as the new file; a revision other than 310 is
// reported (0x801A) and nothing is read. A block that cannot be read keeps
// its current settings.
void RetrieveConfigurationFromDisk();
