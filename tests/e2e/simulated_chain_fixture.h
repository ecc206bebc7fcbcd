// The fixture of the chains a person walks through both libraries on the
// simulated instrument: a product folder of the test's own, the simulated
// board, host scripts run as `vorlan-host run` runs them, and proclib's
// exports bound from the host's loaded library.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/script_runner.h"
#include "support/host_run.h"
#include "vorlan/proclib_files.h"

class SimulatedChain : public HostRunTest<vorlan::host::Flavour::kProc> {
 protected:
  explicit SimulatedChain(std::string folder) : HostRunTest(std::move(folder)) {}
  void SetUp() override {
    HostRunTest::SetUp();
    ::setenv("VORLAN_DAQ", "sim", 1);
  }

  // A host script run to its end; a failure names what stopped it.
  bool RunScript(const char* name, const char* text) {
    vorlan::host::ScriptRunner runner(*host_, nullptr, home_);
    const bool ok = runner.RunText(name, text);
    EXPECT_TRUE(ok) << runner.Error();
    return ok;
  }

  ImageHeaderType* Current() {
    return Export<decltype(&dl_GetCurrentImagePtr)>("dl_GetCurrentImagePtr")();
  }
};

// The export `name` of the loaded proclib, bound.
#define EXPORT(name) Export<decltype(&name)>(#name)
