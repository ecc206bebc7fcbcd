// Proof that a folder can take a file of a given size: a probe file of a
// unique name is created there (exclusive create, so no existing file is
// ever touched), given that many bytes of real storage and removed again.
#pragma once
#include <cstdint>
#include <string>

namespace vorlan::platform {

// 0 when the folder (a Windows or POSIX path) took the probe; otherwise the
// Linux errno of the step that failed (ENOENT or ENOTDIR: no such folder;
// EACCES, EPERM or EROFS: not writable; ENOSPC or EDQUOT: no room).
int ProbeFolder(const std::string& folder, std::uint64_t bytes);

// The name pattern of the probe files ("vorlan-probe-<pid>-<n>.tmp").
inline constexpr const char* kProbeFilePrefix = "vorlan-probe-";

}  // namespace vorlan::platform
