#include "base/missing_features.h"

#include <gtest/gtest.h>

#include "base/image_display_services.h"
#include "base/image_file_services.h"
#include "base/item_services.h"
#include "base/items_test_support.h"

namespace {

using MissingFeatures = ItemsTest;

// A module that is not built refuses by name: its caller gets the refusal's
// answer and the log names the feature.
TEST_F(MissingFeatures, StandInsRefuseByName) {
  EXPECT_FALSE(IsForceCurveItem(Image(nullptr, 4)));
  EXPECT_EQ(Reports("Missing feature: Force curves"), 1u);
}

}  // namespace
