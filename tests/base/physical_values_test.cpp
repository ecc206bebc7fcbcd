/*
 * Checks how raw 16-bit samples become physical values and how calibration converts those further.
 * A header supplies the data source, mode and value range; GetImageDataValue scales the raw number
 * between the two ends of the range and, when asked, passes the result through
 * ConvertPhysicalUnits. That conversion reads a calibration shared by the whole process, so the
 * tests change it with SetConversionCalibration and the fixture resets it around each test.
 * Expected values that differ between the two libraries are chosen by flavour constants.
 */
#include <cmath>
#include <memory>

#include "base/data_items.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/log_file.h"
#include "base/log_test_support.h"
#include "base/physical_values.h"

namespace {

class PhysicalValuesTest : public LogTest {
 protected:
  // The base setup comes first because it creates the product folder and the clock that logging
  // needs. The header then describes an ordinary image with valid scan parameters, and each test
  // changes only the fields it is about.
  void SetUp() override {
    LogTest::SetUp();
    dl_InitLogFileName();
    ResetConversionCalibration();
    InitImageHeader(h_.get(), 4, 4);
    h_->kind = 1;
    h_->source = 1;
    h_->mode = 3;
    h_->scanParamsValid = 1;
  }
  // The calibration outlives the fixture, so without this reset one test's factors would alter the
  // values in the next.
  void TearDown() override {
    ResetConversionCalibration();
    LogTest::TearDown();
  }
  // Sets the physical values that raw 0 and raw 65535 stand for; the samples between are scaled
  // from these two ends.
  void Range(f32 lo, f32 hi) {
    h_->dataAtRaw0 = lo;
    h_->dataAtRaw65535 = hi;
  }
  std::unique_ptr<ImageHeaderType> h_ = std::make_unique<ImageHeaderType>();
};

TEST_F(PhysicalValuesTest, LinearAndLogarithmicSources) {
  Range(-12.5f, 437.25f);
  EXPECT_EQ(GetImageDataValue(0, 0, h_.get()), -12.5f);
  EXPECT_EQ(GetImageDataValue(0, 65535, h_.get()), 437.25f);
  // This is an exact comparison, so the expected value must keep the same order of float
  // operations: multiply, divide, then add the offset.
  EXPECT_EQ(GetImageDataValue(0, 1000, h_.get()), 1000.0f * 449.75f / 65535.0f + -12.5f);

  // Source 3 is scaled logarithmically, so the middle of the raw range gives the geometric mean:
  // sqrt(0.01 * 100) = 1. A range entirely below zero works as well, but one that spans zero has
  // no logarithm and gives 0 for each raw value tried.
  h_->source = 3;
  Range(0.01f, 100.0f);
  EXPECT_FLOAT_EQ(GetImageDataValue(0, 0, h_.get()), 0.01f);
  EXPECT_FLOAT_EQ(GetImageDataValue(0, 65535, h_.get()), 100.0f);
  EXPECT_NEAR(GetImageDataValue(0, 32767, h_.get()), 1.0f, 1e-3);
  Range(-100.0f, -0.01f);
  EXPECT_FLOAT_EQ(GetImageDataValue(0, 0, h_.get()), -100.0f);
  EXPECT_FLOAT_EQ(GetImageDataValue(0, 65535, h_.get()), -0.01f);
  Range(-1.0f, 1.0f);
  for (i32 raw : {0, 100, 65535}) EXPECT_EQ(GetImageDataValue(0, raw, h_.get()), 0.0f);

  // Invalid scan parameters give 0 and FFT data gives the raw number itself, both without logging
  // an error. The unknown source 28 also gives 0 but is reported, so the empty error list is
  // checked just before it.
  h_->scanParamsValid = 0;
  EXPECT_EQ(GetImageDataValue(1, 40000, h_.get()), 0.0f);
  h_->scanParamsValid = 1;
  h_->fftData = 1;
  EXPECT_EQ(GetImageDataValue(1, 1234, h_.get()), 1234.0f);
  h_->fftData = 0;
  EXPECT_TRUE(Errors().empty());
  h_->source = 28;
  EXPECT_EQ(GetImageDataValue(1, 10, h_.get()), 0.0f);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Program error - GetImageDataValue DataSource=28"});
}

using vorlan::flavour::kConvertsCalculatedSources;
using vorlan::flavour::kGuardsCalibrationValues;

TEST_F(PhysicalValuesTest, ForceGroupWithGuards) {
  wint_SPMCalType c = ConversionCalibration();
  c.forceSwitch = 1;
  c.forceFactor1 = 2;
  c.forceFactor2 = 3;
  c.forceOffset = 1;
  SetConversionCalibration(c);
  h_->source = 8;
  // The offset is subtracted before both factors apply: (5 - 1) * 2 * 3 = 24, and back again 24 /
  // 6 + 1 = 5.
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), 24.0);
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 24, 1), 5.0);
  c.forceFactor1 = 0;  // zero guard
  SetConversionCalibration(c);
  // A guarded zero factor counts as 1, giving 4 * 1 * 3 = 12; unguarded, the result is 0. The
  // negative second factor below is likewise taken as 1, giving 4 * 2 = 8 in place of -24.
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), kGuardsCalibrationValues ? 12.0 : 0.0);
  c.forceFactor1 = 2;
  c.forceFactor2 = -3;  // positive guard
  SetConversionCalibration(c);
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), kGuardsCalibrationValues ? 8.0 : -24.0);
  c.forceFactor2 = 1;
  SetConversionCalibration(c);

  // Source 17 only in force and F-V curves, source 24 only outside them;
  // scanlib converts neither F-V curves nor the calculated source 24.
  h_->source = 17;
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), 5.0);
  h_->mode = 15;
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), 8.0);
  h_->mode = 60;
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), kConvertsCalculatedSources ? 8.0 : 5.0);
  h_->source = 24;
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), 5.0);
  h_->mode = 3;
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), kConvertsCalculatedSources ? 8.0 : 5.0);
  // With the group switched off the value passes through unchanged, even for a source and mode
  // that proclib converted just before.
  c.forceSwitch = 0;
  SetConversionCalibration(c);
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), 5.0);
}

TEST_F(PhysicalValuesTest, FrictionAndAmplitudeGroups) {
  wint_SPMCalType c = ConversionCalibration();
  c.frictionSwitch = 1;
  c.frictionOffset = 0;
  c.frictionFactor1 = 1e-6;
  c.frictionFactor2 = 0.001;
  c.frictionDivisor = 40;
  c.amplitudeSwitch = 1;
  c.amplitudeFactor = 2;
  c.amplitudeScale = 3;
  c.amplitudeDivisor = 0;  // guarded to 1
  c.amplitudeReference = 5;
  SetConversionCalibration(c);
  h_->source = 10;
  EXPECT_NEAR(ConvertPhysicalUnits(h_.get(), 80, 0), 1.0, 1e-12);
  EXPECT_NEAR(ConvertPhysicalUnits(h_.get(), 1.0, 1), 80.0, 1e-9);
  // Friction is converted in modes 3 and 16, while modes 15 and 21 return the value as it came in.
  h_->mode = 16;
  EXPECT_NEAR(ConvertPhysicalUnits(h_.get(), 80, 0), 1.0, 1e-12);
  h_->mode = 15;
  EXPECT_EQ(ConvertPhysicalUnits(h_.get(), 80, 0), 80.0);
  h_->mode = 21;
  EXPECT_EQ(ConvertPhysicalUnits(h_.get(), 80, 0), 80.0);

  // The amplitude is converted by proclib only.
  h_->mode = 3;
  h_->source = 18;
  // A value equal to the reference 5 converts to 0, and converting 0 back returns 5. The library
  // without this conversion returns both inputs unchanged.
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 5, 0), kConvertsCalculatedSources ? 0.0 : 5.0);
  EXPECT_DOUBLE_EQ(ConvertPhysicalUnits(h_.get(), 0, 1), kConvertsCalculatedSources ? 5.0 : 0.0);
  const f64 forward = ConvertPhysicalUnits(h_.get(), 7.5, 0);
  EXPECT_NEAR(ConvertPhysicalUnits(h_.get(), forward, 1), 7.5, 1e-12);

  // GetImageDataValue applies the conversion forward when asked.
  h_->source = 10;
  // With this range a raw number equals its data value, so the difference between the next two
  // results comes from the unit conversion alone.
  Range(0, 65535);
  EXPECT_FLOAT_EQ(GetImageDataValue(1, 80, h_.get()), 1.0f);
  EXPECT_FLOAT_EQ(GetImageDataValue(0, 80, h_.get()), 80.0f);
}

TEST_F(PhysicalValuesTest, HistogramFiltersAndPixelValue) {
  wint_SPMCalType c = ConversionCalibration();
  c.forceSwitch = 1;
  c.forceFactor1 = 2;
  c.forceFactor2 = 1;
  c.forceOffset = 0;
  SetConversionCalibration(c);
  h_->source = 8;
  // The two filters complement each other: one converts only histogram headers, kind 4, and the
  // other only the rest. Without a header both return the value unchanged. The factor of 2 makes
  // it visible: 3 becomes 6 forward and 1.5 in reverse.
  EXPECT_EQ(ConvertValueIfHistogram(nullptr, 3, 0), 3.0);
  EXPECT_EQ(ConvertValueUnlessHistogram(nullptr, 3, 0), 3.0);
  EXPECT_EQ(ConvertValueIfHistogram(h_.get(), 3, 0), 3.0);
  EXPECT_EQ(ConvertValueUnlessHistogram(h_.get(), 3, 0), 6.0);
  h_->kind = 4;
  EXPECT_EQ(ConvertValueIfHistogram(h_.get(), 3, 1), 1.5);
  EXPECT_EQ(ConvertValueUnlessHistogram(h_.get(), 3, 0), 3.0);

  ImageHeaderType* item = NewDataItem(nullptr);
  ASSERT_NE(item, nullptr);
  InitImageHeader(item, 4, 4);
  ASSERT_TRUE(AllocImageData(item));
  // Pixels are stored row by row, so column 2 of row 1 in a plane 4 wide is index 6.
  item->pixelData[1 * 4 + 2] = 300;
  SetCurrentData(item);
  h_->kind = 1;
  h_->source = 1;
  Range(0, 65535);
  // The sample is taken from the current data item while the scaling comes from the header passed
  // in, so both must be set up. Coordinates outside the plane give 0 on either side.
  EXPECT_EQ(GetPixelValue(2, 1, h_.get()), 300.0f);
  EXPECT_EQ(GetPixelValue(4, 3, h_.get()), 0.0f);  // outside the plane
  EXPECT_EQ(GetPixelValue(-1, 0, h_.get()), 0.0f);
  // The current item is shared state as well, so it is erased before the test ends.
  EraseCurrentData(item);
}

}  // namespace
