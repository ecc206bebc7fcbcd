/*
 * Tests a scan's data folder in order of cost: the folder must exist, its name must leave room for
 * the mode's longest file name, and a probe file must be accepted. The first failure is logged and
 * shown to the user, and the later tests are skipped.
 */
#include "scan/engine/data_folder_check.h"

#include <cerrno>
#include <string>

#include "base/file_paths.h"
#include "base/log_file.h"
#include "base/message_boxes.h"
#include "platform/files.h"
#include "platform/folder_probe.h"
#include "scan/engine/scan_save.h"

namespace {

void RefuseStart(const std::string& folder, const std::string& reason) {
  const std::string text =
      "The scan was not started: the data folder " + folder + " " + reason + ".";
  dl_Log2Disk("%s", ("ERROR : " + text).c_str());
  MessageOK(text.c_str(), true);
}

// Each text begins with a verb and has no full stop, because RefuseStart puts it after the folder
// name and closes the sentence itself.
std::string ProbeFailure(int error, std::uint64_t bytes) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "does not exist";
    case EACCES:
    case EPERM:
    case EROFS: return "cannot be written to";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "has no room for the scan's " + std::to_string(bytes) + " bytes";
    default: return "cannot take the scan's file (error " + std::to_string(error) + ")";
  }
}

}  // namespace

bool CheckScanDataFolder(i32 mode, std::uint64_t bytes) {
  char folder[kMaxPathChars] = "";
  if (!ScanDataFolder(folder, sizeof folder)) return false;
  const std::string name = folder;
  if (!vorlan::platform::IsDirectory(name)) {
    RefuseStart(name, "does not exist");
    return false;
  }
  // A name that fills the limit exactly is still accepted; only one character more is refused.
  if (name.size() + LongestScanFileName(mode) > kMaxPathLength) {
    RefuseStart(name, "is too long for the scan's file names (a path holds at most " +
                          std::to_string(kMaxPathLength) + " characters)");
    return false;
  }
  if (const int error = vorlan::platform::ProbeFolder(name, bytes); error != 0) {
    RefuseStart(name, ProbeFailure(error, bytes));
    return false;
  }
  return true;
}
