// The configuration file: scanlib's instrument-facing parameter blocks in one
// flat little-endian file of 25702 bytes, the host's "save/load
// configuration" and the crash-recovery copy "C:\Vorlan\TempSetting.cfg"
// written after every data save.
//
//   offset  bytes  content
//        0      4  revision "700" and a zero byte
//        4      3  sub-revision "42" and a zero byte
//        7    784  qvSTM, the live controller state
//      791   5488  the seven saved controller states
//     6279  17769  sts_param, the spectroscopy settings
//    24048    314  lock-in options block of the selected model
//    24362   1340  lock-in parameter block of the selected model
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/scanlib_settings.h"

inline constexpr std::size_t kConfigFileBytes = 25702;
inline constexpr const char* kCrashRecoveryConfig = "C:\\Vorlan\\TempSetting.cfg";

// With the controller open and a path: writes the file through a temporary
// file and a rename, so a failed write leaves an existing file as it was.
// 0x8035 when the file cannot be created; "Not enough disk space" for a full
// disk and 0x8037 for any other failed write, flush, close or rename, all
// reported when the file is committed.
void SaveConfigFile(const char* path);
// With the controller open and a path: reads the whole file and, only when
// it has the exact size and a revision of 700 or later, takes every record
// (0x801A otherwise, nothing changed; 0x8035 when it cannot be opened).
void LoadConfigFile(const char* path);
