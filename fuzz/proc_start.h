// proclib's exports refuse until dl_Initialise returned 0: the
// fuzz programs that call them start the library once, as the stand-in
// host starts it (its callback table, a start-up record without options),
// in the fuzz product folder; the callback table is then emptied again, so
// the readers run without a host as before.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "host/host.h"
#include "host/session.h"
#include "proc/interface/ap_wrappers.h"
#include "vorlan/base_exports.h"
#include "vorlan/proclib.h"

namespace vorlan::fuzz {

// The process's environment with the library started, made on first use.
inline Environment& StartedEnv() {
  static Environment& env = []() -> Environment& {
    Environment& e = Env();
    const ApCallbackFunctionTableType table = host::MakeProcCallbackTable();
    wint_DLLInitialiseType record{};
    host::FillStartUpRecord(record, "", host::kHostWindowId, false);
    dl_InitLogFileName();
    if (dl_Initialise(&table, &record) != 0) {
      std::fprintf(stderr, "proclib did not start\n");
      std::abort();
    }
    const ApCallbackFunctionTableType empty{};
    (void)ApCopyCallbackTable(&empty);
    return e;
  }();
  return env;
}

}  // namespace vorlan::fuzz
