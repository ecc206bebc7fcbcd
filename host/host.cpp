/*
 * Loads the libraries and starts each with its own session and start-up record, while the UI
 * service, the script, the start-up texts and the error text are shared. Start calls Load itself,
 * checks the exports, then names the log and the user before initialising. The host's UI service
 * is installed for the object's whole life and the earlier one is put back at the end.
 */
#include "host/host.h"

#include <algorithm>
#include <cstring>

namespace vorlan::host {

void FillStartUpRecord(wint_DLLInitialiseType& record, const std::string& options,
                       std::uint32_t host_window, bool true_colour) {
  std::memset(&record, 0, sizeof record);
  // One byte is kept for the ending zero, which the memset above has already supplied.
  const std::size_t n = std::min(options.size(), sizeof record.startUpString - 1);
  std::memcpy(record.startUpString, options.data(), n);
  record.hostWindow = host_window;
  record.trueColour = true_colour ? 1 : 0;
}

Host::Host() { previous_ui_ = platform::SetUi(&ui_); }

Host::~Host() {
  // Closed while ui_ is still installed and the sessions still exist, so code that runs during
  // unloading can reach both.
  scan_library_.Close();
  proc_library_.Close();
  platform::SetUi(previous_ui_);
}

void Host::SetEcho(std::FILE* stream) {
  scan_.SetEcho(stream);
  proc_.SetEcho(stream);
  if (!stream) {
    ui_.SetObserver(nullptr);
    return;
  }
  // The observer keeps the bare stream pointer, so the stream must stay open until the echo is
  // changed or the host is gone.
  ui_.SetObserver([stream](const platform::MessageBoxRecord& box) {
    std::fprintf(stream, "[box %s] %s -> %d\n", box.caption.c_str(), box.text.c_str(), box.answer);
    std::fflush(stream);
  });
}

bool Host::Load(Flavour flavour) {
  Library& library = GetLibrary(flavour);
  if (library.IsOpen()) return true;
  if (library.Open(LibraryName(flavour))) return true;
  // Copied only on failure and not cleared by a later success, so Error() has meaning only after a
  // failed call.
  error_ = library.Error();
  return false;
}

int Host::Start(Flavour flavour, const std::string& options, bool true_colour,
                const std::string& user) {
  using InitLogFileNameFn = void (*)();
  using UserIdFn = void (*)(const char*);
  // scanlib writes into the start-up record, proclib only reads it: each
  // export is called as the library defines it.
  using InitialiseFn =
      std::int32_t (*)(const ApCallbackFunctionTableType*, wint_DLLInitialiseType*);
  using ReadingInitialiseFn =
      std::int32_t (*)(const ApCallbackFunctionTableType*, const wint_DLLInitialiseType*);
  if (!Load(flavour)) return -1;
  Library& library = GetLibrary(flavour);
  auto init_log = library.Bind<InitLogFileNameFn>("dl_InitLogFileName");
  auto initialise = library.Bind<InitialiseFn>("dl_Initialise");
  auto user_id = user.empty() ? nullptr : library.Bind<UserIdFn>("dl_UserID");
  // Everything needed is checked before the first export is called, so no library is left half
  // started. dl_UserID counts only when a user was given.
  if (!init_log || !initialise || (!user.empty() && !user_id)) {
    error_ = std::string(LibraryName(flavour)) + " does not export " +
             (!init_log     ? "dl_InitLogFileName"
              : !initialise ? "dl_Initialise"
                            : "dl_UserID");
    return -1;
  }
  // The record is a member, so it outlives this call; starting the same library again refills it.
  wint_DLLInitialiseType& record = StartUpRecord(flavour);
  FillStartUpRecord(record, options, kHostWindowId, true_colour);
  init_log();
  if (user_id) user_id(user.c_str());
  const int answer = flavour == Flavour::kScan ? initialise(&For(flavour).Table(), &record)
                                               : reinterpret_cast<ReadingInitialiseFn>(initialise)(
                                                     &For(flavour).Table(), &record);
  using StartUpStringsFn = void (*)(wint_StartUpStringType*);
  auto start_up_strings = library.Bind<StartUpStringsFn>("dl_GetStartUpStrings");
  // This export is optional: without it the start still succeeds. A library that refused to start
  // is not asked.
  if (answer == 0 && start_up_strings) start_up_strings(&start_up_strings_);
  return answer;
}

}  // namespace vorlan::host
