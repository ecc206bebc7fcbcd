#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/image_header.h"
#include "base/physical_values.h"
#include "chart_test_support.h"
#include "display/mode_texts.h"
#include "display/spec_axis_titles.h"

namespace {

class SpecAxisTitles : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    ResetConversionCalibration();
    item_ = std::make_unique<ImageHeaderType>();
    item_->kind = kKindCurve;
    item_->mode = 12;
    item_->source = 2;  // linear current
    item_->scanParamsValid = 1;
  }
  void TearDown() override {
    ResetConversionCalibration();
    ChartFixture::TearDown();
  }
  std::string YTitle(i16 size = 200) {
    char buffer[200];
    GetSpecYTitle(item_.get(), buffer, size);
    return buffer;
  }
  void History(std::initializer_list<u8> codes) {
    std::memset(item_->history, 0, sizeof item_->history);
    std::copy(codes.begin(), codes.end(), item_->history);
  }
  void SetOverride(char (&field)[80], const char* text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::strlen(text));
  }

  std::unique_ptr<ImageHeaderType> item_;
};

TEST_F(SpecAxisTitles, DerivativesWrapTheTitle) {
  EXPECT_EQ(YTitle(), "Linear Current[nA]");
  History({55, 55});
  EXPECT_EQ(YTitle(), "d(d(Linear Current[nA])/dV)/dV");
  History({56, 3, 78});
  EXPECT_EQ(YTitle(), "dLn(d2(Linear Current[nA])/d2V)/dLnV");
  History({79});
  EXPECT_EQ(YTitle(), "d2Ln(Linear Current[nA])/d2LnV");
  // From 25 characters on (size 40) the remaining codes are ignored.
  History({55, 55, 55});
  EXPECT_EQ(YTitle(40), "d(d(Linear Current[nA])/dV)/dV");
  EXPECT_EQ(YTitle(10), "Linear Cu");

  item_->kind = kKindFrequencySweep;
  History({});
  EXPECT_EQ(YTitle(), "Linear Current");

  char buffer[8] = "x";
  GetSpecYTitle(nullptr, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SpecAxisTitles, OverridesWinUnlessBlank) {
  History({55});
  SetOverride(item_->yAxisTitle, "   ");
  SetOverride(item_->xAxisTitle, " \t ");
  EXPECT_EQ(YTitle(), "d(Linear Current[nA])/dV");
  EXPECT_STREQ(GetSpecXTitle(2, item_.get()), "Bias Voltage [V]");
  SetOverride(item_->yAxisTitle, "Conductance");
  std::memset(item_->xAxisTitle, 'x', sizeof item_->xAxisTitle);  // no terminator
  EXPECT_EQ(YTitle(), "Conductance");
  EXPECT_EQ(std::string(GetSpecXTitle(2, item_.get())), std::string(79, 'x'));
  // Images keep the derived titles.
  item_->kind = kKindImage;
  EXPECT_STREQ(GetSpecXTitle(3, item_.get()), "Distance [nm]");
}

TEST_F(SpecAxisTitles, XTitlesByKindModeAndSource) {
  struct Case {
    i32 kind;
    u32 mode, mappingMode, lmSubMode, quantity, source;
    const char* title;
    const char* unit;
  };
  const Case cases[] = {
      {2, 13, 0, 0, 0, 0, "Bias Voltage [V]", "V"},
      {2, 60, 0, 0, 0, 0, "Bias Voltage [V]", "V"},
      {2, 15, 0, 0, 0, 0, "Probe Displacement [nm]", "nm"},
      {2, 71, 0, 0, 0, 0, "Frequency [Hz]", "Hz"},
      {2, 51, 0, 2, 0, 0, "Frequency [Hz]", "Hz"},
      {2, 51, 0, 4, 0, 0, "LM Amplitude [nm]", "nm"},
      {2, 51, 0, 8, 2, 0, "Bias Voltage [V]", "au"},
      {2, 51, 0, 8, 1, 0, "Probe Displacement [nm]", "au"},
      {2, 40, 0, 0, 0, 0, "au", "au"},
      {3, 0, 0, 0, 0, 0, "Distance [nm]", "nm"},
      {4, 0, 0, 0, 0, 0, "Grey Level", ""},
      {4, 0, 0, 0, 0, 1, "Height [nm]", "nm"},
      {4, 0, 0, 0, 0, 8, "Current [nA]", "nA"},
      {4, 0, 0, 0, 0, 0x600001, "Volts [V]", "V"},
      {5, 0, 0, 0, 0, 0, "Frequency [Hz]", "Hz"},
      {6, 0, 0, 0, 0, 0, "au", "au"},
      {7, 0, 0, 0, 0, 0, "Phase [deg]", "deg"},
      {9, 0, 0, 0, 0, 0, "Scan Distance [nm]", "nm"},
  };
  for (const Case& c : cases) {
    item_->mode = c.mode;
    item_->mappingMode = c.mappingMode;
    item_->lmSubMode = c.lmSubMode;
    item_->adcSourceBit = c.source;
    std::memcpy(reinterpret_cast<u8*>(item_.get()) + 3328, &c.quantity, 4);
    EXPECT_STREQ(GetSpecXTitle(c.kind, item_.get()), c.title) << c.kind << " " << c.mode;
    EXPECT_STREQ(GetSpecXTitleForType(c.kind, item_.get()), c.unit) << c.kind << " " << c.mode;
  }
  EXPECT_TRUE(Errors().empty());

  // Kind 1: only mapping images, by their mapping mode.
  item_->mode = 11;
  item_->mappingMode = 14;
  EXPECT_STREQ(GetSpecXTitle(1, item_.get()), "Probe Displacement [nm]");
  item_->mode = 12;
  EXPECT_STREQ(GetSpecXTitle(1, item_.get()), "au");
  EXPECT_STREQ(GetSpecXTitleForType(1, item_.get()), "au");
  item_->adcSourceBit = 999;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Grey Level");
  EXPECT_STREQ(GetSpecXTitleForType(4, item_.get()), "");
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"Program error - XTitle t1=1", "Program error - XTitle t1=1",
                                      "Program error - XTitle adcsrc = 999",
                                      "Program error - XTitle adcsrc = 999"}));
}

TEST_F(SpecAxisTitles, HistogramForceTitlesFollowTheCalibration) {
  item_->adcSourceBit = 32;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Volts [V]");
  wint_SPMCalType cal = ConversionCalibration();
  cal.frictionSwitch = 1;
  SetConversionCalibration(cal);
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Force [nN]");
  EXPECT_STREQ(GetSpecXTitleForType(4, item_.get()), UnitsFriction(0));
  item_->adcSourceBit = 16;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Volts [V]");
  item_->adcSourceBit = 128;
  cal.amplitudeSwitch = 1;
  SetConversionCalibration(cal);
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Force [nN]");
}

}  // namespace
