#include "vorlan/scanlib_macro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"

namespace {

constexpr int kBiasControlRegister = 3;  // bit 6: high-bias output

TEST(MacroDataModel, NewTableHoldsOneBlankRecord) {
  CMacro_DataModel m;
  EXPECT_EQ(m.GetSize(), 1u);
  EXPECT_EQ(m.running, 0u);
  EXPECT_EQ(m.currentStep, -1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m.GetCellText(0, c), "");
  EXPECT_EQ(m.GetColCount(), 4);
  EXPECT_EQ(m.GetColTitle(0), "SPM Control");
  EXPECT_EQ(m.GetColTitle(3), "Comment / Scan Title");
  EXPECT_EQ(m.GetColTitle(4), "");
  m.DeleteAllRecords();
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.GetCellText(0, 0), "");
}

TEST(MacroDataModel, EditingRows) {
  CMacro_DataModel m;
  m.InsertRecord(1, 5);  // appended
  EXPECT_EQ(m.GetSize(), 2u);
  m.InsertRecord(5, 3);
  ASSERT_EQ(m.GetSize(), 3u);
  EXPECT_EQ(m.GetCellText(2, 0), "Bias");
  EXPECT_EQ(m.GetCellText(2, 1), "");
  EXPECT_EQ(m.GetCellText(2, 2), "V");
  EXPECT_EQ(m.GetCellText(2, 3), "");
  m.InsertRecord(-1, 3);
  EXPECT_EQ(m.GetSize(), 3u);
  m.InsertRecord(0, 14);  // before row 0
  EXPECT_EQ(m.GetCellText(0, 0), "Scan Size");
  EXPECT_EQ(m.GetCellText(99, 0), "Scan Size") << "a row beyond the count reads row 0";

  EXPECT_EQ(m.SetCellText(1, 1, " 12,5 "), 0);
  EXPECT_EQ(m.GetCellText(1, 1), " 12,5 ") << "stored unchanged";
  EXPECT_EQ(m.SetCellText(m.GetSize(), 1, "x"), 1);
  EXPECT_EQ(m.SetCellText(0, 4, "x"), 1);

  m.DeleteRecord(0);
  m.DeleteRecord(7);
  m.DeleteRecord(-1);
  EXPECT_EQ(m.GetSize(), 3u);
  EXPECT_EQ(m.GetRecords()[2].control, "Bias");

  CMacro_DataModel copy = m;
  copy.DeleteAllRecords();
  EXPECT_EQ(m.GetSize(), 3u);
}

TEST(MacroDataModel, ControlNames) {
  const CMacro_DataModel m;
  const auto names = m.GetCombo_Controls();
  ASSERT_EQ(names.size(), 79u);
  EXPECT_EQ(names[0], "");
  EXPECT_EQ(names[78], "SPS: SPS Mode");
  EXPECT_EQ(m.GetControlTypeFromStr("  Bias\t"), 3);
  EXPECT_EQ(m.GetControlTypeFromStr("bias"), -1);
  EXPECT_EQ(m.GetControlTypeFromStr(""), 0);
  EXPECT_EQ(m.GetControlTypeFromStr("   "), 0);
  EXPECT_EQ(m.GetControlTypeFromStr("SPS FFC: Clock"), 77);
  EXPECT_EQ(m.GetUnitsFromControlStr("Scan Angle"), "degrees");
  EXPECT_EQ(m.GetUnitsFromControlStr("nothing"), "");
  for (int t = 0; t < 79; ++t) EXPECT_EQ(m.GetControlTypeFromStr(names[t].c_str()), t) << names[t];
}

TEST(MacroDataModel, ValueLists) {
  const CMacro_DataModel m;
  EXPECT_EQ(m.GetCombo_Values(4, false).size(), 28u);
  const auto map_clocks = m.GetCombo_Values(23, false);
  ASSERT_EQ(map_clocks.size(), 22u);
  EXPECT_EQ(map_clocks.front(), "100.0");
  EXPECT_EQ(map_clocks.back(), "100,000");
  EXPECT_EQ(m.GetCombo_Values(7, false)[2], "0.06");
  const auto montage = m.GetCombo_Values("Montage: Scan #Y", false);
  ASSERT_EQ(montage.size(), 20u);
  EXPECT_EQ(montage[19], "20");
  EXPECT_EQ(m.GetCombo_Values(99, false), m.GetCombo_Values(1, false));
  EXPECT_TRUE(m.GetCombo_Values(1, true).empty());
}

TEST(MacroDataModel, CheckValueNormalises) {
  ControllerOpen = 0;
  ScanGeometry.maxScanSize = 5000.0;
  CMacro_DataModel m;
  const struct {
    e_control_type type;
    const char* in;
    const char* out;
  } cases[] = {
      {3, "12.5", "10.000"}, {5, "1,234.56", "1235"}, {5, "-3", "0.0"},        {12, "-45.9", "-45"},
      {13, "0", "1"},        {4, "3,333", "3,333"},   {4, " 3,333 ", "3,333"}, {4, "3333", "10.0"},
      {7, "0.07", "0.01"},   {21, "off", "Off"},      {43, "2", "0.000"},      {44, "-2", "0.000"},
      {50, "150", "10.000"}, {42, "5", ""},           {1, "anything", ""},     {14, "9999", "5000"},
      {9, "-1e9", "-5000"},  {57, "abc", "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.CheckValue(c.type, c.in), c.out) << c.type << " " << c.in;

  // High-bias mode widens the bias ranges twentyfold.
  const u8 saved = ControllerRegisterShadow[kBiasControlRegister];
  ControllerRegisterShadow.Set(kBiasControlRegister, static_cast<u8>(saved | 0x40));
  EXPECT_EQ(m.CheckValue(50, "150"), "150.000");
  EXPECT_EQ(m.CheckValue(28, "-300"), "-200.0");
  ControllerRegisterShadow.Set(kBiasControlRegister, saved);
}

TEST(MacroDataModel, MappingControlsFollowTheLMCMasks) {
  const CMacro_DataModel m;
  LMCantileverParam.spsAcqModeMask = 3;
  EXPECT_TRUE(m.GetCombo_Values(26, true).empty());
  EXPECT_EQ(m.GetCombo_Values(31, true).size(), 7u) << "lists without a mask are not filtered";
}

TEST(MacroDataModel, SingleInstanceAndCounters) {
  EXPECT_EQ(dl_GetMacroDataModel(), dl_GetMacroDataModel());
  wint_MacroType r{};
  dl_GetMacroParam(&r);
  const u32 first = r.counter;
  dl_SetMacroParam(&r);
  EXPECT_EQ(r.counter, first + 1000);
  dl_GetMacroParam(&r);
  EXPECT_EQ(r.counter, first + 1001);
}

}  // namespace
