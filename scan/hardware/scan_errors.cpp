// scanlib's error routine: the driver statuses of the data-acquisition
// board (0x7000 + status, each message naming the board), the shared
// catalogue as scanlib knows it, silence in the all-internal mode, and the
// host's codes of dl_Error. The routines declared in base/errors.h.
#include <atomic>
#include <cerrno>
#include <iterator>

#include "base/error_catalogue.h"
#include "base/errors.h"
#include "scan/hardware/driver_status_texts.h"
#include "scan/hardware/scan_error_hooks.h"

namespace {

namespace et = vorlan::error_text;

const char* DriverStatusText(unsigned code) {
  for (const vorlan::scan::DriverStatusEntry& e : vorlan::scan::kDriverStatuses)
    if (e.code == code) return e.text;
  return nullptr;
}

std::atomic<const char* (*)()> g_daq_board_name{nullptr};
std::atomic<bool (*)()> g_all_internal_mode{nullptr};

const char* DaqBoardName() {
  const auto hook = g_daq_board_name.load();
  const char* name = hook ? hook() : nullptr;
  return name ? name : "DT3016";
}

bool AllInternalMode() {
  const auto hook = g_all_internal_mode.load();
  return hook && hook();
}

// The entries that take the caller's format and arguments as their detail.
bool IsDetailEntry(unsigned code) {
  return code == err::kInternalError || code == err::kCommandLine || code == err::kLockInMessage;
}

// The entries whose pattern shows the code itself in hexadecimal.
bool ShowsOwnCode(unsigned code) {
  return (code >= err::kFirstDt3851DllError && code <= err::kLastDt3851DllError) ||
         code == err::kTigaError;
}

// A code without an entry: the bare text "Invalid error number %x" filled
// with the code, counted as internal error 0x8003 (proclib gives it the
// internal error's "Program error - " form).
void DisplayInvalidErrorNumber(unsigned code) {
  DisplayErrorText(kInternalError, "Invalid error number %x", code);
}

}  // namespace

namespace vorlan::scan {

void SetScanErrorHooks(const ScanErrorHooks& hooks) {
  g_daq_board_name = hooks.daq_board_name;
  g_all_internal_mode = hooks.all_internal_mode;
}

}  // namespace vorlan::scan

void ReportErrorV(unsigned code, std::va_list args) {
  if (AllInternalMode()) return;  // offline: nothing shown, logged or cleared

  const char* driver_text = DriverStatusText(code);
  char detail[et::kSize] = "";
  if (driver_text != nullptr || IsDetailEntry(code)) {
    const char* format = va_arg(args, const char*);
    et::FormatV(detail, format, args);
  }
  if (code == 0) return;  // nothing to report; errno keeps its value

  const char* general_text = vorlan::GeneralErrorText(code);
  if (const char* text = vorlan::RuntimeErrorText(code)) {
    DisplayErrorText(code, "%s", text);
  } else if (driver_text != nullptr) {
    et::DisplayCatalogueText(code, driver_text, DaqBoardName(), detail);
  } else if (general_text != nullptr && IsDetailEntry(code)) {
    et::DisplayCatalogueText(code, general_text, detail);
  } else if (general_text != nullptr && ShowsOwnCode(code)) {
    et::DisplayCatalogueText(code, general_text, code);
  } else if (general_text != nullptr) {
    DisplayErrorText(code, "%s", general_text);
  } else {
    DisplayInvalidErrorNumber(code);
  }
  errno = 0;
}

namespace vorlan::host_errors {

const char* ApplicationErrorPrefix() { return "Application error: "; }

const char* MessageText(unsigned code) {
  switch (code) {
    case err::kHostInvalidReceiveCode: return "Invalid Receive Code";
    case err::kHostLoadFile: return "Failed to load macro file.";
    case err::kHostSaveFile: return "Failed to save macro file.";
    default: return nullptr;
  }
}

void ReportInvalidCode(unsigned code) { DisplayInvalidErrorNumber(code); }

bool Silenced() { return AllInternalMode(); }

}  // namespace vorlan::host_errors
