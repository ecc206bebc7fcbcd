// Every test of this program runs in a started library (proclib's exports
// refuse until dl_Initialise returned 0): before the first test the library
// is started once through the stand-in host's table (StartProclibOnce). The
// refusals before the start are tested through the stand-in host itself
// (tests/e2e/proclib_guard_test.cpp).
#include <gtest/gtest.h>

#include "support/started_proclib.h"

namespace {

class StartedLibrary : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(StartProclibOnce()); }
};

[[maybe_unused]] ::testing::Environment* const kStarted =
    ::testing::AddGlobalTestEnvironment(new StartedLibrary);

}  // namespace
