// scanlib's error routine: the driver statuses of the data-acquisition
// board (0x7000 + status, each message naming the board), the shared
// catalogue as scanlib knows it, silence in the all-internal mode, and the
// host's codes of dl_Error. The routines declared in base/errors.h.
#include <atomic>
#include <cerrno>
#include <iterator>

#include "base/error_catalogue.h"
#include "base/errors.h"
#include "scan/interface/scan_error_hooks.h"

namespace {

namespace et = vorlan::error_text;

// A text needs exactly two %s, because ReportErrorV passes the board name and the detail for
// whichever entry matches. A third conversion would read an argument that was never passed.
struct DriverStatusEntry {
  unsigned code;
  const char* text;  // "%s" the board name, then "%s" the caller's detail
};

// Sorted by code; the statuses without an entry are reported as invalid.
constexpr DriverStatusEntry kDriverStatuses[] = {
    {0x7000, "%s: No Error %s"},
    {0x7001, "%s: Invalid capability specified %s"},
    {0x7002, "%s: Invalid element specified %s"},
    {0x7003, "%s: Invalid subsystem specified %s"},
    {0x7004, "%s: Not Enough DMA Channels  %s"},
    {0x7005, "%s: Invalid List Size  %s"},
    {0x7006, "%s: Invalid List Entry %s"},
    {0x7007, "%s: Invalid Channel %s"},
    {0x7008, "%s: Invalid Channel Type  %s"},
    {0x7009, "%s: Invalid Encoding %s"},
    {0x700A, "%s: Invalid Trigger %s"},
    {0x700B, "%s: Invalid Resolution %s"},
    {0x700C, "%s: Invalid Clock source  %s"},
    {0x700D, "%s: Invalid Frequency  %s"},
    {0x700E, "%s: Invalid Pulse Type %s"},
    {0x700F, "%s: Invalid Pulse Width %s"},
    {0x7010, "%s: Invalid Counter Mode  %s"},
    {0x7011, "%s: Invalid Cascade Mode  %s"},
    {0x7012, "%s: Invalid Data Flow  %s"},
    {0x7013, "%s: Invalid Window Handle %s"},
    {0x7014, "%s: Subsystem in use %s"},
    {0x7015, "%s: Subsystem not in use  %s"},
    {0x7016, "%s: Subsystem already running %s"},
    {0x7017, "%s: No channel list %s"},
    {0x7018, "%s: No gain list %s"},
    {0x7019, "%s: No filter list  %s"},
    {0x701A, "%s: Subsystem Not configured %s"},
    {0x701B, "%s: Data flow mismatch %s"},
    {0x701C, "%s: Subsystem not running %s"},
    {0x701D, "%s: Invalid Range %s"},
    {0x701E, "%s: Invalid Subsystem Capability %s"},
    {0x701F, "%s: Invalid Device Capability %s"},
    {0x7020, "%s: Invalid Range Index %s"},
    {0x7021, "%s: Invalid Filter Index  %s"},
    {0x7022, "%s: Invalid Gain Index %s"},
    {0x7023, "%s: Invalid Wrap Mode  %s"},
    {0x7024, "%s: Not Supported %s"},
    {0x7025, "%s: Invalid Divider Value %s"},
    {0x7026, "%s: Invalid Gate %s"},
    {0x7027, "%s: Invalid Device Handle %s"},
    {0x7028, "%s: Invalid Subsystem Handle %s"},
    {0x7029, "%s: Cannot allocate DASS  %s"},
    {0x702A, "%s: Cannot Deallocate DASS %s"},
    {0x702B, "%s: Transfer list not empty  %s"},
    {0x702C, "%s: Another Subsystem on board is already running %s"},
    {0x702D, "%s: Channel list has been filled incorrectly %s"},
    {0x702E, "%s: Selected clock & trigger source may not be used together  %s"},
    {0x702F, "%s: Driver could not allocate needed memory %s"},
    {0x7030, "%s: Triggered Scan not available in single value mode %s"},
    {0x7031, "%s: External Clock is not available in single value mode %s"},
    {0x7032, "%s: Bad Resolution Selected  %s"},
    {0x703C, "%s: A/D Trigger Error  %s"},
    {0x703D, "%s: A/D Overrun Error  %s"},
    {0x703E, "%s: D/A Trigger Error  %s"},
    {0x703F, "%s: D/A Underrun Error %s"},
    {0x7040, "%s: No Ready Buffers %s"},
    {0x7041, "%s: Library Requires i386 or i486  %s"},
    {0x7042, "%s: Library Requires Windows 3.x Enhanced mode %s"},
    {0x7043, "%s: Driver cannot be initialized %s"},
    {0x7044, "%s: Cannot enumerate this capability  %s"},
    {0x7045, "%s: Dass Proc CallBack NUL %s"},
    {0x7046, "%s: Enum Proc CallBack NULL  %s"},
    {0x7047, "%s: No Window Handle %s"},
    {0x7048, "%s: Subsystem cannot be cascaded %s"},
    {0x7049, "%s: Invalid configuration in SYSTEM.INI  %s"},
    {0x704A, "%s: Cannot allocate memory for jumpers %s"},
    {0x704B, "%s: Cannot allocate channel list %s"},
    {0x704C, "%s: Cannot allocate gain list %s"},
    {0x704D, "%s: Cannot allocate filter list %s"},
    {0x704E, "%s: No DT-Open Layers boards intalled %s"},
    {0x704F, "%s: Invalid DMA / Scan combination %s"},
    {0x7050, "%s: Invalid pulse type %s"},
    {0x7051, "%s: Invalid gain list  %s"},
    {0x7052, "%s: Wrong counter mode %s"},
    {0x7053, "%s: LPSTR passed as a parameter was NULL %s"},
    {0x7054, "%s: Invalid Polled I/O combination %s"},
    {0x7055, "%s: Invalid Scan / Trigger combo %s"},
    {0x7056, "%s: Invalid Gain %s"},
    {0x7057, "%s: No window handle specified for frequency measurement %s"},
    {0x7058, "%s: Invalid count duration for frequency measurement %s"},
    {0x7059, "%s: Invalid queue type specified %s"},
    {0x705A, "%s: Invalid Retrigger Rate for channel list size  %s"},
    {0x705B, "%s: No Command Response from Hardware %s"},
    {0x705C, "%s: Hardware Command Sequence Error %s"},
    {0x705D, "%s: Hardware Data Sequence Error %s"},
    {0x705E, "%s: Cannot allocate timer data for driver %s"},
    {0x705F, "%s: Invalid Timer handle  %s"},
    {0x7060, "%s: Invalid Timer mode %s"},
    {0x7061, "%s: Invalid Timer frequency  %s"},
    {0x7062, "%s: Invalid Timer callback procedure  %s"},
    {0x7063, "%s: Invalid Timer DMA buffer size  %s"},
    {0x7064, "%s: Illegal synchronous digital I/O value requested. %s"},
    {0x7065, "%s: Cannot allocate simultaneous start list %s"},
    {0x7066, "%s: Illegal simultaneous start list handle specified. %s"},
    {0x7067, "%s: Invalid subsystem handle on simultaneous start list. %s"},
    {0x7068, "%s: No subsystem handles on simultaneous start list. %s"},
    {0x7069, "%s: The subsystem has no channel inhibit list. %s"},
    {0x706A, "%s: The subsystem has no digital I/O list.  %s"},
    {0x706B, "%s: The subsystem has not been prestarted.  %s"},
    {0x706C, "%s: Invalid notification procedure %s"},
    {0x706D, "%s: Invalid DT-Connect transfer count %s"},
    {0x706E, "%s: Invalid DT-Connect transfer size  %s"},
    {0x706F, "%s: Cannot allocate channel inhibit list %s"},
    {0x7070, "%s: Cannot allocate digital I/O list  %s"},
    {0x7071, "%s: Channel inhibit list has been filled incorrectly %s"},
    {0x7072, "%s: Dass handle is already on simultaneous start list %s"},
    {0x7073, "%s: Cannot allocate range list  %s"},
    {0x7074, "%s: No range list %s"},
    {0x7075, "%s: No buffers in process %s"},
    {0x7076, "%s: Additional required sub system in use %s"},
    {0x7077, "%s: Wrap mode mismatch %s"},
    {0x7078, "%s: VDTDAD virtual device driver not loaded %s"},
    {0x70C8, "%s: Cannot allocate a buffer control block for the requested data buffer. %s"},
    {0x70C9, "%s: Cannot allocate the requested data buffer. %s"},
    {0x70CA, "%s: Invalid buffer handle (HBUF) passed to a library from an application. %s"},
    {0x70CB,
     "%s: The data buffer cannot be put to a section because it cannot be properly "
     "locked.  %s"},
    {0x70CC, "%s: Buffer Locked %s"},
    {0x70CD, "%s: Buffer on List  %s"},
    {0x70CE, "%s: Reallocation of a buffer control block was unsuccessful.  %s"},
    {0x70CF, "%s: Reallocation of the data buffer was unsuccessful. %s"},
    {0x70D0, "%s: Bad Sample Size %s"},
    {0x70D1, "%s: Cannot Allocate List  %s"},
    {0x70D2, "%s: Bad List Handle %s"},
    {0x70D3, "%s: List Not Empty  %s"},
    {0x70D4, "%s: Bufffer Not Locked %s"},
    {0x70D5, "%s: Invalid DMA Channel specified  %s"},
    {0x70D6, "%s: Specified DMA Channel in use %s"},
    {0x70D7, "%s: Invalid IRQ specified %s"},
    {0x70D8, "%s: Specififed IRQ in use %s"},
    {0x70D9, "%s: Buffer has no valid samples %s"},
    {0x70DA, "%s: Valid Samples cannot be larger than buffer %s"},
    {0x70DB, "%s: Specified buffer too small for requested copy operation %s"},
};

// Runs at compile time. The comparison is strict, so a repeated code fails the build just as a
// misplaced one does.
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kDriverStatuses); ++i)
    if (kDriverStatuses[i - 1].code >= kDriverStatuses[i].code) return false;
  return true;
}
// The count has to be raised with every entry added; it catches a line lost or doubled while the
// table is edited.
static_assert(SortedByCode() && std::size(kDriverStatuses) == 132);

// Gives null for a code in one of the table's gaps, such as 0x7033, and ReportErrorV relies on
// that null to try the shared catalogue instead.
const char* DriverStatusText(unsigned code) {
  for (const DriverStatusEntry& e : kDriverStatuses)
    if (e.code == code) return e.text;
  return nullptr;
}

// Both hooks are null until SetScanErrorHooks runs. Errors can be reported before that: the board
// then has its built-in name and the all-internal mode counts as off.
std::atomic<const char* (*)()> g_daq_board_name{nullptr};
std::atomic<bool (*)()> g_all_internal_mode{nullptr};

const char* DaqBoardName() {
  // The pointer is loaded once, so the test and the call use the same hook even if another thread
  // replaces it in between. A hook that returns null also leads to the built-in name.
  const auto hook = g_daq_board_name.load();
  const char* name = hook ? hook() : nullptr;
  return name ? name : "DT3016";
}

bool AllInternalMode() {
  const auto hook = g_all_internal_mode.load();
  return hook && hook();
}

// The entries that take the caller's format and arguments as their detail.
bool IsDetailEntry(unsigned code) { return code == 0x8003 || code == 0x8030 || code == 0x8904; }

// The entries whose pattern shows the code itself in hexadecimal.
bool ShowsOwnCode(unsigned code) { return (code >= 0x8B89 && code <= 0x8B9C) || code == 0x8D00; }

}  // namespace

namespace vorlan::scan {

// Replaces both hooks, and a null member restores the default behaviour for that one. The two
// stores are separate, so a report running at the same time can see one new hook and one old.
void SetScanErrorHooks(const ScanErrorHooks& hooks) {
  g_daq_board_name = hooks.daq_board_name;
  g_all_internal_mode = hooks.all_internal_mode;
}

}  // namespace vorlan::scan

// For a driver status or a detail entry the first variable argument must be a format string,
// followed by its arguments; for other codes the arguments are not read. The text is then looked
// up in a fixed order: runtime errors, driver statuses, the shared catalogue, and last the message
// for an invalid number.
void ReportErrorV(unsigned code, std::va_list args) {
  // Comes before the arguments are touched, so errno also keeps its value in this mode.
  if (AllInternalMode()) return;  // offline: nothing shown, logged or cleared

  const char* driver_text = DriverStatusText(code);
  char detail[et::kSize] = "";
  // Reading a format for a code whose caller passed none would be undefined, hence the test. Code
  // 0x7007 with "%d" and 3 gives the detail "3", and the message ends in "Invalid Channel 3".
  if (driver_text != nullptr || IsDetailEntry(code)) {
    const char* format = va_arg(args, const char*);
    et::FormatV(detail, format, args);
  }
  // Only the plain code 0 is silent. The driver's own "No Error" is 0x7000 and goes on to the
  // lookup.
  if (code == 0) return;  // nothing to report; errno keeps its value

  const char* general_text = vorlan::GeneralErrorText(code);
  // Runtime texts come first, so a code found there is shown without the board name or the
  // caller's detail. The text is passed through "%s", so a percent sign in it is printed and not
  // taken as a conversion.
  if (const char* text = vorlan::RuntimeErrorText(code)) {
    DisplayErrorText(code, "%s", text);
  } else if (driver_text != nullptr) {
    // The order of the arguments matters: the first %s of a driver text is the board, the second
    // the detail, which is empty if the caller's format printed nothing.
    et::DisplayCatalogueText(code, driver_text, DaqBoardName(), detail);
  } else if (general_text != nullptr && IsDetailEntry(code)) {
    // Detail entries have a pattern with a place for the caller's text, so they must be caught
    // before the plain case below, which would show the pattern unfilled.
    et::DisplayCatalogueText(code, general_text, detail);
  } else if (general_text != nullptr && ShowsOwnCode(code)) {
    et::DisplayCatalogueText(code, general_text, code);
  } else if (general_text != nullptr) {
    DisplayErrorText(code, "%s", general_text);
  } else {
    et::DisplayInvalidErrorNumber(code);
  }
  // Cleared only after the message has been displayed, so the value that led here is not mistaken
  // for the cause of a later error.
  errno = 0;
}

// Shares the early exits of ReportErrorV: in the all-internal mode and for code 0 nothing is shown
// and errno is kept.
void ReportFileError(unsigned code, const char* file) {
  if (AllInternalMode() || code == 0) return;
  // A code without a file text becomes an internal error that carries the code in hexadecimal, so
  // a wrong code from a caller does not pass unnoticed.
  if (!et::DisplayFileText(code, file)) ReportError(kInternalError, "ReportFileError %x", code);
  errno = 0;
}

// Handles the host's own codes, apart from the catalogue that ReportErrorV uses. Only 0x9001 reads
// the variable arguments and needs a format string first; the other codes ignore whatever follows.
// The function itself neither tests the all-internal mode nor clears errno.
void dl_Error(unsigned code, ...) {
  std::va_list args;
  va_start(args, code);
  switch (code) {
    case 0x9001: {
      const char* format = va_arg(args, const char*);
      char text[et::kSize];
      et::ComposeWidenedFormat(text, "Application error: ", format, args);
      // The composed text can contain percent signs from the host's arguments, so it is passed as
      // data and not as a format.
      DisplayErrorText(code, "%s", text);
      break;
    }
    case 0x9004: DisplayErrorText(code, "%s", "Invalid Receive Code"); break;
    case 0x9005:
      DisplayErrorText(code,
                       "Error on loading help file. Please try again, and also ensure %s is "
                       "installed. ",
                       "Adobe Acrobat Reader DC 2021 (v21.7.xxxxx.xxxxxx) or later");
      break;
    case 0x9010: DisplayErrorText(code, "%s", "Failed to load macro file."); break;
    case 0x9011: DisplayErrorText(code, "%s", "Failed to save macro file."); break;
    // Code 0 ends up here too and is shown as an invalid number, unlike in ReportErrorV, where it
    // is silent.
    default: et::DisplayInvalidErrorNumber(code); break;
  }
  // Each case leaves by break and not by return, so that va_end runs for every va_start.
  va_end(args);
}
