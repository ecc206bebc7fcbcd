/*
 * Checks that calling the mapping display, even with a null image, logs one program error that
 * names the missing feature.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_test_support.h"
#include "display/image_layout.h"

namespace {

using MissingDisplayFeatures = DisplayTest;

TEST_F(MissingDisplayFeatures, TheMappingDisplayRefusesByName) {
  DisplayCITSDataSet1(nullptr, 0);
  EXPECT_EQ(
      Errors(),
      (std::vector<std::string>{"Program error - Missing feature: Spectroscopy-mapping display"}));
}

}  // namespace
