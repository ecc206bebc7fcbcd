/*
 * Passes the host's setting calls on to the settings store and the login functions, adding little
 * more than checks and fixed arguments. The user file's calls pass section number 0 for plain
 * blocks and 1 for window placements, while the device calls name their section by text. Names and
 * texts bound for the system strings or the device file go through AcceptHostText first, and a
 * refusal ends the call before anything is saved.
 */
#include "scan/interface/settings_exports.h"

#include "base/errors.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/user_settings.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/settings_store.h"

namespace {

// Placement calls carry no size, so the host's buffer must hold at least this many bytes.
constexpr u32 kWindowPlacementBytes = 44;

// Host text that goes into a settings file as a name or a value.
bool AcceptHostText(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    // The first refused text ends the loop, so one call reports at most one error.
    if (!IsSafeSettingText(text)) {
      ReportError(err::kInvalidDataEntry);
      return false;
    }
  }
  return true;
}

}  // namespace

void TraceSettingsExport(const char* name) {
  ShowMessageOrTrace(2, nullptr, name, "qvwint1", 0x2000);
}

void dl_UserID(const char* userId) {
  // A refused name returns here, so SetUserID runs only after a name has been accepted.
  if (!SetUserName(userId)) {
    ReportError(err::kInvalidDataEntry);
    return;
  }
  SetUserID();
  if (LibraryInitialised) TracePrintf("User ID: '%s'\n", GetUserName());
}

void dl_DeleteUserID(const char* userId) {
  // The traced name ends in "Id", the export in "ID"; search a trace for this spelling.
  TraceSettingsExport("dl_DeleteUserId");
  DeleteUserID(userId);
}

bool dl_IsAdminitrateMode() { return IsAdministratorLogin(); }

std::uint32_t dl_LoadSettingStruct(const char* key, void* buffer, std::uint32_t size) {
  return LoadSettingStruct(0, key, buffer, size);
}

void dl_SaveSettingStruct(const char* key, const void* buffer, std::uint32_t size) {
  SaveSettingStruct(0, key, buffer, size);
}

std::uint32_t dl_LoadWindowPosition(const char* key, void* placement) {
  return LoadSettingStruct(1, key, placement, kWindowPlacementBytes);
}

void dl_SaveWindowPosition(const char* key, const void* placement) {
  SaveSettingStruct(1, key, placement, kWindowPlacementBytes);
}

std::uint32_t dl_LoadSystemString(std::int32_t kind, const char* key, char* buffer,
                                  std::uint32_t size, const char* fallback) {
  return LoadSystemString(kind, key, buffer, size, fallback);
}

void dl_SaveSystemString(std::int32_t kind, const char* key, const char* text) {
  if (!AcceptHostText({key, text})) return;
  SaveSystemString(kind, key, text);
}

void dl_GetInitFileName(char* buffer) {
  // The host's buffer must have room for kPathChars characters; a null buffer is ignored.
  if (buffer) strncpy0(buffer, GetUserInfoFileName(), vorlan::scan::settings::kPathChars);
}

std::uint32_t dl_LoadDeviceConfigStruct(const char* section, const char* key, void* buffer,
                                        std::uint32_t size) {
  return LoadDeviceConfigStruct(section, key, buffer, size);
}

void dl_SaveDeviceConfigStruct(const char* section, const char* key, const void* buffer,
                               std::uint32_t size) {
  // The block is binary data, so just its two names are checked as text.
  if (!AcceptHostText({section, key})) return;
  SaveDeviceConfigStruct(section, key, buffer, size);
}

std::uint32_t dl_LoadDeviceConfigString(const char* section, const char* key, char* buffer,
                                        std::uint32_t size, const char* fallback) {
  return static_cast<std::uint32_t>(LoadDeviceConfigString(section, key, buffer, size, fallback));
}

void dl_SaveDeviceConfigString(const char* section, const char* key, const char* text) {
  if (!AcceptHostText({section, key, text})) return;
  SaveDeviceConfigString(section, key, text);
}
