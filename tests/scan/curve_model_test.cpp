// S-V, I-S and force curves on the simulated instrument, from the start
// export through the scan tick to the saved spectrum file, fitted back
// against the physical models whose parameters the tests chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "platform/sim_controller.h"
#include "platform/sim_sample.h"
#include "saved_curve_support.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/spm_calibration.h"
#include "scan_engine_support.h"
#include "vorlan/scanlib.h"

namespace ol = vorlan::platform;

namespace {

class CurveModel : public ScanEngineTest {
 protected:
  void SetUp() override {
    ScanEngineTest::SetUp();
    qvSTM.AutoTitle = 1;  // titled from the window, no prompt
    IntClkFlag = 0;       // the controller's clock paces the A/D
    // Calibrated for the simulated scanner: 0.5 nm/V x 200 V / 10 is its
    // 10 nm per volt of Z drive.
    SPMCalParam[0].zSensitivity = 0.5;
    for (CSPSCurveParam* c : {&sts_param.is, &sts_param.fc}) {
      c->clock.SetNearest(1000.0);
      c->nPoints = 128;
      c->directionIndex = 1;
    }
    sts_param.sv.clock.SetNearest(1000.0);
    sts_param.sv.nPoints = 128;
    sts_param.sv.directionIndex = 1;
  }
  void TearDown() override { ScanEngineTest::TearDown(); }
  // Runs one curve mode to its saved file and reads it back.
  SavedCurve Run(u32 mode) {
    setAcqMode(mode);
    CaptureSPMCondition();
    dl_pb_SingleScan();
    EXPECT_EQ(ScanMode.load(), kScanScanning);
    TickWhile(kScanScanning);
    const ImageHeaderType* spectrum = GetCurrentData();
    EXPECT_NE(spectrum, nullptr);
    if (!spectrum) return {};
    EXPECT_EQ(spectrum->kind, kKindCurve);
    return ReadSavedCurve(spectrum->path);
  }
  static f64 Lowest(const std::vector<f64>& v) { return *std::min_element(v.begin(), v.end()); }
  static f64 Highest(const std::vector<f64>& v) { return *std::max_element(v.begin(), v.end()); }
};

// I-S: the current decays as exp(-2 kappa s) over a ramp that does not
// start at the set gap; kappa fitted back from the file is the barrier's.
TEST_F(CurveModel, ISCurveDecaysWithTheBarriersDecayConstant) {
  ol::SimSample().barrier_ev = 2.0;
  ol::SimSample().g0_na = 0.5;
  ol::SimSample().v0 = 0.4;
  ol::SimSample().signal_noise_v = 0.002;
  ol::SimSample().noise_seed = 5;
  stm_setbias_check(1000);
  sts_param.is.rampStart = 0.9;
  sts_param.is.rampEnd = 0.1;
  sts_param.is.curveCount = 4;
  sts_param.is.dataSource = 4;
  // The analogue generator below 256 points, the point table from 256 on.
  for (i32 n : {128, 512}) {
    SCOPED_TRACE(n);
    sts_param.is.nPoints = static_cast<u32>(n);
    const SavedCurve c = Run(acq::kISCurve);
    ASSERT_EQ(c.x.size(), static_cast<std::size_t>(n));
    EXPECT_NEAR(Lowest(c.x), 0.1, 0.02);
    EXPECT_NEAR(Highest(c.x), 0.9, 0.02);

    const f64 truth = ol::KappaPerNm(2.0);
    LinearFit2 best;
    f64 kappa = 0.0;
    for (f64 k = 0.5 * truth; k <= 1.5 * truth; k += 0.001) {
      const LinearFit2 fit = FitTwoColumns(
          c, [k](f64 s) { return std::exp(-2.0 * k * s); }, [](f64) { return 1.0; });
      if (fit.rms2 < best.rms2) best = fit, kappa = k;
    }
    EXPECT_NEAR(kappa, truth, 0.01 * truth);
    // The residual against the noise of four averaged curves, in the file's
    // units (the current at the set gap is the fitted amplitude).
    const f64 at_gap = ol::TunnelCurrentNa(ol::SimControllerInstance().BiasVolts(), 1.0);
    const f64 sigma = 0.002 / 2.0 * std::fabs(best.a / at_gap);
    EXPECT_LT(std::sqrt(best.rms2), 3.0 * sigma);
  }
}

// Force curve: the deflection over an out-and-back Z ramp through the
// contact; the modulus and the adhesion fitted back from the file (Hertz
// contact below the contact point, the adhesion's tail above it) are the
// model's.
TEST_F(CurveModel, ForceCurveGivesBackModulusAndAdhesion) {
  ol::SimSampleParams& m = ol::SimSample();
  m.modulus_gpa = 2.0;
  m.tip_radius_nm = 10.0;
  m.adhesion_nn = 1.5;
  m.attract_range_nm = 1.0;
  m.spring_n_per_m = 2.0;
  m.sensitivity_v_per_nm = 0.05;
  m.signal_noise_v = 0.001;
  m.noise_seed = 9;
  sts_param.fc.gainOrFlag = 0;  // the Z ramp through the divider
  sts_param.fc.rampStart = 3.0;
  sts_param.fc.rampEnd = -3.0;
  sts_param.fc.curveCount = 2;
  sts_param.fc.dataSource = 16;
  for (i32 n : {128, 512}) {
    SCOPED_TRACE(n);
    sts_param.fc.nPoints = static_cast<u32>(n);
    const SavedCurve c = Run(acq::kForceCurve);
    ASSERT_EQ(c.x.size(), static_cast<std::size_t>(n));
    // Out and back: the ramp's ends at the middle and at both ends (the
    // point table's leg out starts with its lead-in, so its ends lie a
    // little apart).
    const f64 ends = n < 256 ? 0.06 : 0.25;
    EXPECT_NEAR(Lowest(c.x), -3.0, ends);
    EXPECT_NEAR(Highest(c.x), 3.0, ends);
    EXPECT_NEAR(c.x.front(), c.x.back(), 2.0 * ends);

    // X is the piezo's travel toward the sample: the tip stands -X above the
    // contact point.
    const f64 r = m.tip_radius_nm, a = m.attract_range_nm;
    const LinearFit2 fit = FitTwoColumns(
        c, [r](f64 x) { return x >= 0.0 ? 4.0 / 3.0 * std::sqrt(r) * std::pow(x, 1.5) : 0.0; },
        [a](f64 x) { return x >= 0.0 ? -1.0 : -a * a / ((a - x) * (a - x)); });
    const f64 volts_per_nn = m.sensitivity_v_per_nm / m.spring_n_per_m;
    EXPECT_NEAR(fit.a / volts_per_nn, 2.0, 0.04);
    EXPECT_NEAR(fit.b / volts_per_nn, 1.5, 0.03);
    EXPECT_LT(std::sqrt(fit.rms2), 3.0 * 0.001 / std::sqrt(2.0));
  }
}

// S-V: with the feedback on during the sweep, Z follows the bias so that the
// current stays at its set value; the gap's rise fitted back from the file
// gives the barrier's decay constant and the junction's bias scale.
TEST_F(CurveModel, SVCurveFollowsTheConstantCurrentGap) {
  ol::SimSample().barrier_ev = 0.5;
  ol::SimSample().v0 = 0.4;
  ol::SimSample().signal_noise_v = 0.0005;
  ol::SimSample().noise_seed = 3;
  stm_setbias_check(1000);
  sts_param.sv.rampStart = 0.3;
  sts_param.sv.rampEnd = 1.5;
  sts_param.sv.curveCount = 4;
  sts_param.sv.dataSource = 1;
  const SavedCurve c = Run(acq::kSVCurve);
  ASSERT_EQ(c.x.size(), 128u);
  EXPECT_NEAR(Lowest(c.x), 0.3, 0.02);
  EXPECT_NEAR(Highest(c.x), 1.5, 0.02);
  EXPECT_NEAR(Lowest(c.y), 0.0, 1e-9) << "a topography S-V curve is relative";

  // s(V) = ln(sinh(V / v0)) / (2 kappa) + constant.
  LinearFit2 best;
  f64 v0 = 0.0;
  for (f64 t = 0.2; t <= 0.8; t += 0.0005) {
    const LinearFit2 fit = FitTwoColumns(
        c, [t](f64 v) { return std::log(std::sinh(v / t)); }, [](f64) { return 1.0; });
    if (fit.rms2 < best.rms2) best = fit, v0 = t;
  }
  EXPECT_NEAR(v0, 0.4, 0.012);
  const f64 kappa = 1.0 / (2.0 * best.a);
  EXPECT_NEAR(kappa, ol::KappaPerNm(0.5), 0.03 * ol::KappaPerNm(0.5));
  // The Z signal's noise is 10 nm per volt.
  EXPECT_LT(std::sqrt(best.rms2), 3.0 * 0.0005 * 10.0 / 2.0);
}

// Friction-force curve: the stage slides the tip sideways out to one end of
// the ramp and back; the lateral signal reads the model's Coulomb friction,
// its sign following the direction of slide. Both ramp generators, both
// ramp directions.
TEST_F(CurveModel, FrictionForceCurveFlipsWithTheDirectionOfSlide) {
  ol::SimSampleParams& m = ol::SimSample();
  m.friction_coefficient = 0.2;
  m.load_nn = 8.0;
  m.adhesion_nn = 1.5;
  m.friction_v_per_nn = 0.05;
  m.signal_noise_v = 0.002;
  m.noise_seed = 16;
  const f64 friction = 0.2 * (8.0 + 1.5) * 0.05;
  EXPECT_DOUBLE_EQ(ol::FrictionVolts(1), friction);
  // The simulated scanner's lateral calibration read back: 50 nm per volt
  // of drive, linear.
  SPMCalParam[0].values[0] = 0.05;
  sts_param.ffc.clock.SetNearest(1000.0);
  sts_param.ffc.gainOrFlag = 0;
  sts_param.ffc.rampStart = 200.0;
  sts_param.ffc.rampEnd = -200.0;
  sts_param.ffc.curveCount = 2;
  sts_param.ffc.dataSource = src::kFriction;
  const f64 sigma = 0.002 / std::sqrt(2.0);
  struct Case {
    i32 n;
    u32 direction;
  };
  for (const Case k : {Case{128, 1}, Case{128, 0}, Case{512, 1}, Case{512, 0}}) {
    SCOPED_TRACE(testing::Message() << k.n << " points, direction " << k.direction);
    sts_param.ffc.nPoints = static_cast<u32>(k.n);
    sts_param.ffc.directionIndex = k.direction;
    const SavedCurve c = Run(acq::kFrictionForceCurve);
    ASSERT_EQ(c.x.size(), static_cast<std::size_t>(k.n));
    // Out and back over the ramp as set: the analogue generator's ramp
    // within a code of its 12-bit offset and amplitude registers (4.9 nm
    // each on this scanner), the point table's within its lead-in (its leg
    // out starts there, so its ends lie a little apart).
    const f64 ends = k.n < 256 ? 8.0 : 16.0;
    EXPECT_NEAR(Highest(c.x) - Lowest(c.x), 400.0, k.n < 256 ? 5.0 : 16.0);
    EXPECT_NEAR(Lowest(c.x), -200.0, ends);
    EXPECT_NEAR(Highest(c.x), 200.0, ends);
    EXPECT_NEAR(c.x.front(), c.x.back(), 2.0 * ends);

    // The turn splits the curve into its two legs, which slide opposite
    // ways; each point away from the ends and the turn reads the friction
    // with the sign of its leg's direction in X.
    const auto turn =
        static_cast<std::size_t>((c.x.front() < 0.0 ? std::max_element(c.x.begin(), c.x.end())
                                                    : std::min_element(c.x.begin(), c.x.end())) -
                                 c.x.begin());
    EXPECT_NEAR(static_cast<f64>(turn), k.n / 2.0, 2.0);
    const f64 out = c.x[turn] > c.x.front() ? 1.0 : -1.0;
    f64 sum[2] = {0.0, 0.0};
    int count[2] = {0, 0};
    for (std::size_t i = 2; i + 2 < c.x.size(); ++i) {
      if (i + 2 > turn && i < turn + 3) continue;
      const int leg = i < turn ? 0 : 1;
      const f64 expected = (leg == 0 ? out : -out) * friction;
      EXPECT_NEAR(c.y[i], expected, 4.5 * sigma) << "point " << i << " at " << c.x[i] << " nm";
      sum[leg] += c.y[i];
      ++count[leg];
    }
    for (int leg : {0, 1}) {
      ASSERT_GT(count[leg], 0);
      const f64 mean = sum[leg] / count[leg];
      EXPECT_NEAR(mean, (leg == 0 ? out : -out) * friction, 4.0 * sigma / std::sqrt(count[leg]));
    }
  }
}

}  // namespace
