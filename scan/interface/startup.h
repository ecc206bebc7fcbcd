// scanlib's life inside the host's process: the first call dl_Initialise
// with the start-up record and the callback table, the start-up routine that
// reads the options, opens the controller and the settings and offers to
// resume after a crash, the texts of the host's start-up window, and the last
// call dl_Finish with its shut-down.
#pragma once
#include <cstdint>

#include "base/types.h"
#include "vorlan/scanlib_startup.h"

// 0 started, 1 the controller did not open.
i16 StartUpScanLibrary(const char* options);
// 1 finished, 0 not.
i16 FinishScanLibrary();

// The library's copy of the host's start-up record (zero until dl_Initialise).
const wint_DLLInitialiseType& StartUpRecord();
