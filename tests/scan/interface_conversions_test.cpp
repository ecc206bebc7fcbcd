// The host's interface codes against the library's, the masks of what a
// dialogue may offer, the coarse stage's units and the parameter sets kept
// per kind of measurement.
#include <cmath>
#include <limits>

#include "base/afm_modes.h"
#include "param_exports_support.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/parameter_sets.h"

namespace {

// Builds an expected mask with one bit per code, so Mask({5, 6}) is 0x60. The shift is on an
// unsigned 1 because code 31 occurs below and has to reach the top bit.
u32 Mask(std::initializer_list<int> codes) {
  u32 mask = 0;
  for (int code : codes) mask |= 1u << code;
  return mask;
}

}  // namespace

using InterfaceConversionsTest = ParamExportsTest;

// The tables mix inputs that have an entry with inputs that have none and check the fallback of
// the latter. The report counts further down demand exactly one report per miss, so using the same
// bad input twice in this test would break them.
TEST_F(InterfaceConversionsTest, CodeTablesAndTheirMisses) {
  struct Row {
    int in, out;
  };
  // Gain 5 has no code and falls back to 2, the code of gain 10; the reverse table below falls
  // back to 10 in the same way.
  for (Row r : {Row{1, 1}, {10, 2}, {100, 4}, {5, 2}})
    EXPECT_EQ(Int2PreampGainType(r.in), u32(r.out));
  for (Row r : {Row{1, 1}, {2, 10}, {4, 100}, {3, 10}}) EXPECT_EQ(PreampGainType2Int(r.in), r.out);
  for (Row r : {Row{1, 0}, {8, 0}, {2, 1}, {16, 1}, {4, 2}, {3, 0}})
    EXPECT_EQ(ConvertSPSRampDirecType2Int(r.in), r.out) << r.in;
  for (Row r : {Row{1, 0}, {64, 0}, {128, 0}, {2, 1}, {4, 2}, {8, 3}, {256, 4}, {16, 0}})
    EXPECT_EQ(LockInAmpParamIndex(r.in), r.out) << r.in;
  for (Row r : {Row{0, 0}, {1, 1}, {2, 2}, {4, 2}, {3, 23}, {5, 4}, {6, 0}})
    EXPECT_EQ(SubModeToCode(r.in), u32(r.out)) << r.in;
  const u32 sources[] = {1, 16, 32, 128, 256, 512, 4, 8, 1024, 2048, 4096};
  for (int n = 0; n < kSourceIndexCount; ++n) EXPECT_EQ(SPMParamSource_n2Src(n), sources[n]);
  EXPECT_EQ(SPMParamSource_n2Src(11), 1u);
  const i16 palette[] = {16, 17, 18, 21, 22, 23, 26, 27, 30, 32, 0, 7, 8, 9, 10, 11, 12, 13, 14};
  for (i16 c = 0; c < 19; ++c) EXPECT_EQ(GetColurLUTIndex(c), palette[c]) << c;
  EXPECT_EQ(GetColurLUTIndex(19), 0);
  EXPECT_EQ(GetColurLUTIndex(-1), 0);
  EXPECT_EQ(Reported("GetColurLUTIndex (19)"), 1u);
  EXPECT_EQ(Reported("GetColurLUTIndex (-1)"), 1u);
  EXPECT_EQ(Reported("Int2PreampGainType 5"), 1u);
  EXPECT_EQ(Reported("PreampGainType2Int 3"), 1u);
  EXPECT_EQ(Reported("ConvertSPSRampDirecType2Int 3"), 1u);
  EXPECT_EQ(Reported("LockInAmpParamIndex 16"), 1u);
  EXPECT_EQ(Reported("SPMParamSource_n2Src n=11"), 1u);
  // The second-generation amplifier unit: index 4 follows its FM mode.
  Kolt2Flag = 1;
  // The flag changes two entries of the table checked above: index 4 goes from 256 to 512 and
  // index 5 from 512 to 0x400000.
  EXPECT_EQ(SPMParamSource_n2Src(4), 512u);
  EXPECT_EQ(SPMParamSource_n2Src(5), 0x400000u);
  // Zero has no set bit but still gives index 0, the same answer as for the value 1, so a caller
  // has to test for zero itself. 0x80000120 has bits 5, 8 and 31 set.
  EXPECT_EQ(LowestSetBitIndex(0), 0);
  EXPECT_EQ(HighestSetBitIndex(0), 0);
  EXPECT_EQ(LowestSetBitIndex(0x80000120u), 5);
  EXPECT_EQ(HighestSetBitIndex(0x80000120u), 31);
}

TEST_F(InterfaceConversionsTest, ValidSubModesFollowTheLockInAndTheExtendedOption) {
  OptionFlag.ExtSubModeOption = 0;
  LockInOnComFlag = 0;
  // 65 is bits 0 and 6. Index 6 lies past the last mode with an entry and gives an empty mask,
  // with the options off as well as on.
  const u32 plain[] = {1, 1, 65, 65, 65, 65, 0};
  for (i16 i = 0; i <= 6; ++i) EXPECT_EQ(GetValidSubModes(i), plain[i]) << i;
  LockInOnComFlag = 1;
  OptionFlag.ExtSubModeOption = 1;
  // With both options on, 7 is bits 0 to 2, 203 is bits 0, 1, 3, 6 and 7, 207 adds bit 2 to that,
  // and 201 is 203 without bit 1.
  const u32 full[] = {1, 7, 203, 207, 203, 201, 0};
  for (i16 i = 0; i <= 6; ++i) EXPECT_EQ(GetValidSubModes(i), full[i]) << i;
}

// Filter 0 asks for the whole list of a dialogue, filters 1 and 2 for parts of it. The parts need
// not add up to the whole: code 16 of dialogue 2 is in neither. Dialogue 16 has no list, so it
// gives an empty mask and one report.
TEST_F(InterfaceConversionsTest, ValidAcquisitionCodesOfEachDialogueAndFilter) {
  struct Row {
    i32 dialogue;
    i16 filter;
    u32 mask;
  } rows[] = {
      // The scan dialogue in SPM scan mode 1.
      {1, 0, Mask({5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 27, 28})},
      {2, 0, Mask({6, 10, 16, 17})},
      {2, 1, Mask({6, 17})},
      {2, 2, Mask({10})},
      {4, 0, Mask({6, 17})},
      {4096, 0, Mask({6, 17})},
      {8, 0, Mask({6, 13, 15, 17})},
      {8, 2, Mask({15})},
      {32, 0, Mask({2})},
      {64, 0, Mask({3, 31})},
      {128, 0, Mask({0})},
      {256, 0, Mask({1})},
      {512, 0, Mask({30})},
      {1024, 0, Mask({6})},
      {2048, 0, Mask({6})},
      {16, 0, 0},
  };
  // Scan mode and flag both change what dialogue 1 offers, so they are fixed before the rows are
  // compared.
  stm_setSPMScanMode(spmscan::kNormal);
  PspsFlag = 0;
  for (const Row& r : rows)
    EXPECT_EQ(GetValidAcqModes(r.dialogue, r.filter), r.mask) << r.dialogue << " " << r.filter;
  EXPECT_EQ(Reported("GetValidAcqModes ad=16"), 1u);
  // A lock-in scan mode offers only the three lock-in imaging codes; point
  // spectroscopy during scans adds code 25 and keeps the curves in filter 1.
  stm_setSPMScanMode(spmscan::kVeAfm);
  EXPECT_EQ(GetValidAcqModes(1, 0), Mask({17, 18, 19}));
  stm_setSPMScanMode(spmscan::kNormal);
  PspsFlag = 1;
  // Masked down to bit 25, so this line says nothing about the other codes that dialogue 1 offers
  // with the flag set.
  EXPECT_EQ(GetValidAcqModes(1, 0) & Mask({25}), Mask({25}));
  EXPECT_EQ(GetValidAcqModes(2, 1), Mask({6, 17}));
  EXPECT_EQ(GetValidAcqModes(8, 1), Mask({6, 13, 17}));
}

TEST_F(InterfaceConversionsTest, CoarseStageUnitsAndARangeWithoutSpan) {
  // Axes 0 and 2 get the same limits, 1 to 5 mm, to show that their signs differ: the lower limit
  // is -10 V on axis 2 but +10 V on axis 0.
  CoarseStageAdvParam.limit[0][0] = CoarseStageAdvParam.limit[2][0] = 1.0;
  CoarseStageAdvParam.limit[0][1] = CoarseStageAdvParam.limit[2][1] = 5.0;
  CoarseStageAdvParam.travel[2] = 8.0;
  EXPECT_DOUBLE_EQ(*CoarseStageMmToV(1.0, 2), -10.0);
  EXPECT_DOUBLE_EQ(*CoarseStageMmToV(5.0, 2), 10.0);
  EXPECT_DOUBLE_EQ(*CoarseStageMmToV(1.0, 0), 10.0);
  EXPECT_DOUBLE_EQ(*CoarseStageMmToV(5.0, 0), -10.0);
  // This is not the inverse of the conversion above. Running -10 to 10 V back onto 1 to 5 mm would
  // turn 2 V into 3.4 mm, while 4.0 is expected here.
  EXPECT_DOUBLE_EQ(*CoarseStageVToMm(2.0, 2), 4.0);
  // Equal limits (Y is all zero) or a non-finite value give no position.
  EXPECT_FALSE(CoarseStageMmToV(1.0, 1).has_value());
  EXPECT_FALSE(CoarseStageVToMm(1.0, 1).has_value());
  EXPECT_FALSE(CoarseStageMmToV(std::nan(""), 2).has_value());
  // An infinite limit makes the span infinite, which is refused like a span of zero although the
  // voltage itself is finite.
  CoarseStageAdvParam.limit[2][1] = std::numeric_limits<f64>::infinity();
  EXPECT_FALSE(CoarseStageVToMm(1.0, 2).has_value());
  EXPECT_FALSE(CoarseStageMmToV(1.0, 3).has_value());
  EXPECT_EQ(Reported("CoarseStage stage=3"), 1u);
}

// In stage 1 a single AFM mode bit, 1 to 16, goes with index 1 to 5, while two bits together (3)
// give 0. With AFM mode 0 the rows differ by dialogue: 8 gives 1, 4 gives 2 and 4096 gives 3.
// Dialogue -1 gives 0 even with a valid AFM mode.
TEST_F(InterfaceConversionsTest, SavedStateIndexByDialogueStageAndAfmMode) {
  struct Row {
    i32 stage, afm, dialogue, index;
  } rows[] = {{1, 1, 1, 1},    {1, 2, 32, 2},   {1, 4, 64, 3}, {1, 8, 128, 4}, {1, 16, 512, 5},
              {1, 3, 1, 0},    {2, 1, 1, 0},    {2, 0, 8, 1},  {1, 0, 4, 2},   {1, 0, 1024, 2},
              {1, 0, 2048, 2}, {1, 0, 4096, 3}, {2, 0, 2, 0},  {1, 2, -1, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(GerIndexIntoSaveqvSTM(r.stage, r.afm, r.dialogue), r.index)
        << r.stage << " " << r.afm << " " << r.dialogue;
}

TEST_F(InterfaceConversionsTest, CopyParametersTakesSetPointBiasesAndTheSharedSetting) {
  // The first argument is the destination. It starts at zero, so a back bias still at 0.0
  // afterwards proves that the 3.0 of the source was not taken over. A null pointer is reported
  // once.
  SPMCondition live{}, saved{};
  saved.current = 0.5;
  saved.bias = 1.25;
  saved.bias2 = -2.0;
  saved.sharedSetting = 7.0;
  saved.backBias = 3.0;
  CopyParameters(&live, &saved);
  EXPECT_EQ(live.current, 0.5);
  EXPECT_EQ(live.bias, 1.25);
  EXPECT_EQ(live.bias2, -2.0);
  EXPECT_EQ(live.sharedSetting, 7.0);
  EXPECT_EQ(live.backBias, 0.0);
  CopyParameters(nullptr, &saved);
  EXPECT_EQ(Reported("CopyParameters"), 1u);
}

TEST_F(InterfaceConversionsTest, SwitchingStageKeepsEachSetsBiasAndSwitchesOnceOnly) {
  StageMode = kStageSTM;
  stm_setbias_check(500);
  CaptureSPMCondition();
  // The first switch fills every empty set with the live state and saves the
  // STM state; the AFM set starts as a copy of it.
  EXPECT_EQ(SwitchParameterSet(kStageAFM, 2, 1), 1);
  EXPECT_EQ(StageMode.load(), kStageAFM);
  EXPECT_EQ(ParamDialogue.ActiveDialogue.load(), 1);
  EXPECT_EQ(stm_getAFMMode(), 2);
  EXPECT_EQ(stm_getbias(), 500);
  for (const SPMCondition& saved : SavedSPMConditions) EXPECT_EQ(saved.valid, 1);
  Clear();
  // The result is 1 for a switch and 0 when nothing had to change. AFM mode 0 while AFM mode 2 is
  // active also counts as no change, and neither call may latch a register.
  EXPECT_EQ(SwitchParameterSet(kStageAFM, 2, 1), 0);
  EXPECT_EQ(SwitchParameterSet(kStageAFM, 0, 1), 0);
  EXPECT_TRUE(LatchedRegs().empty());
  // A bias set in AFM stays with the AFM set; back in STM the STM bias
  // returns, and back in AFM the AFM one.
  stm_setbias_check(-300);
  EXPECT_EQ(SwitchParameterSet(kStageSTM, 0, 1), 1);
  EXPECT_EQ(stm_getbias(), 500);
  EXPECT_EQ(stm_getAFMMode(), 0);
  EXPECT_EQ(SwitchParameterSet(kStageAFM, 2, 1), 1);
  EXPECT_EQ(stm_getbias(), -300);
  ExpectControllerMatchesShadow();
}

TEST_F(InterfaceConversionsTest, SwitchingKeepsTheAcquisitionModeValidForTheDialogue) {
  StageMode = kStageSTM;
  // AcqMode holds an index, not the code: index 4 stands for code 7 and index 3 for code 6.
  // Dialogue 8 offers codes 6, 13, 15 and 17, so 7 has to be replaced.
  setAcqMode(4);  // code 7: not offered by the force-curve dialogue
  CaptureSPMCondition();
  EXPECT_EQ(SwitchParameterSet(kStageAFM, 1, 8), 1);
  EXPECT_EQ(AcqMode.load(), 3u);  // code 6, the lowest the dialogue offers
  EXPECT_EQ(ParamDialogue.ActiveDialogue.load(), 8);
}

TEST_F(InterfaceConversionsTest, SetupOfALockInModeSetsScanModeAndChannelSources) {
  StageMode = kStageAFM;
  stm_setbias_check(800);
  SetupSPMMode(0);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kVeAfm);
  // Setup code 0 takes the 800 mV bias down to 0, which is why the bias is set again before code 2
  // is tried.
  EXPECT_EQ(stm_getbias(), 0);
  EXPECT_EQ(ADCChannels.GetSrc(0), 1);
  EXPECT_EQ(ADCChannels.GetSrc(1), 1024);
  EXPECT_EQ(ADCChannels.GetSrc(2), 2048);
  EXPECT_EQ(ADCChannels.GetSrc(3), 0);
  // Code 2 keeps the bias.
  stm_setbias_check(800);
  SetupSPMMode(2);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kSkpm);
  EXPECT_EQ(stm_getbias(), 800);
  EXPECT_EQ(ADCChannels.GetSrc(1), 4096);
  // Channel 2 still had source 2048 from setup code 0; a setup also has to clear the channels it
  // does not use.
  EXPECT_EQ(ADCChannels.GetSrc(2), 0);
  SetupSPMMode(30);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kScfm);
  EXPECT_EQ(stm_getAFMMode(), 1);
  ExpectControllerMatchesShadow();
}
