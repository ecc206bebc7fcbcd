/*
 * Checks the axis titles and units derived from an image header for curves, histograms and other
 * plots. A test sets header fields on one shared item and compares the resulting text, with
 * separate expectations where the two libraries differ. Force titles also depend on a global
 * conversion calibration, which is reset around each test. Unknown combinations are checked
 * through the error log as well as the returned text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/flavour.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "chart_test_support.h"
#include "display/mode_texts.h"
#include "display/spec_axis_titles.h"

namespace {

// scanlib writes its X units without a space before the bracket.
constexpr bool kScan = vorlan::flavour::kScanLib;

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
  // The local buffer has 200 bytes, so size must not exceed that. Smaller sizes test how the title
  // is cut.
  std::string YTitle(i16 size = 200) {
    char buffer[200];
    GetSpecYTitle(item_.get(), buffer, size);
    return buffer;
  }
  // Clears the old codes first, so a shorter list leaves none of a longer one behind.
  void History(std::initializer_list<u8> codes) {
    std::memset(item_->history, 0, sizeof item_->history);
    std::copy(codes.begin(), codes.end(), item_->history);
  }
  // The text must be shorter than 80 characters to keep a zero after it; a longer one would run
  // past the field.
  void SetOverride(char (&field)[80], const char* text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text, std::strlen(text));
  }

  std::unique_ptr<ImageHeaderType> item_;
};

// Codes are applied from first to last, each wrapping the title so far, so the last is outermost.
// In {56, 3, 78} the 3 adds nothing, 56 gives the inner d2 and 78 the outer dLn.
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
  // The bare title has 18 characters and each d()/dV adds 6. At 24 the second code still applies;
  // at 30 the third does not.
  EXPECT_EQ(YTitle(40), "d(d(Linear Current[nA])/dV)/dV");
  // Nine characters and the terminator fill the ten bytes.
  EXPECT_EQ(YTitle(10), "Linear Cu");

  item_->kind = kKindFrequencySweep;
  History({});
  EXPECT_EQ(YTitle(), "Linear Current");

  char buffer[8] = "x";
  // Without a header the buffer is still written, so the old "x" does not survive.
  GetSpecYTitle(nullptr, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

// A blank override, of spaces or tabs, counts as none. A real one is used as it stands: the
// derivative code 55 is still set, yet "Conductance" is not wrapped.
TEST_F(SpecAxisTitles, OverridesWinUnlessBlank) {
  History({55});
  SetOverride(item_->yAxisTitle, "   ");
  SetOverride(item_->xAxisTitle, " \t ");
  EXPECT_EQ(YTitle(), "d(Linear Current[nA])/dV");
  EXPECT_STREQ(GetSpecXTitle(2, item_.get()), "Bias Voltage [V]");
  SetOverride(item_->yAxisTitle, "Conductance");
  std::memset(item_->xAxisTitle, 'x', sizeof item_->xAxisTitle);  // no terminator
  EXPECT_EQ(YTitle(), "Conductance");
  // All 80 bytes are 'x', and the title is cut to 79 to leave room for a terminator.
  EXPECT_EQ(std::string(GetSpecXTitle(2, item_.get())), std::string(79, 'x'));
  // Images keep the derived titles.
  item_->kind = kKindImage;
  EXPECT_STREQ(GetSpecXTitle(3, item_.get()), kScan ? "Distance[nm]" : "Distance [nm]");
}

TEST_F(SpecAxisTitles, XTitlesByKindModeAndSource) {
  struct Case {
    i32 kind;
    u32 mode, mappingMode, lmSubMode, quantity, source;
    // The titles differ by library, while the bare unit in the last column is the same in both,
    // even where scanlib has no title.
    const char* proc;  // the title in each library
    const char* scan;
    const char* unit;
  };
  const Case cases[] = {
      {2, 13, 0, 0, 0, 0, "Bias Voltage [V]", "Bias Voltage [V]", "V"},
      {2, 60, 0, 0, 0, 0, "Bias Voltage [V]", "", "V"},
      {2, 15, 0, 0, 0, 0, "Probe Displacement [nm]", "Probe Displacement [nm]", "nm"},
      {2, 71, 0, 0, 0, 0, "Frequency [Hz]", "", "Hz"},
      {2, 51, 0, 2, 0, 0, "Frequency [Hz]", "", "Hz"},
      {2, 51, 0, 4, 0, 0, "LM Amplitude [nm]", "", "nm"},
      {2, 51, 0, 8, 2, 0, "Bias Voltage [V]", "", "au"},
      {2, 51, 0, 8, 1, 0, "Probe Displacement [nm]", "", "au"},
      {2, 40, 0, 0, 0, 0, "au", "", "au"},
      {3, 0, 0, 0, 0, 0, "Distance [nm]", "Distance[nm]", "nm"},
      {4, 0, 0, 0, 0, 0, "Grey Level", "Grey Level", ""},
      {4, 0, 0, 0, 0, 1, "Height [nm]", "Height[nm]", "nm"},
      {4, 0, 0, 0, 0, 8, "Current [nA]", "Current[nA]", "nA"},
      {4, 0, 0, 0, 0, 0x40000, "Volts [V]", "Volts[V]", "V"},
      {5, 0, 0, 0, 0, 0, "Frequency [Hz]", "Frequency[Hz]", "Hz"},
      {6, 0, 0, 0, 0, 0, "au", "", "au"},
      {7, 0, 0, 0, 0, 0, "Phase [deg]", "Phase[deg]", "deg"},
      {9, 0, 0, 0, 0, 0, "Scan Distance [nm]", "Scan Distance [nm]", "nm"},
  };
  for (const Case& c : cases) {
    item_->mode = c.mode;
    item_->mappingMode = c.mappingMode;
    item_->lmSubMode = c.lmSubMode;
    item_->adcSourceBit = c.source;
    // The quantity is written at its byte offset in the header. It decides the title only in the
    // rows with mode 51 and sub-mode 8, where 2 gives the bias and 1 the displacement.
    std::memcpy(reinterpret_cast<u8*>(item_.get()) + 3328, &c.quantity, 4);
    EXPECT_STREQ(GetSpecXTitle(c.kind, item_.get()), kScan ? c.scan : c.proc)
        << c.kind << " " << c.mode;
    EXPECT_STREQ(GetSpecXTitleForType(c.kind, item_.get()), c.unit) << c.kind << " " << c.mode;
  }
  // The one source each library alone titles: proclib's force-curve mapping
  // volts, scanlib's frequency.
  item_->adcSourceBit = kScan ? 0x400000 : 0x600001;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), kScan ? "Frequency[Hz]" : "Volts [V]");
  // None of the cases so far is an error, including those that yield "au" or an empty title. The
  // log must be empty here for the exact list below to hold.
  EXPECT_TRUE(Errors().empty());

  // Kind 1: only mapping images, by their mapping mode, and only in proclib.
  item_->mode = 11;
  item_->mappingMode = 14;
  EXPECT_STREQ(GetSpecXTitle(1, item_.get()), kScan ? "" : "Probe Displacement [nm]");
  item_->mode = 12;
  EXPECT_STREQ(GetSpecXTitle(1, item_.get()), kScan ? "" : "au");
  EXPECT_STREQ(GetSpecXTitleForType(1, item_.get()), "au");
  item_->adcSourceBit = 999;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), "Grey Level");
  EXPECT_STREQ(GetSpecXTitleForType(4, item_.get()), "");
  std::vector<std::string> expected{"Program error - XTitle t1=1", "Program error - XTitle t1=1",
                                    "Program error - XTitle adcsrc = 999",
                                    "Program error - XTitle adcsrc = 999"};
  // scanlib also reports the mode 11 call, which proclib can title, so it logs three kind 1 errors
  // instead of two.
  if (kScan) expected.insert(expected.begin(), "Program error - XTitle t1=1");
  EXPECT_EQ(Errors(), expected);
}

// Each switch affects its own source only: after frictionSwitch turns source 32 into force, source
// 16 still reads volts until forceSwitch is set. Changes to the local copy take effect only once
// SetConversionCalibration is called.
TEST_F(SpecAxisTitles, HistogramForceTitlesFollowTheCalibration) {
  const char* volts = kScan ? "Volts[V]" : "Volts [V]";
  const char* force = kScan ? "Force[nN]" : "Force [nN]";
  item_->adcSourceBit = 32;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), volts);
  wint_SPMCalType cal = ConversionCalibration();
  cal.frictionSwitch = 1;
  SetConversionCalibration(cal);
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), force);
  EXPECT_STREQ(GetSpecXTitleForType(4, item_.get()), UnitsFriction(0));
  item_->adcSourceBit = 16;
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), volts);
  cal.forceSwitch = 1;
  SetConversionCalibration(cal);
  EXPECT_STREQ(GetSpecXTitle(4, item_.get()), force);
  // The amplitude's force is proclib's only; scanlib knows no histogram of it.
  if (!kScan) {
    item_->adcSourceBit = 128;
    cal.amplitudeSwitch = 1;
    SetConversionCalibration(cal);
    EXPECT_STREQ(GetSpecXTitle(4, item_.get()), force);
  }
}

}  // namespace
