/*
 * Checks the table behind a macro: editing its rows, turning control names into type numbers, and
 * listing and normalising the values a control takes. The type number ties these together, as it
 * is the index of the control's name and selects both its value list and the rule CheckValue
 * applies. Number controls are rounded and limited, list controls fall back to an entry of their
 * list. Lists of modes and signals also depend on links and masks in global state, which the
 * MacroLists fixture sets and puts back. The plain tests build their own tables, apart from the
 * last one, which uses the shared instance.
 */
#include "vorlan/scanlib_macro.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "scan/engine/lmc_parameters.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/interface_conversions.h"
#include "scan/lifecycle/macro_engine.h"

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
  // Reading outside the table is harmless for titles and for an empty table: both give an empty
  // text.
  EXPECT_EQ(m.GetColTitle(4), "");
  m.DeleteAllRecords();
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.GetCellText(0, 0), "");
}

TEST(MacroDataModel, EditingRows) {
  CMacro_DataModel m;
  m.InsertRecord(1, 5);  // appended
  EXPECT_EQ(m.GetSize(), 2u);
  // Position 5 lies beyond the two rows, so the record is appended as row 2. A negative position,
  // tried below, inserts nothing.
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
  // Writing is stricter than reading: a row or column outside the table is refused with 1, whereas
  // a read of such a row falls back to row 0.
  EXPECT_EQ(m.SetCellText(m.GetSize(), 1, "x"), 1);
  EXPECT_EQ(m.SetCellText(0, 4, "x"), 1);

  // Only the first of the three calls removes a row; 7 and -1 are ignored. The Bias row moves up
  // from 3 to 2.
  m.DeleteRecord(0);
  m.DeleteRecord(7);
  m.DeleteRecord(-1);
  EXPECT_EQ(m.GetSize(), 3u);
  EXPECT_EQ(m.GetRecords()[2].control, "Bias");

  // A copy has records of its own, so emptying it must leave the source as it was.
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
  // Surrounding blanks and tabs are dropped, but case counts: "bias" gives -1. A blank text is
  // type 0, the empty control, and not an error.
  EXPECT_EQ(m.GetControlTypeFromStr("  Bias\t"), 3);
  EXPECT_EQ(m.GetControlTypeFromStr("bias"), -1);
  EXPECT_EQ(m.GetControlTypeFromStr(""), 0);
  EXPECT_EQ(m.GetControlTypeFromStr("   "), 0);
  EXPECT_EQ(m.GetControlTypeFromStr("SPS FFC: Clock"), 77);
  EXPECT_EQ(m.GetUnitsFromControlStr("Scan Angle"), "degrees");
  EXPECT_EQ(m.GetUnitsFromControlStr("nothing"), "");
  // The round trip also guards against duplicates: two types with the same name could not both get
  // their own number back.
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
  // A type outside the table falls back to the list of type 1 rather than to an empty one.
  EXPECT_EQ(m.GetCombo_Values(99, false), m.GetCombo_Values(1, false));
}

TEST(MacroDataModel, CheckValueNormalises) {
  ControllerOpen = 0;
  // This limit is what the cases for types 14 and 9 run into: 9999 becomes 5000 and -1e9 becomes
  // -5000.
  ScanGeometry.maxScanSize = 5000.0;
  CMacro_DataModel m;
  // In number controls a comma groups thousands, so type 5 reads "1,234.56" as 1234.56 and rounds
  // it to 1235, while type 12 cuts -45.9 to -45. In list controls the text itself must match: type
  // 4 accepts "3,333" but turns "3333" into "10.0". Text that is no number counts as 0.
  const struct {
    e_control_type type;
    const char* in;
    const char* out;
  } cases[] = {
      {3, "12.5", "10.000"}, {5, "1,234.56", "1235"}, {5, "-3", "0.0"},        {12, "-45.9", "-45"},
      {13, "0", "1"},        {4, "3,333", "3,333"},   {4, " 3,333 ", "3,333"}, {4, "3333", "10.0"},
      {7, "0.07", "0.01"},   {21, "off", "Off"},      {43, "2", "0.000"},      {44, "-2", "0.000"},
      {50, "150", "10.000"}, {42, "5", ""},           {14, "9999", "5000"},    {9, "-1e9", "-5000"},
      {57, "abc", "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.CheckValue(c.type, c.in), c.out) << c.type << " " << c.in;

  // High-bias mode widens the bias ranges twentyfold.
  const u8 saved = ControllerRegisterShadow[kBiasControlRegister];
  // Only bit 6 is added and the other bits stay. The limit of 10 becomes 10 * 20 = 200, so 150 now
  // passes and -300 stops at -200. The shadow is global and is restored below.
  ControllerRegisterShadow.Set(kBiasControlRegister, static_cast<u8>(saved | 0x40));
  EXPECT_EQ(m.CheckValue(50, "150"), "150.000");
  EXPECT_EQ(m.CheckValue(28, "-300"), "-200.0");
  ControllerRegisterShadow.Set(kBiasControlRegister, saved);
}

// The controls applied by their position in a list offer the names of the
// instrument's modes and signals that it allows now, as the library's start
// links them.
class MacroLists : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_links_ = GetMacroLinks();
    // The links are changed in a copy, so those not named here keep their values and TearDown can
    // put the whole set back.
    MacroLinks links = saved_links_;
    links.valid_acq_modes = GetValidAcqModes;
    links.valid_sub_modes = GetValidSubModes;
    links.sub_mode_code = SubModeToCode;
    SetMacroLinks(links);
    saved_setting_ = SPMModeSetting.SPMMode;
    // The setting decides which modes are offered, so the expected lists below hold for setting 3
    // only.
    SPMModeSetting.SPMMode = 3;
    saved_lmc_ = LMCantileverParam;
  }
  void TearDown() override {
    SetMacroLinks(saved_links_);
    SPMModeSetting.SPMMode = saved_setting_;
    LMCantileverParam = saved_lmc_;
  }
  MacroLinks saved_links_;
  decltype(SPMModeSetting.SPMMode) saved_setting_{};
  wint_LMCantileverType saved_lmc_{};
};

TEST_F(MacroLists, EveryNameGivesBackItsOwnPosition) {
  const CMacro_DataModel m;
  for (e_control_type t = 1; t < kControlTypeCount; ++t) {
    const auto all = m.GetCombo_Values(t, false);
    std::set<std::string> seen;
    for (std::string name : all) {
      // Values are matched without regard to case, so names differing only in case would collide
      // too. The cast is needed because tolower is undefined for negative char values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(seen.insert(name).second)
          << t << " " << name << ": a name given twice would apply its first position";
    }
  }
  // Positions refer to the unfiltered lists, counted from 0. These positions are what a macro
  // applies, so inserting a name in the middle of a list would change the meaning of the ones
  // after it.
  const struct {
    e_control_type type;
    std::size_t size;
    const char* at;
    std::size_t position;
  } lists[] = {
      {1, 32, "Image(512)", 6},    {1, 32, "SPS Mapping", 28}, {15, 23, "LIA1(Aux1)", 10},
      {76, 23, "Dissipation", 22}, {19, 9, "MFM(P-P)", 6},     {20, 6, "STM", 0},
      {20, 6, "AFM Phase", 5},     {26, 2, "Bias", 1},         {35, 23, "Phase", 9},
      {78, 32, "Force Curve", 15},
  };
  for (const auto& l : lists) {
    const auto all = m.GetCombo_Values(l.type, false);
    ASSERT_EQ(all.size(), l.size) << l.type;
    EXPECT_EQ(all[l.position], l.at) << l.type;
  }
}

// An index into an offered list is not a position: "Image(512)" is entry 1 here but position 6 in
// the full list.
TEST_F(MacroLists, OfferedNamesFollowWhatTheInstrumentAllows) {
  CMacro_DataModel m;
  using Names = std::vector<std::string>;
  // The SPM dialogue's acquisition codes 5 to 9, 17 to 23, 27 and 28.
  EXPECT_EQ(m.GetCombo_Values(1, true),
            (Names{"Image(1024)", "Image(512)", "Image(256)", "Image(128)", "Mirror Image",
                   "2 Inputs(512)", "2 Inputs", "4 Inputs", "Line(128)", "Line(256)", "Line(512)",
                   "Line(1024)", "SPS", "SPS Mapping"}));
  EXPECT_EQ(m.GetCombo_Values("Source 2", true),
            (Names{"Topography", "Linear Current", "Log Current", "Force", "Friction Force",
                   "Amplitude", "Frequency", "Phase", "LIA1(Aux1)", "LIA2(Aux2)", "CPD(Aux3)"}));
  // Sub-mode code 23 of setting 3: contact, AC, NC and phase.
  EXPECT_EQ(m.GetCombo_Values(20, true),
            (Names{"STM", "AFM Contact", "AFM AC", "NC-AFM", "AFM Phase"}));
  EXPECT_EQ(m.GetCombo_Values(78, true),
            (Names{"I-V Curve", "S-V Curve", "I-S Curve", "Friction Force Curve", "Force Curve"}));
  // 0x401 has bits 0 and 10 set, which are the positions of "Topography" and "LIA1(Aux1)" in the
  // full signal list.
  LMCantileverParam.sourceMask[2] = 0x401u;
  EXPECT_EQ(m.GetCombo_Values(35, true), (Names{"Topography", "LIA1(Aux1)"}));
  EXPECT_EQ(m.GetCombo_Values(31, true).size(), 7u) << "lists without a mask are not filtered";

  // Checked values: an offered name in any case, else the first offered one;
  // a list that offers nothing takes no value.
  LMCantileverParam.spsAcqModeMask = 2;
  // The mask of 2 set above has only bit 1, the position of "Bias" in the list of type 26, so "z"
  // is not offered and falls back to "Bias".
  const struct {
    e_control_type type;
    const char* in;
    const char* out;
  } cases[] = {
      {1, " image(512) ", "Image(512)"},
      {1, "I-V Curve", "Image(1024)"},
      {15, "bias voltage", "Topography"},
      {20, "afm ac", "AFM AC"},
      {20, "AFM FMS", "STM"},
      {26, "z", "Bias"},
      {78, "s-v curve", "S-V Curve"},
      {78, "Image(512)", "I-V Curve"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.CheckValue(c.type, c.in), c.out) << c.type << " " << c.in;
  LMCantileverParam.spsAcqModeMask = 0;
  EXPECT_TRUE(m.GetCombo_Values(26, true).empty());
  EXPECT_EQ(m.CheckValue(26, "Bias"), "");
}

TEST(MacroDataModel, SingleInstanceAndCounters) {
  EXPECT_EQ(dl_GetMacroDataModel(), dl_GetMacroDataModel());
  wint_MacroType r{};
  dl_GetMacroParam(&r);
  // The instance is shared, so only differences are tested. Set adds 1000 and writes the new
  // counter into the caller's record; the following Get shows one more.
  const u32 first = r.counter;
  dl_SetMacroParam(&r);
  EXPECT_EQ(r.counter, first + 1000);
  dl_GetMacroParam(&r);
  EXPECT_EQ(r.counter, first + 1001);
}

}  // namespace
