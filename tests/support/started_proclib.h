// proclib started in the test process, as the stand-in host starts it: its
// exports refuse until dl_Initialise returned 0. The start runs
// once per process (the library cannot start twice in one load) with the
// host's callback table and a start-up record without options, in a product
// folder of its own that is removed afterwards; VORLAN_HOME is then as it
// was and the callback table is empty again, so that each fixture installs
// the callbacks it answers. The program links the stand-in host.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/session.h"
#include "proc/interface/ap_wrappers.h"
#include "proc/interface/proc_frame.h"
#include "support/product_folder.h"
#include "vorlan/base_exports.h"
#include "vorlan/proclib.h"

// True once the library has started in this process.
inline bool StartProclibOnce() {
  static const bool started = [] {
    const char* previous = std::getenv("VORLAN_HOME");
    const std::optional<std::string> kept =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    const std::filesystem::path home = UseProductFolder("proc-start");
    const ApCallbackFunctionTableType table = vorlan::host::MakeProcCallbackTable();
    wint_DLLInitialiseType record{};
    vorlan::host::FillStartUpRecord(record, "", vorlan::host::kHostWindowId, false);
    dl_InitLogFileName();
    const bool answer = dl_Initialise(&table, &record) == 0;
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    std::filesystem::remove_all(home);
    if (kept)
      ::setenv("VORLAN_HOME", kept->c_str(), 1);
    else
      ::unsetenv("VORLAN_HOME");
    return answer && vorlan::proc::LibraryReady();
  }();
  return started;
}
