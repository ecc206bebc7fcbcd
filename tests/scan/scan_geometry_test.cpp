// Scan size, angle and rotation, offsets, fine X/Y words, spot moves, scan
// enable and piezo range.
#include <cmath>

#include "geometry_test_support.h"
#include "scan/hardware/feedback.h"

// Checks how sizes, offsets and angles in physical units become register codes, and how they read
// back. A test sets the calibration or ScanGeometry, calls a setter and compares the getters, the
// order of latched registers, and the position or size that Sim() works out from its registers.
// Sim16(n) reads a 16-bit value whose low byte is in register n. Moves that take time are measured
// on the platform clock. Comparisons in nanometres allow 0.31, since one code of the 16-bit drive
// is 400 V / 65535 x 50 nm/V = 0.305 nm.
TEST_F(GeometryTest, ScanAngleAndRotationCodes) {
  // The codes fit 2048 - 2047 sin and 2048 + 2047 cos, cut to whole numbers. They follow the angle
  // before it is rounded for storage: -0.5 gives 2048 + 17.9, so 2065, although -1 is stored. At
  // 180 degrees the tiny remainder of the sine is enough to turn 2048 into 2047.
  struct Case {
    f64 angle;
    f64 stored;
    int s, c;
  } cases[] = {{190.0, 180.0, 2047, 1},
               {0.0, 0.0, 2048, 4095},
               {-0.5, -1.0, 2065, 4094},
               {90.0, 90.0, 1, 2048}};
  for (const Case& k : cases) {
    stm_setScanAngle(k.angle);
    EXPECT_EQ(ScanGeometry.scanAngle, k.stored) << k.angle;
    EXPECT_EQ(Sim16(118) & 0xFFF, k.s) << k.angle;
    EXPECT_EQ(Sim16(120) & 0xFFF, k.c) << k.angle;
  }
  // Bits 4-7 of the high bytes keep their shadow values.
  ControllerRegisterShadow.Set(119, 0xA0);
  ControllerRegisterShadow.Set(121, 0x50);
  stm_setScanRotation(30.0);
  EXPECT_EQ(Sim().Register(119) & 0xF0, 0xA0);
  EXPECT_EQ(Sim().Register(121) & 0xF0, 0x50);
  EXPECT_NEAR(Sim().AngleDegrees(), 30.0, 0.05);
  // Register 55 comes after the rotation codes.
  EXPECT_EQ(Latched().back(), 55);
  // The rotation leaves the scan angle at 90, from the last case above.
  EXPECT_EQ(stm_getScanAngle(), 90);
}

TEST_F(GeometryTest, ScanSizeAndRangeFromTheCalibration) {
  SPMCalParam[0].xOverScan = 20.7;
  SPMCalParam[0].yOverScan = 11.2;
  stm_updateScanRange();
  // The full drive of 400 V at 50 nm per volt. The overscan values are cut to whole numbers, 20.7
  // to 20 and 11.2 to 11.
  EXPECT_DOUBLE_EQ(ScanGeometry.maxScanSize, 20000.0);
  EXPECT_DOUBLE_EQ(stm_getScanSize(), 20000.0);
  EXPECT_EQ(Sim16(32), 20);
  EXPECT_EQ(Sim().Register(36), 11);
  EXPECT_EQ(Sim16(24), 65535);

  stm_setScanSize(1234.5);
  EXPECT_DOUBLE_EQ(ScanGeometry.requestedScanSize, 1234.5);
  // The 16-bit drive at 400 V / 65535 per code and 50 nm per volt.
  const f64 v = std::trunc(1234.5 / 50.0 * 65535.0 / 400.0) * 400.0 / 65535.0;
  // 1234.5 nm is 24.69 V or code 4045.1, cut to 4045. That code is 1234.455 nm, which reads back
  // as 1234.5 after rounding to a tenth.
  EXPECT_DOUBLE_EQ(stm_getScanSize(), std::floor(10.0 * v * 50.0 + 0.5) / 10.0);
  EXPECT_NEAR(Sim().FastSpanNm(), 1234.5, 0.31);

  stm_setScanSize(50000.0);  // beyond the range
  EXPECT_DOUBLE_EQ(ScanGeometry.requestedScanSize, 20000.0);

  // Within 0.1 nm of the current size: nothing changes, the registers are
  // rewritten from the requested size.
  const f64 before = stm_getScanSize();
  Sim().ClearJournal();
  stm_setScanSize(before + 0.05);
  EXPECT_DOUBLE_EQ(ScanGeometry.requestedScanSize, 20000.0);
  EXPECT_EQ(Latched().size(), 32u);
}

TEST_F(GeometryTest, AchievableSizeReportsBadCalibrations) {
  SPMCalParam[0].yCoeff[12] = 0.0;
  // A zero coefficient gives size 0 and a log line.
  EXPECT_EQ(CalcAchievableScanSize(1000.0, 0), 0.0);
  EXPECT_EQ(ErrorLines("Invalid coefficient entry").size(), 1u);
  SPMCalParam[0].yCoeff[12] = 0.05;
  // With this negative coefficient the square root for 10000 nm has no real value; the result is
  // again 0, under a different message.
  SPMCalParam[0].yCoeff[13] = -0.001;
  EXPECT_EQ(CalcAchievableScanSize(10000.0, 0), 0.0);
  EXPECT_EQ(ErrorLines("Invalid value of the square root").size(), 1u);
}

TEST_F(GeometryTest, SettersOnlyStoreInMaintenanceMode) {
  // Set by hand because offsets are limited to half of it: 30000 becomes 10000.
  ScanGeometry.maxScanSize = 20000.0;
  Maintenance(true);
  stm_setXOffset(30000.0);
  stm_setScanSize(5000.0);
  stm_setspotx(100);
  stm_setScanAngle(30.0);
  EXPECT_EQ(stm_getXOffset(), 10000.0) << "clamped to half the range";
  EXPECT_EQ(ScanGeometry.requestedScanSize, 5000.0);
  // Only the rotation registers were written.
  for (int reg : Latched()) EXPECT_TRUE((reg >= 118 && reg <= 121) || reg == 55) << reg;
}

TEST_F(GeometryTest, FineXYWords) {
  u16 words[4];
  // Each word carries the register number in its high byte, 0x70 to 0x73 for 112 to 115, and the
  // data in its low byte. X 0 is half scale, 32767 or 0x7FFF. Y 1000 nm is 20 V, so 0.55 x 65535
  // gives 36044 or 0x8CCC, and the words are 0x72CC and 0x738C.
  stm_calcFineXYWords(0.0, 1000.0, words);
  const i32 y = static_cast<i32>((0.5 + 20.0 / 400.0) * 65535.0);
  EXPECT_EQ(words[0], 0x7000 + 0xFF);  // not an error code
  EXPECT_EQ(words[1], 0x7100 + 0x7F);
  EXPECT_EQ(words[2], 0x7200 + (y & 0xFF));
  EXPECT_EQ(words[3], 0x7300 + (y >> 8));
  EXPECT_EQ(stm_getreg16(114, 115), y);
  // The shadow already holds the new value, but nothing has been sent to the controller.
  EXPECT_TRUE(Latched().empty());

  stm_setfinexy(-400.0, 1000.0);
  EXPECT_EQ(Latched(), (std::vector<int>{112, 113, 114, 115, 55}));
  EXPECT_NEAR(Sim().OffsetXNm(), -400.0, 0.31);
  EXPECT_NEAR(Sim().OffsetYNm(), 1000.0, 0.31);
  EXPECT_EQ(stm_getXOffset(), -400.0);
}

TEST_F(GeometryTest, SlowOffsetMoveRunsAtTheTipVelocity) {
  ScanGeometry.maxScanSize = 20000.0;
  // The tip velocity of the scan in use: 1024 pixels of the clock period
  // per scan size, 1000 nm/s here.
  const f64 period_s = ScanClockTable.GetClock_us(stm_getClockIndex()) / 1e6;
  // A zero period would make the scan size below zero as well, and with it the velocity.
  ASSERT_GT(period_s, 0.0);
  ScanGeometry.currentScanSize = 1000.0 * 1024.0 * period_s;
  const u64 start = vorlan::platform::GetClock().Microseconds();
  // The time follows the straight line, the root of 900² + 1200². Moving one axis after the other
  // would take 2.1 s.
  stm_setfinexy_slow(900.0, 1200.0);  // 1500 nm: 1.5 s
  EXPECT_NEAR(Sim().OffsetXNm(), 900.0, 0.31);
  EXPECT_NEAR(Sim().OffsetYNm(), 1200.0, 0.31);
  const f64 took = (vorlan::platform::GetClock().Microseconds() - start) / 1e6;
  EXPECT_NEAR(took, 1.5, 0.01);
  // Targets beyond the range are clamped.
  stm_setfinexy_slow(50000.0, 0.0);
  EXPECT_EQ(stm_getXOffset(), 10000.0);
}

TEST_F(GeometryTest, SpotSettersAndRepair) {
  stm_setspotx(1024);
  EXPECT_EQ(ErrorLines("stm_setspotx 1024").size(), 1u);
  // The spot is limited to 511 and stored with 512 added, so 1023.
  EXPECT_EQ(Sim16(42), 1023);
  stm_setspoty(7);
  EXPECT_EQ(stm_getspoty(), 7);
  ControllerRegisterShadow.Set(44, 0);
  ControllerRegisterShadow.Set(45, 0);
  // Code 0 reads as -512, which the getter does not accept: it reports the value, returns 511 and
  // writes 1023 back to the register. Reading can therefore write.
  EXPECT_EQ(stm_getspoty(), 511);
  EXPECT_EQ(ErrorLines("stm_getspoty -512").size(), 1u);
  EXPECT_EQ(Sim16(44), 1023);
  // This check counts from 0 to 1023, not from the centre as the setters do.
  EXPECT_EQ(stm_isSpotInRange(0, 1023), 1);
  EXPECT_EQ(stm_isSpotInRange(-1, 5), 0);
}

TEST_F(GeometryTest, SlowSpotMoves) {
  stm_setspotx(0);
  stm_setspoty(0);
  ControllerRegisterShadow.Set(50, 2);  // scanning enabled
  Sim().ClearJournal();
  SlowSetSpot(25, 5, 100, 10, 0);
  std::vector<int> x_writes;
  int y_writes = 0;
  const auto journal = Sim().Journal();
  for (std::size_t i = 0; i + 1 < journal.size(); ++i) {
    // The high byte is taken from the next journal entry, which is why the loop stops one entry
    // early.
    if (journal[i].reg == 42) x_writes.push_back(journal[i].value | journal[i + 1].value << 8);
    if (journal[i].reg == 44) ++y_writes;
  }
  // Steps of 10 towards 25 give 10, 20 and 25, each with 512 added. The 5 in Y is less than one
  // step and needs a single write.
  EXPECT_EQ(x_writes, (std::vector<int>{522, 532, 537}));
  EXPECT_EQ(y_writes, 1);
  EXPECT_EQ(stm_getspotx(), 25);
  EXPECT_EQ(stm_getspoty(), 5);

  SlowSetSpot(2000, 5, -1, 1, 0);
  EXPECT_EQ(ErrorLines("SlowSetSpot 2000 5").size(), 1u);
  // A target out of range is refused and the spot stays put, while stm_setspotx limits it.
  EXPECT_EQ(stm_getspotx(), 25);

  // Scanning disabled: one write per axis and one wait of the delay.
  ControllerRegisterShadow.Set(50, 0);
  const u64 before = vorlan::platform::GetClock().Microseconds();
  // The step is 1, yet the 75 units to the target are covered at once.
  SlowSetSpot(100, 5, -1, 1, 0);
  EXPECT_EQ(stm_getspotx(), 100);
  EXPECT_EQ(vorlan::platform::GetClock().Microseconds() - before, 500u);
}

TEST_F(GeometryTest, ScanEnableHoldsTheFeedbackAwayFromTheOrigin) {
  stm_setHold(0);  // the feedback runs (the start-up defaults hold it)
  stm_setspotx(0);
  stm_setspoty(0);
  Sim().ClearJournal();
  u64 before = vorlan::platform::GetClock().Microseconds();
  stm_setScanEnable(1);
  // At the origin the enable bit is switched without touching the hold in register 57.
  EXPECT_EQ(Latched(), (std::vector<int>{50}));
  EXPECT_TRUE(Sim().SpotMode());
  EXPECT_EQ(vorlan::platform::GetClock().Microseconds() - before, 2000u);
  Sim().ClearJournal();
  stm_setScanEnable(1);
  EXPECT_TRUE(Latched().empty());

  stm_setspotx(300);
  Sim().ClearJournal();
  before = vorlan::platform::GetClock().Microseconds();
  stm_setScanEnable(0);
  // Away from the origin the feedback is held before register 50 changes and released afterwards,
  // so it does not act during the switch. The hold is released at the end because it was off
  // before.
  EXPECT_EQ(Latched(), (std::vector<int>{57, 50, 57}));
  EXPECT_EQ(stm_getHold(), 0);
  EXPECT_EQ(stm_getScanEnable(), 0);
  // The waits around the hold make this much longer than the 2 ms at the origin.
  EXPECT_EQ(vorlan::platform::GetClock().Microseconds() - before, 29000u);
}

TEST_F(GeometryTest, PiezoVoltageRange) {
  EXPECT_EQ(stm_getPiezoVoltage(), 200);
  // The setting of 200 V counts in both directions, which gives the span of 400 V.
  EXPECT_DOUBLE_EQ(Sim().DriveSpanVolts(), 400.0);
  stm_setPiezoVoltage(180);
  EXPECT_EQ(ErrorLines("stm_setPiezoVoltage v=180").size(), 1u);
  // 180 is not accepted: it is reported and 150 is set instead.
  EXPECT_EQ(stm_getPiezoVoltage(), 150);
}
