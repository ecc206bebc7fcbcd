// What scanlib's fuzz programs share: the controller opened once on a
// simulated board and the login "Admin", as the library's start-up leaves
// them before the host calls in.
#pragma once
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/daq_board.h"
#include "platform/kolt_unit.h"
#include "platform/sim_controller.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/option_flags.h"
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

// Ends one input: the data items and the logs as Environment::Reset leaves
// them, and the simulated instrument's journals of what it was sent emptied,
// which otherwise grow by every controller word of every input.
inline void EndScanInput() {
  Env().Reset();
  platform::DaqSimClearWrites();
  platform::SimControllerInstance().ClearJournal();
  KOLTParam.ClearCalls();
}

}  // namespace vorlan::fuzz
