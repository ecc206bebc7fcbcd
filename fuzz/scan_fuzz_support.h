// What scanlib's fuzz programs share: the controller opened once on a
// simulated board and the login "Admin", as the library's start-up leaves
// them before the host calls in.
#pragma once
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/daq_board.h"
#include "scan/hardware/controller_port.h"
#include "scan/interface/option_flags.h"
#include "scan/interface/settings_exports.h"

namespace vorlan::fuzz {

inline void StartScanLibrary() {
  static const bool started = [] {
    Env();
    ::unsetenv("VORLAN_DAQ");
    platform::DaqSimReset();
    platform::DaqSimSetBoard("DT3016");
    LibraryInitialised = 1;
    stm_init();
    dl_UserID("Admin");
    return true;
  }();
  (void)started;
}

}  // namespace vorlan::fuzz
