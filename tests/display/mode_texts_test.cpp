/*
 * Checks the texts built from an image header and from powers of ten: measurement-mode lines,
 * titles, units, prefixes and decimal counts. The fixture's header carries its fields from one
 * check to the next, so a later expectation depends on the assignments before it. Some units also
 * depend on the conversion calibration, which is shared state outside the header. Where the two
 * libraries differ, flavour constants choose the expected text.
 */
#include <cmath>
#include <memory>
#include <string>

#include "base/flavour.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "display/mode_texts.h"
#include "display_test_support.h"
#include "image_display_support.h"

namespace {

// Resets the calibration before and after a test, because switches set through Switches() would
// otherwise carry over to the next one. The header starts as a 512 x 512 image of source 1 with
// valid scan parameters.
class ModeTextsTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ResetConversionCalibration();
    InitImageHeader(h_.get(), 512, 512);
    h_->kind = 1;
    h_->source = 1;
    h_->scanParamsValid = 1;
  }
  void TearDown() override {
    ResetConversionCalibration();
    DisplayTest::TearDown();
  }
  std::string Mode() {
    std::string s;
    GetMeasurementModeStr(h_.get(), s);
    return s;
  }
  // Edits a copy of the calibration, so the three switches take effect when it is stored back and
  // the other values stay as they were.
  static void Switches(i16 force, i16 friction, i16 amplitude) {
    wint_SPMCalType c = ConversionCalibration();
    c.forceSwitch = force;
    c.frictionSwitch = friction;
    c.amplitudeSwitch = amplitude;
    SetConversionCalibration(c);
  }
  std::unique_ptr<ImageHeaderType> h_ = std::make_unique<ImageHeaderType>();
};

TEST_F(ModeTextsTest, MeasurementModeLines) {
  // scanlib spaces its line and names only what it acquires (no LMC mapping,
  // no threshold mark); proclib's line is closed up.
  const bool spaced = vorlan::flavour::kSpacedMeasurementLine;
  h_->mode = 3;
  h_->spmType = 1;
  h_->afmMode = 2;
  h_->scanDirection = 1;
  EXPECT_EQ(Mode(),
            spaced ? "Image(512): AFM AC : Topography(FW)" : "Image(512):AFM AC:Topography(FW)");
  h_->fftData = 1;
  EXPECT_EQ(Mode(), spaced ? "Image(512): AFM AC : FFT of Topography(FW)"
                           : "Image(512):AFM AC:FFT of Topography(FW)");
  h_->fftData = 0;
  // For modes 21 and 40 the closed-up form ends after the mode name, while the spaced form goes on
  // with method and signal.
  h_->mode = 21;
  EXPECT_EQ(Mode(), spaced ? "Frequency Sweep: AFM AC : Topography(FW)" : "Frequency Sweep");
  h_->mode = 40;
  EXPECT_EQ(Mode(), spaced ? "Phase Shift: AFM AC : Topography(FW)" : "Phase Shift");

  h_->mappingSet = 1;
  h_->mode = 11;
  h_->afmMode = 1;
  h_->mappingMode = 12;
  h_->source = 26;
  EXPECT_EQ(Mode(), spaced ? "SPS Mapping: AFM Contact : I-V Mapping(CITS)"
                           : "SPS Mapping:AFM Contact:I-V Mapping(CITS) (threshold)");
  // The mode is still 11: the mapping mode alone changes the heading to LMC-FC in the closed-up
  // form, and leaves the last part empty in the spaced one.
  h_->mappingMode = 51;
  EXPECT_EQ(Mode(), spaced ? "SPS Mapping: AFM Contact : "
                           : "LMC-FC Mapping:AFM Contact:Force Curve Mapping (threshold)");

  h_->mappingSet = 0;
  // Without a mapping set, mode 51 with this sub-mode gives an empty heading but keeps the colon,
  // and no error is logged.
  h_->mode = 51;
  h_->lmSubMode = 3;
  h_->source = 1;
  h_->scanDirection = 0;
  EXPECT_EQ(Mode(), spaced ? ": AFM Contact : Topography" : ":AFM Contact:Topography");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ModeTextsTest, TitlesByKindSourceAndDirection) {
  struct Case {
    u32 kind, source, mode;
    i16 direction;
    const char* title;
  } cases[] = {
      {2, 1, 15, 0, "Tip Displacement"},
      {3, 1, 3, 0, "TopographyProfile"},
      {1, 1, 3, 2, "Topography(BW)"},
      {4, 1, 3, 0, "Grey level histogram"},
      {7, 1, 3, 0, "RMS-DC(phase shift)"},
      {2, 10, 15, 0, "Friction Force"},
      {2, 5, 16, 0, "Aux2"},
      {1, 23, 3, 0,
       vorlan::flavour::kNamesOnlyAcquiredSignals ? "Unknown image type"
                                                  : "Suface Electrical Potential(Calc.)"},
      {1, 99, 3, 0, "Unknown image type"},
  };
  // One header serves the whole table, so a case sets all four fields it depends on.
  for (const Case& c : cases) {
    h_->kind = c.kind;
    h_->source = c.source;
    h_->mode = c.mode;
    h_->scanDirection = c.direction;
    EXPECT_STREQ(GetImageTitleStr(h_.get()), c.title) << c.kind << " " << c.source;
  }
  // Twist force: an LMC item of source 4 with both flags.
  h_->kind = 1;
  h_->source = 4;
  h_->mode = 51;
  h_->scanDirection = 0;
  h_->twistForceFlag1 = h_->twistForceFlag2 = 1;
  EXPECT_STREQ(GetImageTitleStr(h_.get()), "Twist Force");
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "nN");
  // An unknown kind keeps the buffer and adds the direction.
  h_->kind = 6;
  // The text before (FW) is what the last title call left in the buffer, so the twist-force check
  // has to run first.
  h_->scanDirection = 1;
  EXPECT_STREQ(GetImageTitleStr(h_.get()), "Twist Force(FW)");
  // The unknown source 99 got its title without a report; the unknown kind is the one that is
  // logged.
  EXPECT_EQ(WithoutPrefix(Errors()), std::vector<std::string>{"GetImageTitleStr ImType1=6"});
}

TEST_F(ModeTextsTest, UnitTextsByPower) {
  // Powers count from a base unit per quantity: nm for Z, so 3 is um and -6 is fm, and nA for
  // current, so 9 is A.
  EXPECT_STREQ(UnitsZ(3, 0), "um");
  EXPECT_STREQ(UnitsZ(3, 1), "um");
  EXPECT_STREQ(UnitsZ(-6, 0), "fm");
  EXPECT_STREQ(UnitsI(9, 0), "A");
  EXPECT_STREQ(UnitsV(6), "MV");
  EXPECT_STREQ(UnitsDegrees(-3), "mdeg");
  EXPECT_STREQ(UnitsFriction(0), "mV");
  EXPECT_STREQ(UnitsForce(0), "V");
  EXPECT_STREQ(UnitsRMS(-3), "mV");
  Switches(1, 1, 1);
  EXPECT_STREQ(UnitsFriction(0), "nN");
  EXPECT_STREQ(UnitsForce(-3), "pN");
  EXPECT_STREQ(UnitsRMS(9), "N");
  EXPECT_TRUE(Errors().empty());
  // A power without a unit text gives an empty string and one report, in call order. The valid
  // bias code 2 adds none.
  EXPECT_STREQ(UnitsZ(2, 0), "");
  EXPECT_STREQ(UnitsI(1, 5), "");
  EXPECT_STREQ(UnitsDegrees(3), "");
  EXPECT_STREQ(GetBiasSelectStr(3), "");
  EXPECT_STREQ(GetBiasSelectStr(2), "(Sample)");
  if constexpr (vorlan::flavour::kUnitReportsNameTheFlag)
    EXPECT_EQ(WithoutPrefix(Errors()),
              (std::vector<std::string>{"UnitsZ 2 0", "UnitsI 1 5", "UnitsDegrees 3",
                                        "GetBiasSelectStr 3"}));
  else
    EXPECT_EQ(
        WithoutPrefix(Errors()),
        (std::vector<std::string>{"UnitsZ 2", "UnitsI 1", "UnitsDegrees 3", "GetBiasSelectStr 3"}));
}

TEST_F(ModeTextsTest, ImageUnitBySourceAndKind) {
  h_->source = 8;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "V");
  Switches(1, 0, 0);
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "nN");
  // The calculated source 22 has a unit only where it is named.
  const bool calculated = !vorlan::flavour::kNamesOnlyAcquiredSignals;
  h_->source = 22;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 3), calculated ? "au" : "");
  h_->source = 11;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "deg");
  h_->kind = 4;  // a histogram has no unit whatever the source
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "");
  h_->kind = 2;
  h_->mode = 15;
  h_->source = 17;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "V");
  h_->kind = 1;
  // Invalid scan parameters give an empty unit silently, unlike an unknown source or a null
  // header, which are also reported.
  h_->scanParamsValid = 0;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "");
  h_->scanParamsValid = 1;
  h_->source = 40;
  EXPECT_STREQ(GetImageUnitStr(h_.get(), 0), "");
  EXPECT_STREQ(GetImageUnitStr(nullptr, 0), "");
  std::vector<std::string> expected{"GetImageUnitStr  DataSource=40", "GetImageUnitStr"};
  // Source 22 is queried before 40, so where it has no unit its report comes first.
  if (!calculated) expected.insert(expected.begin(), "GetImageUnitStr  DataSource=22");
  EXPECT_EQ(WithoutPrefix(Errors()), expected);
}

TEST_F(ModeTextsTest, PrefixPowerAndDecimals) {
  f64 f = 0;
  EXPECT_EQ(GetUnitPrefixPower(999.999, &f), 0);
  EXPECT_EQ(f, 1.0);
  EXPECT_EQ(GetUnitPrefixPower(1000, &f), 3);
  EXPECT_EQ(f, 1000.0);
  EXPECT_EQ(GetUnitPrefixPower(2e6, nullptr), 6);
  // By magnitude (scanlib) a negative value takes its prefix too, and from
  // 100 on no decimals; by signed value (proclib) it takes none.
  const bool magnitude = vorlan::flavour::kUnitPrefixByMagnitude;
  EXPECT_EQ(GetUnitPrefixPower(-5000, &f), magnitude ? 3 : 0);
  EXPECT_EQ(f, magnitude ? 1000.0 : 1.0);
  // Places shrink as the value grows: 3 for 0.5, 2 for 1 and 9.99, 1 for 10. The sign does not
  // matter in either flavour, so -20 gets 1, and NaN gets 3 like a small value.
  struct {
    f64 v;
    i32 d;
  } cases[] = {{150, magnitude ? 0 : 1},
               {10, 1},
               {9.99, 2},
               {1, 2},
               {0.5, 3},
               {-0.5, 3},
               {-20, 1},
               {NAN, 3}};
  for (auto c : cases) EXPECT_EQ(GetDecimalPlaces(c.v), c.d) << c.v;
}

}  // namespace
