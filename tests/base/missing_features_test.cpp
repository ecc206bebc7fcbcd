#include "base/missing_features.h"

#include <gtest/gtest.h>

#include "base/items_test_support.h"

namespace {

using MissingFeatures = ItemsTest;

// A module that is not built refuses by name: the log names the feature.
TEST_F(MissingFeatures, RefusalNamesTheFeature) {
  RefuseMissingFeature(MissingFeature::kLMCSweeps);
  EXPECT_EQ(Reports("Missing feature: LMC sweeps at one place"), 1u);
}

}  // namespace
