// Piezo calibration: scan-area and compensation codes, fine-offset codes,
// masks and the maintenance patterns, checked against the simulated
// controller.
#include <cmath>

#include "geometry_test_support.h"

namespace {

constexpr u8 kAreaCosX = 24, kAreaCosY = 26, kAreaSinX = 28, kAreaSinY = 30;
constexpr u8 kCompCosX = 16, kCompSinX = 18, kCompCosY = 20, kCompSinY = 22;

}  // namespace

TEST_F(GeometryTest, ScanAreaRegistersAtZeroAndNinetyDegrees) {
  SetScanAreaRegs(10000.0, 0.0, 0);
  // 10 um at 0.05 um/V is 200 V of the 400 V span: half of the code range.
  EXPECT_EQ(Sim16(kAreaCosX), 32767);
  EXPECT_EQ(Sim16(kAreaCosY), 32767);
  EXPECT_EQ(Sim16(kAreaSinX), 0);
  EXPECT_EQ(Sim16(kAreaSinY), 0);
  EXPECT_NEAR(Sim().FastSpanNm(), 10000.0, 0.5);
  EXPECT_NEAR(Sim().SlowSpanNm(), 10000.0, 0.5);
  // Each pair is stored and followed by one more update.
  const std::vector<int> order = {24, 25, 55, 55, 30, 31, 55, 55, 26, 27, 55, 55, 28, 29, 55, 55,
                                  16, 17, 55, 55, 22, 23, 55, 55, 20, 21, 55, 55, 18, 19, 55, 55};
  EXPECT_EQ(Latched(), order);

  SetScanAreaRegs(10000.0, 90.0, 0);
  EXPECT_EQ(Sim16(kAreaCosX), 0);
  EXPECT_EQ(Sim16(kAreaCosY), 0);
  EXPECT_EQ(Sim16(kAreaSinX), 32767);
  EXPECT_EQ(Sim16(kAreaSinY), 32767);
  EXPECT_EQ(ControllerRegisterShadow[kAreaSinX], 0xFF);
  EXPECT_EQ(ControllerRegisterShadow[kAreaSinX + 1], 0x7F);

  SetScanAreaRegs(0.0, 30.0, 0);
  for (u8 reg :
       {kAreaCosX, kAreaCosY, kAreaSinX, kAreaSinY, kCompCosX, kCompSinX, kCompCosY, kCompSinY})
    EXPECT_EQ(Sim16(reg), 0) << int(reg);
}

TEST_F(GeometryTest, AngleFoldingAndRotationFactors) {
  const wint_SPMCalType& cal = SPMCalParam[0];
  f64 q[10];
  struct Case {
    f64 angle, cos, sin;
  } cases[] = {{0.7, 1.0, 0.0},
               {200.0, 1.0, 0.0},
               {-135.0, std::cos(M_PI / 4), std::sin(M_PI / 4)},
               {90.0, 0.0, 1.0},
               {-90.4, std::cos(89.6 * M_PI / 180), std::sin(89.6 * M_PI / 180)}};
  for (const Case& c : cases) {
    CalcScanAreaDrive(4000.0, 0.1, c.angle, 400.0, cal.xCoeff, cal.yCoeff, 0, q);
    EXPECT_DOUBLE_EQ(q[8], c.cos) << c.angle;
    EXPECT_DOUBLE_EQ(q[9], c.sin) << c.angle;
  }
  // One degree: X's slow range is cos x S x T[1], Y's slow range sin x S x M[1].
  CalcScanAreaDrive(4000.0, 0.1, 1.0, 400.0, cal.xCoeff, cal.yCoeff, 0, q);
  const f64 c1 = std::cos(M_PI / 180), s1 = std::sin(M_PI / 180);
  EXPECT_NEAR(q[3], c1 * 4.0 * 0.012336 / 0.05 / 400.0 / s1, 1e-12);
  EXPECT_NEAR(q[2], s1 * 4.0 * 63.486 / 0.05 / 400.0 / c1, 1e-12);
  EXPECT_DOUBLE_EQ(RotationFactorTable[1], 0.012336);
  EXPECT_DOUBLE_EQ(MirroredRotationFactorTable[1], 63.486);
  EXPECT_DOUBLE_EQ(MirroredRotationFactorTable[0], 0.0);
}

// The controller turns the scan by the rotation registers and multiplies
// the scan-area codes by them, its slow multipliers through the gain the
// rotation factors make up for: at every angle the simulated scan field is
// the square of the scan size, turned clockwise by the angle (its X along
// (cos, -sin), its lines stepping up along (sin, cos)).
TEST_F(GeometryTest, ScanFieldIsTheSquareTurnedByTheAngle) {
  ScanGeometry.maxScanSize = 20000.0;
  stm_setScanSize(8000.0);
  for (const f64 angle :
       {0.0, 1.0, 17.0, 30.0, 45.0, 46.0, 60.0, 89.0, 90.0, 135.0, 180.0, -30.0, -100.0}) {
    stm_setScanAngle(angle);
    const vorlan::platform::SimScanFrame f = Sim().ScanFrame();
    const f64 a = angle * M_PI / 180.0, size = stm_getScanSize();
    // The rotation registers hold 12 bits.
    const f64 near = size * 1e-3;
    EXPECT_NEAR(f.fast_x_nm, size * std::cos(a), near) << angle;
    EXPECT_NEAR(f.fast_y_nm, -size * std::sin(a), near) << angle;
    EXPECT_NEAR(f.slow_x_nm, size * std::sin(a), near) << angle;
    EXPECT_NEAR(f.slow_y_nm, size * std::cos(a), near) << angle;
  }
}

TEST_F(GeometryTest, CompensationOnlyWithSpeedCorrection) {
  wint_SPMCalType& cal = SPMCalParam[0];
  for (f64& g : cal.distAdj.factor) g = 5.0;
  SetScanAreaRegs(5000.0, 0.0, 10);
  for (u8 reg : {kCompCosX, kCompSinX, kCompCosY, kCompSinY}) EXPECT_EQ(Sim16(reg), 0);

  // Speed-dependent calibration: a = c0, b = c1 (no speed terms), creep
  // terms c4 and c8 only, so A = c4 c0, B = c8 c1.
  for (f64* c : {cal.xCoeff, cal.yCoeff}) {
    c[0] = 0.05, c[1] = 0.0001, c[4] = 1.0, c[8] = 1.0;
  }
  cal.speedCorrection = 1;
  for (f64& g : cal.distAdj.factor) g = 1.0;
  i32 codes[8];
  EXPECT_EQ(CalcScanAreaCodes(5000.0, 10, 0.0, 400.0, cal.xCoeff, cal.yCoeff, cal.distAdj.factor, 1,
                              codes),
            0);
  const f64 v = (-0.05 + std::sqrt(0.05 * 0.05 + 4 * 0.0001 * 5.0)) / (2 * 0.0001);
  const f64 r = (2 * 0.0001 * v + 0.05) / 0.05;
  const f64 comp = 9.4 * 2047 * (r - 1) / (6 * r + 10) / 1023;
  EXPECT_EQ(codes[0], static_cast<i32>(v / 400.0 * 65535.0));
  EXPECT_EQ(codes[4], static_cast<i32>(comp * 4095.0));
  EXPECT_EQ(codes[6], static_cast<i32>(comp * 4095.0)) << "Y slow direction";
  EXPECT_EQ(codes[5], 0);
  EXPECT_EQ(codes[7], 0);
  // Without a quadratic term the speed calibration is linear.
  for (f64* c : {cal.xCoeff, cal.yCoeff}) c[1] = 0.0;
  CalcScanAreaCodes(5000.0, 10, 0.0, 400.0, cal.xCoeff, cal.yCoeff, cal.distAdj.factor, 1, codes);
  EXPECT_EQ(codes[0], static_cast<i32>(5.0 / 0.05 / 400.0 * 65535.0));
  EXPECT_EQ(codes[4], 0);
}

TEST_F(GeometryTest, DegenerateCalibrationsDriveNothing) {
  f64 c[14] = {};
  PiezoDrive d = CalcPiezoDrive(3.0, 1.0, 0.1, c, 0);  // neither term
  EXPECT_EQ(d.fast, 0.0);
  EXPECT_EQ(ErrorLines("Invalid coefficient entry").size(), 2u);
  c[12] = 1.0, c[13] = -1.0;  // 1 + 4 x (-1) x 3 < 0
  d = CalcPiezoDrive(3.0, 0.0, 0.1, c, 0);
  EXPECT_EQ(d.fast, 0.0);
  EXPECT_EQ(ErrorLines("Invalid value of the square root").size(), 1u);
  c[13] = 0.0;
  EXPECT_DOUBLE_EQ(CalcPiezoDrive(3.0, 0.0, 0.1, c, 0).fast, 3.0);

  // A zero span would divide by zero: no code comes from a non-number.
  i32 codes[8];
  const f64 gains[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const wint_SPMCalType& cal = SPMCalParam[0];
  EXPECT_EQ(CalcScanAreaCodes(5000.0, 0, 0.0, 0.0, cal.xCoeff, cal.yCoeff, gains, 0, codes), 4);
  EXPECT_EQ(codes[0], 65535);
  EXPECT_EQ(codes[1], 0);
  i32 x = -1, y = -1;
  EXPECT_EQ(CalcFineOffsetCodes(0.0, cal.xCoeff, cal.yCoeff, 0.0, 0.0, &x, &y), 2);
  EXPECT_EQ(x, 0);
}

TEST_F(GeometryTest, FineOffsetCodes) {
  const wint_SPMCalType& cal = SPMCalParam[0];
  i32 x, y;
  EXPECT_EQ(CalcFineOffsetCodes(400.0, cal.xCoeff, cal.yCoeff, 0.0, 0.0, &x, &y), 0);
  EXPECT_EQ(x, 32767);
  EXPECT_EQ(y, 32767);
  CalcFineOffsetCodes(400.0, cal.xCoeff, cal.yCoeff, 1000.0, 1000.0, &x, &y);
  EXPECT_EQ(x, static_cast<i32>((0.5 - 20.0 / 400.0) * 65535.0));
  EXPECT_EQ(y, static_cast<i32>((0.5 + 20.0 / 400.0) * 65535.0));
  // Beyond the span: 15 um is 300 V, more than half of 400 V.
  EXPECT_EQ(CalcFineOffsetCodes(400.0, cal.xCoeff, cal.yCoeff, 15000.0, -15000.0, &x, &y), 2);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // With a quadratic term the negative side mirrors the positive one.
  f64 q[14] = {};
  q[12] = 0.05, q[13] = 0.0001;
  f64 vx, vy, fx, fy;
  SolvePiezoCalibration(400.0, q, q, 2000.0, -2000.0, &vx, &vy, &fx, &fy);
  EXPECT_NEAR(0.05 * vx + 0.0001 * vx * vx, 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(vy, -vx);
}

TEST_F(GeometryTest, FineOffsetRegistersFollowTheSimulatedProbe) {
  ScanGeometry.maxScanSize = 20000.0;
  stm_setXOffset(1500.0);
  stm_setYOffset(-2500.0);
  EXPECT_NEAR(Sim().OffsetXNm(), 1500.0, 0.31);
  EXPECT_NEAR(Sim().OffsetYNm(), -2500.0, 0.31);
  // Only the axis that changed is sent.
  Sim().ClearJournal();
  stm_setYOffset(-2400.0);
  EXPECT_EQ(Latched(), (std::vector<int>{114, 115, 55}));
  Sim().ClearJournal();
  stm_setYOffset(-2400.0);
  EXPECT_TRUE(Latched().empty());
}

TEST_F(GeometryTest, RasterMasks) {
  stm_sethmask(20);
  stm_setvmask(11);
  EXPECT_EQ(Sim16(32), 20);
  EXPECT_EQ(Sim16(34), 479);
  EXPECT_EQ(Sim16(38), 1023);
  EXPECT_EQ(Sim().Register(36), 11);
  EXPECT_EQ(Sim().Register(37), 250);
  EXPECT_EQ(Sim16(40), 1024);
}

TEST_F(GeometryTest, OverScansOfTheCalibrationTableAreClampedToTheMasks) {
  // Over-scans read from a hand-edited or damaged settings file.
  const struct {
    f64 x, y;
    int h, v;
  } cases[] = {{20.7, 11.2, 20, 11},
               {-1.19453e103, 1e300, 0, 254},
               {600.0, -5.0, 499, 0},
               {std::nan(""), std::nan(""), 0, 0}};
  for (const auto& c : cases) {
    CurrentSPMCal().xOverScan = c.x;
    CurrentSPMCal().yOverScan = c.y;
    stm_updateScanRange();
    EXPECT_EQ(Sim16(32), c.h) << c.x;
    EXPECT_EQ(Sim16(34), 499 - c.h) << c.x;
    EXPECT_EQ(Sim().Register(36), c.v) << c.y;
  }
}

TEST_F(GeometryTest, MaxScanSizeTakesTheShorterAxis) {
  f64 cx[14] = {}, cy[14] = {};
  cx[12] = 0.05, cy[12] = 0.04, cy[13] = 0.0001;
  EXPECT_DOUBLE_EQ(CalcMaxScanSize(200.0, cx, cy),
                   2000.0 * std::min(10.0, 0.04 * 200 + 0.0001 * 40000));
}

TEST_F(GeometryTest, MaintenancePatterns) {
  Maintenance(true);
  ControllerRegisterShadow.Set(112, 7);
  Maintenance1_SetRegs(9);
  EXPECT_EQ(ErrorLines("Maintenance1_SetRegs mode=9").size(), 1u);
  for (u8 reg : {kAreaCosX, kAreaCosY, kAreaSinX, kAreaSinY}) EXPECT_EQ(Sim16(reg), 32768);
  for (u8 reg : {kCompCosX, kCompSinX, kCompCosY, kCompSinY}) EXPECT_EQ(Sim16(reg), 0);
  EXPECT_EQ(Sim16(112), 0x8000);
  EXPECT_EQ(Sim16(114), 0x8000);
  EXPECT_EQ(ControllerRegisterShadow[112], 7) << "the fine offset bypasses the shadow";

  Maintenance1_SetRegs(6);
  EXPECT_EQ(stm_getScanAngle(), 90);
  EXPECT_EQ(Sim16(kAreaCosX), 0);
  EXPECT_EQ(Sim16(kAreaSinX), 32768);
  EXPECT_EQ(Sim16(kAreaSinY), 32768);

  // A quarter of the 20 um range at 45 degrees.
  Maintenance2_SetRegs(1);
  EXPECT_EQ(Sim16(kAreaCosX), static_cast<i32>(0.25 * 65535));
  EXPECT_EQ(Sim16(kAreaSinX), static_cast<i32>(0.25 * 65535));
  EXPECT_NEAR(Sim16(kAreaCosY), 0.25 * 0.83266 * 65535, 1.0);
  EXPECT_EQ(Sim16(112), 0);
  Maintenance2_SetRegs(5);
  EXPECT_EQ(ErrorLines("Maintenance2_SetRegs mode=5").size(), 1u);
  EXPECT_EQ(Sim16(kAreaCosX), 0);
}

TEST_F(GeometryTest, ClockChangeWritesTheScanAreaOfTheCalibration) {
  ScanGeometry.requestedScanSize = 10000.0;
  setClock(5, 1);
  EXPECT_EQ(Sim16(kAreaCosX), 32767);
}
