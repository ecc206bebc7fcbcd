// The current user's data, load and save folders (260-byte texts), kept by
// the folder exports and read by the file exports.
#pragma once

const char* GetDataFolder();
const char* GetLoadFolder();
const char* GetSaveFolder();
