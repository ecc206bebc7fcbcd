// The data report of an item: each line at its place in the report record,
// formatted from the item's header, which the report only reads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/afm_modes.h"
#include "image_ops_test_support.h"
#include "proc/interface/analysis_state.h"
#include "vorlan/proclib_report.h"
#include "vorlan/profile_records.h"

namespace {

// Checks a report as raw bytes: a test sets header fields of an item, Report() fills one record
// from that item, and Line() reads the text at a byte offset in it, so both wording and layout are
// pinned. The record and the profile belong to the fixture and are reused, so Line() shows the
// latest Report() call, and a header change shows up only after another one.
class DataReport : public ImageOpsTest {
 protected:
  void SetUp() override {
    ImageOpsTest::SetUp();
    // Reporting an image leaves it as the profile image, state outside the fixture, so it is reset
    // before and after each test.
    ResetProfileDialogs();
  }
  void TearDown() override {
    ResetProfileDialogs();
    ImageOpsTest::TearDown();
  }
  // A current AFM image with valid scan parameters.
  ImageHeaderType* Scan(int nx = 256, int ny = 256) {
    ImageHeaderType* im = Source(nx, ny, Random(nx, ny, 2));
    im->scanParamsValid = 1;
    im->source = 1;
    im->spmType = 1;
    im->afmMode = vorlan::afm::kContact;
    // Scan sizes are in nanometres: 1000 is reported as 1.00 um.
    im->scanSizeX = im->scanSizeY = 1000.0f;
    // Milliseconds; a value below 1, such as 0.5, is reported as 500.00 us.
    im->clockPeriod = 2.0f;
    im->acqRevNo = 700;
    return im;
  }
  // Without an item the report is of the current one.
  const wint_ReportSPMParam& Report(ImageHeaderType* item = nullptr) {
    // The filler makes an expected "" meaningful: a line the report left unwritten would read as a
    // run of z, not as empty.
    std::memset(rep_.get(), 'z', sizeof *rep_);
    dl_GetReport(item, rep_.get(), profile_.get());
    return *rep_;
  }
  // Copies up to the first zero byte, so the result outlives the next Report().
  std::string Line(std::size_t offset) const {
    return reinterpret_cast<const char*>(rep_.get()) + offset;
  }
  std::unique_ptr<wint_ReportSPMParam> rep_ = std::make_unique<wint_ReportSPMParam>();
  std::unique_ptr<wint_ProfileType> profile_ = std::make_unique<wint_ProfileType>();
};

TEST_F(DataReport, AnImageReportsItsSizesAndPrepareTheProfile) {
  ImageHeaderType* im = Scan();
  std::strcpy(im->path, "C:\\data\\scan7.tif");
  // Day, month, year: printed in the reverse order, as 2024-03-05.
  im->createdDate = {5, 3, 2024, 0};
  im->createdTime = {9, 8, 7, 0};
  im->biasVoltage = 0.5f;
  im->setPoint = 1.25f;
  std::strcpy(im->comment[0], "tip A");
  // Comment 1 stays empty, so its place at 926 must be blank and the third comment must not move
  // up.
  std::strcpy(im->comment[2], "third");
  Source(8, 8, Random(8, 8, 1));  // another item is current
  const wint_ReportSPMParam& r = Report(im);
  EXPECT_EQ(GetCurrentData(), im);
  EXPECT_EQ(r.isImage, 1);
  EXPECT_EQ(r.hasMapping, 0);
  EXPECT_EQ(ProfileImage(), im);
  EXPECT_STREQ(profile_->title.c_str(), "scan 7");
  EXPECT_EQ(Line(8), "scan 7");
  EXPECT_EQ(Line(49), "Filename :  C:\\data\\scan7.tif");
  EXPECT_EQ(Line(309), "Created on 2024-03-05 at 09:08:07 ");
  EXPECT_EQ(Line(437), "") << "no spectroscopy point";
  EXPECT_EQ(Line(501), "Image size : 1.00 x 1.00 um");
  EXPECT_EQ(Line(629), "Reference : 1.25 V");
  EXPECT_EQ(Line(693), "Bias Voltage : 0.500 V ");
  EXPECT_EQ(Line(757), "No of pixels (256,256)");
  EXPECT_EQ(Line(821), "General :      ");
  EXPECT_EQ(Line(885), "tip A");
  EXPECT_EQ(Line(926), "");
  EXPECT_EQ(Line(967), "third");
  EXPECT_EQ(Line(1090), "SPM Params :");
  EXPECT_EQ(Line(1154), "Clock speed : 2.00 ms");
  EXPECT_EQ(Line(1218), "Image Angle : 0deg");
  EXPECT_EQ(Line(1346), "") << "no filter lines for this revision";
  EXPECT_EQ(Line(1666), "") << "no cantilever lines in contact mode";
  EXPECT_EQ(Line(4290), "");
}

TEST_F(DataReport, ASpectrumLeavesTheProfileAlone) {
  ImageHeaderType* s = Spectrum(nullptr, 512);
  s->clockPeriod = 0.5f;
  s->stsPointX = 10;
  s->stsPointY = 20;
  // A route end of -1 means a single point; with an end set below, the same line describes a
  // route.
  s->routeEndX = s->routeEndY = -1;
  profile_->title.Assign("untouched");
  const wint_ReportSPMParam& r = Report(s);
  EXPECT_EQ(r.isImage, 0);
  EXPECT_STREQ(profile_->title.c_str(), "untouched");
  EXPECT_EQ(Line(437), "STS taken over image at (10,20)");
  EXPECT_EQ(Line(757), "No of points : 512");
  EXPECT_EQ(Line(1154), "Clock speed : 500.00 us");
  EXPECT_EQ(Line(1218), "") << "no image angle for a spectrum";
  s->routeEndX = 30;
  s->routeEndY = 40;
  Report(s);
  EXPECT_EQ(Line(437), "Scan Route (10, 20)-(30, 40)");
}

TEST_F(DataReport, MappingSetCountsItsImages) {
  ImageHeaderType* im = Scan();
  FakeMappingSet set(256);
  const i16 images = 64;
  // The image count is the 16-bit value at byte 2 of the set; it becomes the third number of the
  // pixel line.
  std::memcpy(set.bytes + 2, &images, sizeof images);
  im->mappingSet = 1;
  im->mappingSetData = set.get();
  EXPECT_EQ(Report().hasMapping, 1);
  EXPECT_EQ(Line(757), "No of pixels (256,256, 64)");
  // The set is local to this test and the item is not, so the pointer is cleared before the set
  // goes.
  im->mappingSet = 0;
  im->mappingSetData = nullptr;
}

TEST_F(DataReport, ImageOffsetsInTheirUnit) {
  // Both offsets share one unit. In the first row 1500 alone does not bring micrometres, since 200
  // stays in nm; with 2000 beside it, 1500 becomes 1.50 um.
  const struct {
    f32 x, y;
    const char* text;
  } cases[] = {{1500, 200, "Image Offset : 1500.0 x 200.0 nm"},
               {1500, 2000, "Image Offset : 1.50 x 2.00 um"},
               {2e6f, 3e6f, "Image Offset : 2.00 x 3.00 mm"}};
  ImageHeaderType* im = Scan();
  for (const auto& c : cases) {
    im->offsetX = c.x;
    im->offsetY = c.y;
    Report();
    EXPECT_EQ(Line(1602), c.text);
  }
}

TEST_F(DataReport, LockInAndTemperatureTexts) {
  ImageHeaderType* im = Scan();
  im->source = 4;  // a lock-in output
  im->lockInValid = 1;
  im->lockInModel = 7265;
  im->lockInHarmonic = 1;
  im->lockInOutput = 2;
  // 0.0005 has a text of its own, 500uV. 0.0007 has none and leaves the bare label, while the time
  // constant 0.000015 gives Min.
  const struct {
    f64 sensitivity, timeConstant;
    const char *sensitivityText, *timeText;
  } cases[] = {{0.0005, 0.001, "Sensitivity 500uV", "Time Constant 1ms"},
               {0.0007, 0.000015, "Sensitivity ", "Time Constant Min"}};
  for (const auto& c : cases) {
    im->lockInSensitivity = c.sensitivity;
    im->lockInTimeConstant = c.timeConstant;
    Report();
    EXPECT_EQ(Line(3202), c.sensitivityText);
    EXPECT_EQ(Line(3266), c.timeText);
  }
  EXPECT_EQ(Line(3074), "LIA PARAMs :");
  EXPECT_EQ(Line(3138), "Model name MODEL 7265");
  // The stored harmonic counts from zero: 1 is printed as 2F.
  EXPECT_EQ(Line(3394), "Reference Frequency 2F");
  EXPECT_EQ(Line(3458), "Output Type Mag/Phase");

  im->tempValid = 1;
  im->holderType = 1;
  im->tempUnit = 1;
  im->tempSpecimen = 20.0f;
  im->tempOffset = 1.5f;
  im->pidP = 2.5f;
  im->pidI = 3;
  im->pidD = 4;
  Report();
  EXPECT_EQ(Line(3714), "Holder Type Cooling Holder");
  // The specimen's 20.0 degrees Celsius is converted to kelvin; the offset is a difference and
  // stays 1.5 in either scale.
  EXPECT_EQ(Line(3778), "Specimen Temperature 293.1 [K]");
  EXPECT_EQ(Line(3906), "Offset Temperature 1.5 [K]");
  EXPECT_EQ(Line(3970), "Control Stop OFF");
  EXPECT_EQ(Line(4034), "PID Gains P:2.5 I:3 D:4");
  im->tempUnit = 0;
  Report();
  // The literal is split because C is a hex digit and would be read as part of the \xB0 escape.
  EXPECT_EQ(Line(3778),
            "Specimen Temperature 20.0 [\xB0"
            "C]");
}

TEST_F(DataReport, CantileverLinesByAmplifierAndMode) {
  ImageHeaderType* im = Scan();
  im->cantileverPeakFreq = 300.0f;
  im->phaseShift = 0.01;
  Report();
  EXPECT_EQ(Line(1666), "") << "contact mode";
  // The mode is still contact here: the sweep kind alone brings the cantilever lines.
  im->kind = 5;  // a frequency sweep
  Report();
  EXPECT_EQ(Line(1666), "CANTILEVER :");
  EXPECT_EQ(Line(1730), "Peak Frequency : 300.000 [kHz]");
  EXPECT_EQ(Line(1794), "Q Factor : Unknown");
  EXPECT_EQ(Line(1922), "") << "a sweep has no frequency line";
  EXPECT_EQ(Line(2370), "RMS Filter : Normal");
  EXPECT_EQ(im->phaseShift, 0.01) << "the report changes nothing stored";

  // Back to a kind that gave no lines in contact mode, so the mode must bring them now.
  im->kind = 1;
  im->afmMode = vorlan::afm::kNcAfm;
  im->dynamicRange = 50;
  Report();
  EXPECT_EQ(Line(1922), "Center Freq. : 0.000 [kHz]");
  EXPECT_EQ(Line(2562), "Dynamic Range : 50 [Hz]");
  EXPECT_EQ(Line(2754), "Beat Noise : OFF");

  // Second generation, PLL on.
  im->oscValid = 1;
  im->cantileverSwitch = 1;
  im->pllSwitch = 1;
  im->pllRangeCode = 10;
  im->pllFilterSwitch = 1;
  im->pllFilter = 2;
  Report();
  // dynamicRange still holds 50, so 238 comes from the PLL range code. The literal is split to
  // keep the digits out of the hex escape.
  EXPECT_EQ(Line(2562),
            "Dynamic Range : \x81\x7D"
            "238 [Hz]");
  EXPECT_EQ(Line(4226), "PLL Filter : Lag/Leed Filter(fp=29Hz, fz=72Hz)");
  EXPECT_EQ(Line(4290), "AGC : OFF");
  EXPECT_EQ(Line(4098), "Band Pass Filter : OFF");
  im->pllSwitch = 0;
  Report();
  EXPECT_EQ(Line(1666), "CANTILEVER :");
  EXPECT_EQ(Line(1858), "") << "nothing more with the PLL off";
}

}  // namespace
