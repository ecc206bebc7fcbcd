// The stand-in host application as a library: it loads scanlib and proclib,
// hands each its own callback table and start-up record, and answers what
// they ask from a script: prompts through the Script, message boxes through
// its ScriptedUi (installed as the process's UI service while the host
// lives). One Host per process at a time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/library.h"
#include "host/script.h"
#include "host/session.h"
#include "platform/ui.h"
#include "vorlan/startup.h"

namespace vorlan::host {

// The id of the host window that receives the board's messages.
inline constexpr std::uint32_t kHostWindowId = 1;

// Fills a start-up record: the option string (cut to 1023 characters), the
// host window, the true-colour flag; every other field 0.
void FillStartUpRecord(wint_DLLInitialiseType& record, const std::string& options,
                       std::uint32_t host_window, bool true_colour);

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Session& For(Flavour flavour) { return flavour == Flavour::kScan ? scan_ : proc_; }
  Session& Scan() { return scan_; }
  Session& Proc() { return proc_; }
  Script& GetScript() { return script_; }
  platform::ScriptedUi& Ui() { return ui_; }
  Library& GetLibrary(Flavour flavour) {
    return flavour == Flavour::kScan ? scan_library_ : proc_library_;
  }
  wint_DLLInitialiseType& StartUpRecord(Flavour flavour) {
    return flavour == Flavour::kScan ? scan_record_ : proc_record_;
  }

  // Echoes the texts the libraries show and the boxes they ask to `stream`
  // (nullptr: silent).
  void SetEcho(std::FILE* stream);

  // Opens the library; false with Error() set when it cannot be opened.
  bool Load(Flavour flavour);
  // Loads the library when needed, names its log (dl_InitLogFileName), names
  // the user who logged in (dl_UserID, when `user` is not empty) and starts it
  // (dl_Initialise with its callback table and a start-up record of
  // `options`); a started library then fills its texts of the start-up
  // window (dl_GetStartUpStrings). Returns dl_Initialise's answer (0 started,
  // 1 refused), or -1 with Error() set when the library or one of the
  // exports is missing.
  int Start(Flavour flavour, const std::string& options, bool true_colour = false,
            const std::string& user = {});
  // The texts of the start-up window, one record for both libraries.
  const wint_StartUpStringType& StartUpStrings() const { return start_up_strings_; }
  const std::string& Error() const { return error_; }

 private:
  Script script_;
  platform::ScriptedUi ui_;
  platform::UiService* previous_ui_ = nullptr;
  Session scan_{Flavour::kScan, script_};
  Session proc_{Flavour::kProc, script_};
  wint_DLLInitialiseType scan_record_{};
  wint_DLLInitialiseType proc_record_{};
  wint_StartUpStringType start_up_strings_;
  std::string error_;
  // Declared last: the libraries are unloaded before the sessions they call.
  Library scan_library_;
  Library proc_library_;
};

}  // namespace vorlan::host
