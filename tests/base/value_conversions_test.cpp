/*
 * Checks the conversions between raw counts, header scale and calibrated units against values
 * worked out by hand.
 */
#include "base/value_conversions.h"

#include <gtest/gtest.h>

#include "base/image_header.h"

TEST(ValueConversions, DacCounts) {
  EXPECT_FLOAT_EQ(DacCountsToValue(32768, 1.0f, 0.0f), 10.0f);
  // -16384 counts are -5 where 32768 are 10; divided by 2 and raised by 500 / 1000 this gives -2.
  EXPECT_FLOAT_EQ(DacCountsToValue(-16384, 2.0f, 500.0f), -2.0f);
}

TEST(ValueConversions, CalibrationFactors) {
  ImageHeaderType h{};
  InitImageHeader(&h, 16, 16);
  h.calib0 = 4.0;
  h.calib1 = 2.0;
  h.calib2 = 3.0;
  h.calib3 = 6.0;
  h.calib4 = 5.0;
  const f64 units = HeaderScaleToUnits(&h, 1.0);
  EXPECT_DOUBLE_EQ(units, 2.0 * 5.0 * 0.14142135 * 3.0 / 6.0);
  EXPECT_DOUBLE_EQ(HeaderUnitsToScale(&h, units), 1.0);
  h.calib1 = 0.0;  // counts as 1.0 on the way back
  EXPECT_DOUBLE_EQ(HeaderUnitsToScale(&h, 1.0), 1.0 / 5.0 / 0.14142135 / 3.0 * 6.0);
  EXPECT_DOUBLE_EQ(HeaderCalib0Divide(&h, 8.0), 2.0);
  EXPECT_DOUBLE_EQ(HeaderCalib0Multiply(&h, 8.0), 32.0);
}
