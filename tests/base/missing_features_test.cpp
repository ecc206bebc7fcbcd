#include "base/missing_features.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The system is complete: no module is missing, so no hook stands in for one
// and nothing refuses by name. A module left out again must show here.
TEST(MissingFeatures, NoneIsLeft) {
  std::string missing;
#define VORLAN_MISSING_LIST(id, name, hooks) missing += std::string(name) + "; ";
  VORLAN_MISSING_FEATURES(VORLAN_MISSING_LIST)
#undef VORLAN_MISSING_LIST
  EXPECT_EQ(missing, "");
}

}  // namespace
