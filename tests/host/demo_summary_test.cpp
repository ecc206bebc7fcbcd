// The demo summary's figures on results whose answer is known: a fitted
// sinh scale, the step height of a staircase across either axis, the
// numbers of a roughness file and the boxes of a particle statistics file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/demo_summary.h"

namespace {

namespace vh = vorlan::host;

TEST(DemoSummary, SinhScaleIsFoundOverTheCurvesRamp) {
  struct Case {
    double v0, g, end;
    int points;
  };
  for (const Case& c :
       {Case{0.5, 1.0, 1.0, 128}, Case{0.2, 3.0, 0.6, 32}, Case{1.0, 0.5, 1.0, 16}}) {
    vh::OpenedCurve curve;
    for (int i = 0; i < c.points; ++i) {
      const double v = -c.end + 2 * c.end * i / c.points;
      curve.x.push_back(v);
      curve.y.push_back(c.g * std::sinh(v / c.v0) + (i % 2 ? 1e-4 : -1e-4));
    }
    EXPECT_NEAR(vh::SinhScale(curve), c.v0, 0.01 * c.v0) << c.v0;
  }
  EXPECT_EQ(vh::SinhScale(vh::OpenedCurve{{0, 1}, {0, 1}, ""}), 0) << "too few points";
  EXPECT_EQ(vh::SinhScale(vh::OpenedCurve{{0, 0, 0}, {1, 2, 3}, ""}), 0) << "no bias";
}

// Terraces 20 pixels wide rising by `step`, with a small corrugation, along
// X or along Y (the image rotated).
vh::OpenedImage Staircase(double step, bool along_x) {
  vh::OpenedImage image{"stairs.tif", 100, 80, 100, 80, {}};
  for (int y = 0; y < image.ny; ++y)
    for (int x = 0; x < image.nx; ++x) {
      const int across = along_x ? x : y;
      image.z.push_back(step * (across / 20) + 0.01 * std::cos(2.1 * x) * std::cos(1.7 * y));
    }
  return image;
}

TEST(DemoSummary, StepHeightAcrossEitherAxis) {
  EXPECT_NEAR(vh::StepHeight(Staircase(0.31, true)), 0.31, 0.03);
  EXPECT_NEAR(vh::StepHeight(Staircase(0.31, false)), 0.31, 0.03);
  EXPECT_NEAR(vh::StepHeight(Staircase(-0.5, true)), 0.5, 0.03) << "steps down count alike";
  vh::OpenedImage flat{"flat.tif", 10, 10, 10, 10, std::vector<double>(100, 1.0)};
  EXPECT_EQ(vh::StepHeight(flat), 0);
  flat.z.pop_back();
  EXPECT_EQ(vh::StepHeight(flat), 0) << "fewer values than pixels";
}

TEST(DemoSummary, PeriodOfACorrugationAlongEitherAxis) {
  vh::OpenedImage image{"lattice.tif", 120, 90, 60, 45, {}};
  for (int y = 0; y < image.ny; ++y)
    for (int x = 0; x < image.nx; ++x)
      image.z.push_back(std::cos(2 * M_PI * (x + 0.5) * 0.5 / 2.69) +
                        std::cos(2 * M_PI * (y + 0.5) * 0.5 / 2.69) + 0.1 * (x / 40));
  EXPECT_NEAR(vh::CrossingPeriod(image), 2.69, 0.03);
  EXPECT_EQ(
      vh::CrossingPeriod(vh::OpenedImage{"flat.tif", 4, 4, 4, 4, std::vector<double>(16, 2.0)}), 0);
}

// An autotune's two-channel sweep (amplitude, then the phase with its
// points the other way round) peaks at the amplitude's resonance, never at
// the phase's largest value; a one-channel sweep at its own peak.
TEST(DemoSummary, ResonanceOfASweep) {
  vh::OpenedCurve sweep;
  for (int i = 0; i < 100; ++i) {
    const double hz = 149000 + 20.0 * i;
    sweep.x.push_back(hz);
    sweep.y.push_back(8 / (1 + std::pow((hz - 150000) / 250, 2)));
  }
  EXPECT_DOUBLE_EQ(vh::PeakFrequencyKhz(sweep), 150);
  for (int i = 99; i >= 0; --i) {
    sweep.x.push_back(sweep.x[std::size_t(i)]);
    sweep.y.push_back(180.0 * i / 99);  // the phase, largest at the start
  }
  EXPECT_DOUBLE_EQ(vh::PeakFrequencyKhz(sweep), 150);
  EXPECT_EQ(vh::PeakFrequencyKhz(vh::OpenedCurve{}), 0);
}

// A force curve's contact slope, there and back, whichever way the ramp
// runs; none without a contact.
TEST(DemoSummary, ContactSlopeOfAForceCurve) {
  for (double sign : {1.0, -1.0}) {
    vh::OpenedCurve curve;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i <= 50; ++i) {
        const double z = sign * (pass == 0 ? 10 - 0.5 * i : -15 + 0.5 * i);
        curve.x.push_back(z);
        curve.y.push_back(sign * z < 0 ? -0.05 * sign * z : 0.0);
      }
    EXPECT_NEAR(vh::ContactSlope(curve), 0.05, 1e-9) << sign;
  }
  vh::OpenedCurve flat{{0, 1, 2, 3}, {0, 0, 0, 0}, "flat"};
  EXPECT_EQ(vh::ContactSlope(flat), 0);
}

TEST(DemoSummary, NumbersOfTheSavedTextFiles) {
  const std::string roughness = "Image Information\r\nRa[nm]\t0.021\r\nRq[nm]\t0.025\r\n";
  EXPECT_DOUBLE_EQ(*vh::LabelledNumber(roughness, "Rq[nm]"), 0.025);
  EXPECT_FALSE(vh::LabelledNumber(roughness, "Rz[nm]"));
  EXPECT_FALSE(vh::LabelledNumber("Rq[nm]\tnone\r\n", "Rq[nm]"));
  for (const char* text :
       {"Number,X1,Y1,X2,Y2,Area\r\n1,10,12,30,34,4.0E+00\r\n2,1,1,2,2,1.0E+00\r\n",
        "Number X1 Y1 X2 Y2 Area\r\n1 10 12 30 34 4.0E+00\r\n2 1 1 2 2 1.0E+00\r\n"}) {
    const auto boxes = vh::ParticleBoxes(text);
    ASSERT_EQ(boxes.size(), 2u) << text;
    EXPECT_EQ(boxes[0], (std::array<double, 4>{10, 12, 30, 34}));
  }
  EXPECT_TRUE(vh::ParticleBoxes("Number,X1,Y1,X2,Y2\r\n").empty());
}

TEST(DemoSummary, TableSaysWhatFailedAndWhy) {
  vh::SummaryRow found{"levelled", "step (nm)", true, 0.30, 0.31, 0.03, ""};
  vh::SummaryRow off{"filtered", "step (nm)", true, 0.40, 0.31, 0.03, ""};
  vh::SummaryRow missing{
      "fft", "rms (nm)", false, 0, 0.025, 0.0025, "lattice.tif was not read back"};
  EXPECT_TRUE(vh::AllPassed({found}));
  EXPECT_FALSE(vh::AllPassed({found, off}));
  EXPECT_FALSE(vh::AllPassed({}));
  const std::string table = vh::FormatSummary({found, off, missing});
  EXPECT_NE(table.find("pass\n"), std::string::npos) << table;
  EXPECT_NE(table.find("FAIL\n"), std::string::npos) << table;
  EXPECT_NE(table.find("FAIL (lattice.tif was not read back)"), std::string::npos) << table;
  EXPECT_NE(table.find("1 of 3 steps"), std::string::npos) << table;
}

}  // namespace
