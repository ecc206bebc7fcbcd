#include "base/can_open_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/file_paths.h"
#include "platform/files.h"
#include "platform/folder_probe.h"
#include "platform/ui.h"

namespace {

namespace platform = vorlan::platform;

// The cause number of the host framework's file exception for an errno.
int FileExceptionCause(int error) {
  switch (error) {
    case ENOENT: return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG: return 3;  // bad path
    case EMFILE:
    case ENFILE: return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;    // access denied
    case ENOSPC: return 13;  // disk full
    default: return 1;       // generic
  }
}

void ShowInvalidPath(const std::string& name, int cause, bool with_cause) {
  char text[kMaxPathChars + 64];
  if (with_cause)
    std::snprintf(text, sizeof text, "%s contain an invalid path (exception=%d)", name.c_str(),
                  FileExceptionCause(cause));
  else
    std::snprintf(text, sizeof text, "%s contain an invalid path", name.c_str());
  platform::GetUi().MessageBox(text, "Vorlan", platform::kMbOk | platform::kMbIconHand);
}

}  // namespace

int CanOpenFile(const char* path, int read, bool name_cause) {
  const std::string name = path ? path : "";
  if (read != 0) {
    std::FILE* file = platform::OpenFile(name, "rb");
    if (file == nullptr) {
      ShowInvalidPath(name, errno, name_cause);
      return 0;
    }
    std::fclose(file);
    return 1;
  }
  // The probe is created exclusively: a file of its name that is already
  // there belongs to someone and is neither written nor removed; the folder
  // is then proved with a probe file of a name of its own.
  const std::string probe = name + ".dum";
  std::FILE* file = platform::OpenFile(probe, "wbx");
  int cause = file != nullptr ? 0 : errno;
  if (cause == EEXIST) {
    const std::size_t cut = name.find_last_of("\\/");
    cause = platform::ProbeFolder(cut == std::string::npos ? "." : name.substr(0, cut), 0);
    if (cause == 0) return 1;
  }
  if (file == nullptr) {
    // The host cannot catch an exception through the C interface: the
    // failure to create the probe file is shown like a failed open.
    ShowInvalidPath(name, cause, name_cause);
    return 0;
  }
  std::fclose(file);
  if (!platform::RemoveFile(probe)) {
    ShowInvalidPath(name, 0, false);
    return 0;
  }
  return 1;
}
