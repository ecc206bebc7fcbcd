// Bias and back-bias codes, sweep amplitude, offsets and point counts, the
// large-STS table and the sweep levels.
#include <cmath>
#include <limits>

#include "geometry_test_support.h"

// The code is (mv + 10000) * 65535 / 20000 with the fraction dropped, so 0 mV gives 32767, not
// 32768. A value outside +-10000 mV is logged and gets the code 16384 instead of being cut to the
// nearest limit.
TEST_F(GeometryTest, BiasCodes) {
  struct Case {
    i32 mv;
    u16 code;
  } cases[] = {{-10000, 0}, {0, 32767}, {10000, 65535}, {10001, 16384}, {-10001, 16384}};
  for (const Case& c : cases) EXPECT_EQ(SetBias(c.mv), c.code) << c.mv;
  EXPECT_EQ(ErrorLines("SetBias 10001").size(), 1u);

  stm_setbias(2500);
  EXPECT_EQ(stm_getbias(), 2500);
  // Low byte, high byte, then register 55: the order in which a 16-bit value is written to the
  // board.
  EXPECT_EQ(Latched(), (std::vector<int>{8, 9, 55}));
  EXPECT_NEAR(Sim().BiasVolts(), 2.5, 0.001);
}

TEST_F(GeometryTest, BiasCheckAndBackBias) {
  stm_setbias(100);
  Sim().ClearJournal();
  stm_setbias_check(100);
  EXPECT_TRUE(Latched().empty()) << "the same bias is not written again";

  // Changing one field of a copy of the current links keeps the other links as they were. With 4
  // as the active dialogue, stm_setbias_check makes the back bias follow the bias, hence the
  // second group of writes.
  ControllerLinks links = GetControllerLinks();
  links.active_dialogue = [] { return 4; };
  SetControllerLinks(links);
  stm_setbias_check(-300);
  EXPECT_EQ(Latched(), (std::vector<int>{8, 9, 55, 10, 11, 55}));
  EXPECT_EQ(stm_getBackBias(), -300);
  EXPECT_EQ(Sim16(10), SetBias(-300));

  Sim().ClearJournal();
  SetBackBias(-300);  // stored already
  SetBackBias(20000);
  EXPECT_EQ(ErrorLines("SetBackBias 20000").size(), 1u);
  EXPECT_EQ(stm_getBackBias(), -300);
  // A new value whose code the registers hold already: stored, not written.
  ControllerRegisterShadow.Set(10, SetBias(700) & 0xFF);
  ControllerRegisterShadow.Set(11, SetBias(700) >> 8);
  SetBackBias(700);
  EXPECT_EQ(stm_getBackBias(), 700);
  EXPECT_TRUE(Latched().empty());

  // After a controller reset the next set writes again.
  InvalidateStoredBias();
  stm_setbias_check(100);
  EXPECT_EQ(Latched(), (std::vector<int>{8, 9, 55, 10, 11, 55}));
}

TEST_F(GeometryTest, SweepAmplitudeOffsetAndCounts) {
  // The amplitude takes the low 12 bits of registers 4 and 5; the upper four bits of register 5
  // belong to something else and must survive, here as 0xA.
  ControllerRegisterShadow.Set(5, 0xA0);
  stm_setBiasScanAmp(12, 40000.0);
  EXPECT_EQ(Sim16(4), 0xA000 | 4095);
  // A negative amplitude ends at full scale, not at 0.
  stm_setBiasScanAmp(12, -100.0);
  EXPECT_EQ(Sim16(4) & 0xFFF, 4095);
  // Full scale depends on the mode: 5000 * 4095 / 10000 = 2047.5 for mode 14 and 5000 * 4095 /
  // 20000 = 1023.75 for mode 15, both with the fraction dropped.
  stm_setBiasScanAmp(14, 5000.0);
  EXPECT_EQ(Sim16(4) & 0xFFF, 2047);
  stm_setBiasScanAmp(15, 5000.0);
  EXPECT_EQ(Sim16(4) & 0xFFF, 1023);

  // The parameter is unsigned, so a negative offset travels as its two's complement and has to be
  // read as signed again before it becomes a code.
  stm_setBiasScanOffset(static_cast<u32>(-2000));
  EXPECT_EQ(Sim16(12), SetBias(-2000));
  Sim().ClearJournal();
  stm_setBiasScanOffset(12000);
  EXPECT_EQ(ErrorLines("Set Bias scan ofs 12000 10000").size(), 1u);
  EXPECT_TRUE(Latched().empty());

  Sim().Reset();
  setbiasno(1024);
  EXPECT_EQ(Sim().Register(3) & 3, 2);
  EXPECT_EQ(Sim().Register(51), 0);
  // A count without a code of its own is logged but still sets the low bits of register 51 to 3;
  // the call before had left them 0.
  setbiasno(100);
  EXPECT_EQ(ErrorLines("setbiasno 100").size(), 1u);
  EXPECT_EQ(Sim().Register(51) & 3, 3);
  setbiasno(32);
  EXPECT_EQ(Sim().Register(51) & 3, 1);

  stm_setBiasControlBit4(0);
  EXPECT_EQ(stm_getSweepDownwards(), 0);
  stm_setBiasSelect(3);
  EXPECT_EQ(stm_getBiasSelect(), 1);
  stm_setBiasSelect(2);
  EXPECT_EQ(stm_getBiasSelect(), 2);
}

TEST_F(GeometryTest, LargeSTSTableForAForceCurve) {
  // Enabled before the load, so that the check of register 3 further down can show that the load
  // puts the enable bit back.
  stm_setLSTSEnable(1);
  Sim().ClearJournal();
  stm_setLargeSTSBiasScanValues(15, 1.0, 3.0, 0.0, 8);
  int values = 0;
  for (int reg : Latched()) values += reg == 14;
  // Lead-in 16, way out 20, way back 4, lead-out 16 + 17: 73 values, entries 0 to 72. The 8 points
  // split into 4 each way, and the way out has 16 more.
  EXPECT_EQ(values, 16 + 20 + 4 + 16 + 17);
  // The tolerance is one step of a 16-bit code over 20 V.
  const auto near = [](int i, f64 v) { EXPECT_NEAR(LargeSTSBiasTable[i], v, 20.0 / 65535) << i; };
  near(0, 0.0);   // lead-in from the rest value
  near(15, 1.0);  // to the start
  near(16, 1.0);
  near(35, 3.0);  // 20 values out to the end
  near(36, 3.0);
  near(39, 1.0);  // 4 back to the start
  near(40, 1.0);  // lead-out from the start
  near(72, 0.0);
  EXPECT_EQ(LargeSTSBiasTable[73], 0.0f);
  // Loading bit off again, the sweep enable restored.
  EXPECT_EQ(Sim().Register(3) & 0x0C, 0x04);
  EXPECT_EQ(stm_getLargeSTSBiasScanValues(39), LargeSTSBiasTable[39]);

  // The last valid index is 2112; one beyond it is logged and answered with entry 0.
  EXPECT_EQ(stm_getLargeSTSBiasScanValues(2113), LargeSTSBiasTable[0]);
  EXPECT_EQ(ErrorLines("stm_getLargeSTSBiasScanValues 2113").size(), 1u);

  // The largest count fills the table to its last entry.
  stm_setLargeSTSBiasScanValues(12, -1.0, 1.0, 0.5, 4000);
  EXPECT_EQ(ErrorLines("stm_setLargeSTSBiasScanValues").size(), 1u);
  // The figures fit a count cut to 2048: 16 lead-in, 2048 + 16 out and 33 lead-out make 2113
  // entries, with the end value at 16 + 2063 and the rest value at 2112.
  EXPECT_NEAR(LargeSTSBiasTable[2112], 0.5, 20.0 / 65535);
  EXPECT_NEAR(LargeSTSBiasTable[16 + 2063], 1.0, 20.0 / 65535);

  EXPECT_DOUBLE_EQ(stm_setLargeSTSBias(12.0), 10.0);
  // NaN fails every comparison, so it needs its own check that it ends at a limit and does not
  // pass through.
  EXPECT_DOUBLE_EQ(stm_setLargeSTSBias(std::nan("")), -10.0);
}

TEST_F(GeometryTest, ZScanOffset) {
  stm_setZscan_ofsV(14, 0.0);
  EXPECT_EQ(Sim16(6) & 0xFFF, 2047);
  EXPECT_NEAR(stm_getZscan_ofsV(14), 0.0, 0.002);
  stm_setZscan_ofsV(15, 6.0);
  // The t in the message is the code before the range check: 2047.5 + 6 * 409.5 = 4504.5, above
  // the 12-bit limit of 4095. The register then gets 2028.
  EXPECT_EQ(ErrorLines("stm_setZscan_ofsV m=15 v=6.000000 t=4504").size(), 1u);
  EXPECT_EQ(Sim16(6) & 0xFFF, 2028);
  stm_setbias(1600);
  // In mode 19 the largest f32 is a marker for "use the present bias", not a voltage; the 12-bit
  // code is the 16-bit bias code without its low four bits.
  stm_setZscan_ofsV(19, static_cast<f64>(std::numeric_limits<f32>::max()));
  EXPECT_EQ(Sim16(6) & 0xFFF, SetBias(1600) >> 4);
  stm_setZscan_ofsV(19, -2.0);
  EXPECT_EQ(Sim16(6) & 0xFFF, SetBias(-2000) >> 4);
  EXPECT_EQ(stm_getZscan_ofsV(12), 0.0);
  EXPECT_EQ(ErrorLines("stm_getZscan_ofsV m=12").size(), 1u);
}

TEST_F(GeometryTest, SweepLevels) {
  // A Z code is 0.0625 V x 20 (the 200 V range) x 80 nm/V = 100 nm.
  CurrentSPMCal().zSensitivity = 80.0;
  stm_setBiasScanAmp(12, 4000.0);  // code 409: 409 x 2 x 20 / 4095 V
  stm_setBiasScanOffset(1000);
  const f64 amp = 409 * 2 * 20.0 / 4095, offset = SetBias(1000) * 20.0 / 65535 - 10;
  stm_setBiasControlBit4(1);  // downwards
  // The 64 points are spaced at amp / 80, since 16 lead-in steps come first. Going up, point i
  // lies i + 16 steps above the bottom, so point 3 is at 19; going down, point 0 lies 17 steps
  // below the top.
  EXPECT_NEAR(stm_getbias_scan_lvl(12, 0, 64), amp / 2 + offset - 17 * amp / 80, 1e-5);
  stm_setBiasControlBit4(0);
  EXPECT_NEAR(stm_getbias_scan_lvl(12, 3, 64), offset - amp / 2 + 19 * amp / 80, 1e-5);
  EXPECT_NEAR(stm_getBiasScanLevel(12, 3, 64), offset - amp / 2 + 19 * amp / 80, 1e-5);
  // Force curves go out and back.
  const auto force = [](i32 i) { return static_cast<f64>(stm_getbias_scan_lvl(15, i, 8)); };
  EXPECT_GT(force(3), force(0));
  EXPECT_LT(force(7), force(4));
  // The two ways do not mirror each other: the last point back stays half a step above the first
  // point out.
  EXPECT_NEAR(force(7) - force(0), (force(1) - force(0)) / 2, 1e-5);
  // Distance sweeps convert through the scan engine's Z conversion.
  stm_setZscan_ofsV(14, 1.0);
  EXPECT_DOUBLE_EQ(stm_getBiasScanLevel(14, 0, 64), 4.0 * stm_getbias_scan_lvl(14, 0, 64));
  // The same amplitude code 409 counts differently here: factor 1 over 10 V, against 2 over 20 V
  // for the bias sweep.
  const f64 z_amp = 409 * 1 * 10.0 / 4095;
  EXPECT_NEAR(stm_getbias_scan_lvl(14, 0, 64),
              100.0 * (stm_getZscan_ofsV(14) - z_amp / 2 + 16 * z_amp / 80), 1e-3);
  EXPECT_EQ(stm_getbias_scan_lvl(20, 0, 64), 0.0f);
  EXPECT_EQ(ErrorLines("stm_getbias_scan_lvl 2 20").size(), 1u);
  sts_param.fc.curveCount = 7;
  EXPECT_EQ(GetSPSModeSetting(15), 7);
  // Mode 11 has no such setting and gives -1.
  EXPECT_EQ(GetSPSModeSetting(11), -1);
}

TEST_F(GeometryTest, SecondBiasIsNegativeOnlyInAFMMode4) {
  stm_setBias2(300);
  EXPECT_EQ(stm_getBias2(), 300);
  KOLTParam.SetMode(4);
  stm_setBias2(300);
  // A positive value in mode 4 is stored as 0, not refused: a refusal would have left the 300 set
  // before.
  EXPECT_EQ(stm_getBias2(), 0);
  stm_setBias2(-300);
  EXPECT_EQ(stm_getBias2(), -300);
}
