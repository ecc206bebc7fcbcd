// The scan-option exports as the host calls them, against a 7265 or a 5110
// on a pseudo-terminal or the simulated lock-in: the drive bits and labels,
// the lock-in settings sent when they change, the amplifier asked by the
// Get, the initialisation and finish of the dialogue, the lock-in block of
// each SPM scan mode restored through the Set, and the first switch-on of
// the lock-in signal with the SKPM amplitude it lowers the set-point by.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/afm_modes.h"
#include "lockin_support.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/lockin_exports.h"
#include "scan/interface/scan_option_blocks.h"
#include "scan/interface/skpm_param.h"
#include "scan/lockin/lockin_commands.h"
#include "vorlan/scanlib_params.h"

namespace {

namespace ap = vorlan::scan::ap;
using Commands = std::vector<std::string>;

std::atomic<int> g_refreshes{0};
void Unused() {}

// The first word of each command.
std::vector<std::string> Words(const Commands& commands) {
  std::vector<std::string> out;
  for (const std::string& c : commands) out.push_back(c.substr(0, c.find(' ')));
  return out;
}

bool Has(const Commands& commands, const std::string& word) {
  const auto words = Words(commands);
  return std::find(words.begin(), words.end(), word) != words.end();
}

class ScanOptionExportsTest : public PortLockInTest {
 protected:
  void SetUp() override {
    PortLockInTest::SetUp();
    g_refreshes = 0;
    ApCallbackFunctionTableType table{};
    for (auto& slot : table.slot) slot = &Unused;
    table.slot[ApSlot(ap::kRefreshParamDisplays)] =
        reinterpret_cast<ApCallbackSlot>(+[] { ++g_refreshes; });
    ASSERT_TRUE(ApCopyCallbackTable(&table));
    OptionFlag.LockInOnCom = 0;
    Open("DT3016");
    OptionFlag.LockInOnCom = 1;
    ParamDialogue.Reset();
    std::strcpy(HeaterLabel, "Heater");
    std::strcpy(ShutterLabel, "Shutter");
  }
  void TearDown() override {
    SetControllerLinks({});
    SetLockInSignalLinks({});
    SetSKPMAutotuneDefaults(&SKPMAutotuneParam);
    ParamDialogue.Reset();
    std::strcpy(HeaterLabel, "Heater");
    std::strcpy(ShutterLabel, "Shutter");
    ApCopyCallbackTable(nullptr);
    PortLockInTest::TearDown();
  }
  // A peer of that model that acknowledges every command, opened.
  void OpenModel(u16 model) {
    LockInModelFlag = model;
    OptionFlag.LockInModel = model;
    peer_.Answer("ID", std::to_string(model) + "\r\n*");
    peer_.AnswerOthers("\r\n*");
    peer_.Start();
    ASSERT_EQ(OpenLockInAmp(), 1);
    peer_.ClearCommands();
  }
};

TEST_F(ScanOptionExportsTest, SetSendsOnlyTheChangedSettingsOfTheReachableLockIn) {
  OpenModel(7265);
  wint_SPMParamScanOptionType r = LIAOptions;
  r.driveBit0 = 1;
  r.driveBit1 = 7;
  std::memcpy(r.heaterLabel, "Oven heater 16ch", 16);  // no terminator
  std::strcpy(r.shutterLabel, "Blind");
  r.lockIn[0].referencePhase = -45.5;
  r.lockIn[0].oscLevel = 0.25;
  r.lockIn[0].filterType = 3;  // not a 7265 setting: neither sent nor kept
  r.lockIn[0].hostValue1 = 7.0;
  r.lockIn[0].hostFlag2 = 9;
  r.lockIn[1].sensitivity = 0.5;  // lock-in 1 has no port: kept for later
  EXPECT_EQ(dl_SetSPMParam_ScanOption(&r), 0);
  EXPECT_EQ(peer_.Commands(), (Commands{"DISP 3 7", "REFP -45500", "DISP 3 0", "OA 250000"}));
  EXPECT_EQ(stm_getDriveBit0(), 1);
  EXPECT_EQ(stm_getDriveBit1(), 2);
  EXPECT_STREQ(HeaterLabel, "Oven heater 16c");
  EXPECT_STREQ(ShutterLabel, "Blind");
  EXPECT_STREQ(LIAOptions.heaterLabel, "Oven heater 16c");
  const LockInSettings& s = LIAOptions.lockIn[0];
  EXPECT_DOUBLE_EQ(s.referencePhase, -45.5);
  EXPECT_DOUBLE_EQ(s.oscLevel, 0.25);
  EXPECT_EQ(s.filterType, 0u);
  EXPECT_DOUBLE_EQ(s.hostValue1, 7.0);
  EXPECT_EQ(s.hostFlag2, 9u);
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[1].sensitivity, 0.5);
  // The record receives what was applied.
  EXPECT_EQ(r.driveBit1, 1);
  EXPECT_EQ(r.lockIn[0].filterType, 0u);
  EXPECT_STREQ(r.heaterLabel, "Oven heater 16c");
  // The same record again sends nothing.
  peer_.ClearCommands();
  dl_SetSPMParam_ScanOption(&r);
  EXPECT_TRUE(peer_.Commands().empty());
}

TEST_F(ScanOptionExportsTest, EnablingADisabledLockInSendsEverySettingOfThe5110) {
  OpenModel(5110);
  LIAOptions.lockIn[0].enabled = 0;
  wint_SPMParamScanOptionType r = LIAOptions;
  r.lockIn[0].enabled = 1;
  r.lockIn[0].offsetOn = 1;
  r.lockIn[0].offset1 = 0.5;
  dl_SetSPMParam_ScanOption(&r);
  const Commands sent = peer_.Commands();
  for (const char* word : {"TC", "SEN", "P", "OF", "OA", "D2", "F2F", "FLT", "FF", "LF", "ATC",
                           "IE", "XDB", "DR", "XOF", "YOF"})
    EXPECT_TRUE(Has(sent, word)) << word;
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].offset1, 0.5);
  // Switching the offsets alone sends both channels' offsets.
  peer_.ClearCommands();
  r.lockIn[0].offsetOn = 0;
  dl_SetSPMParam_ScanOption(&r);
  EXPECT_EQ(Words(peer_.Commands()), (std::vector<std::string>{"XOF", "YOF"}));
  // Disabled by the host: the flag is taken and nothing is sent.
  peer_.ClearCommands();
  r.lockIn[0].enabled = 0;
  r.lockIn[0].oscLevel = 1.5;
  dl_SetSPMParam_ScanOption(&r);
  EXPECT_TRUE(peer_.Commands().empty());
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 0);
}

TEST_F(ScanOptionExportsTest, GetAsksTheOpenLockInAndShowsTheLibrarysCopyOtherwise) {
  IntLiaFlag = 1;
  LIAOptions.lockIn[0].oscLevel = 0.1;
  LIAOptions.lockIn[1].sensitivity = 0.2;
  ControllerRegisterShadow.Set(1, 0);
  wint_SPMParamScanOptionType r;
  std::memset(&r, 0x55, sizeof r);
  dl_GetSPMParam_ScanOption(&r);
  EXPECT_EQ(r.lockIn[0].state, 2u);  // closed: nothing is asked
  EXPECT_DOUBLE_EQ(r.lockIn[0].oscLevel, 0.1);
  EXPECT_DOUBLE_EQ(r.lockIn[1].sensitivity, 0.2);
  EXPECT_EQ(r.driveBit0, 0);
  EXPECT_STREQ(r.heaterLabel, "Heater");
  EXPECT_STREQ(r.shutterLabel, "Shutter");
  EXPECT_EQ(r.status, 0);

  ASSERT_EQ(OpenLockInAmp(), 1);
  lia_setOscLevel(0, 0.5);
  lia_setTimeConstant(0, 0.1);
  LIAOptions.lockIn[0].oscLevel = 0.1;  // the amplifier's own value wins
  dl_GetSPMParam_ScanOption(&r);
  EXPECT_DOUBLE_EQ(r.lockIn[0].oscLevel, 0.5);
  EXPECT_DOUBLE_EQ(r.lockIn[0].timeConstant, 0.1);
  EXPECT_EQ(r.lockIn[0].state, 1u);
  EXPECT_EQ(r.lockIn[1].state, 2u);  // the 7265 has one lock-in
}

TEST_F(ScanOptionExportsTest, InitialiseSendsTheStoredSettingsAndFinishCloses) {
  LockInModelFlag = 7265;
  peer_.Answer("ID", "7265\r\n*");
  peer_.AnswerOthers("\r\n*");
  peer_.Start();
  LIAOptions.lockIn[0].timeConstant = 0.1;
  LIAOptions.lockIn[0].sensitivity = 1e-6;
  LIAOptions.lockIn[0].oscFrequency = 20.0;
  LIAOptions.lockIn[0].oscLevel = 1.0;
  LIAOptions.lockIn[0].outputType = 1;
  EXPECT_EQ(dl_GetSPMParam_ScanOption_Initialise(), 0);
  EXPECT_EQ(Words(peer_.Commands()),
            (std::vector<std::string>{"ID", "LTS", "TC", "SEN", "DISP", "REFP", "DISP", "OF",
                                      "DISP", "OA", "CH", "CH", "DISPOUT", "DISPOUT", "DISPOUT",
                                      "DISPOUT", "REFN"}));
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
  EXPECT_EQ(LIAOptions.lockIn[1].enabled, 1);
  peer_.ClearCommands();
  EXPECT_EQ(dl_GetSPMParam_ScanOption_Finish(), 0);
  EXPECT_EQ(LockInLink.open, 0);
  EXPECT_EQ(dl_GetSPMParam_ScanOption_Finish(), 0);  // nothing left to close
}

TEST_F(ScanOptionExportsTest, InitialiseOfALockInThatDoesNotAnswerClearsTheEnableFlags) {
  peer_.Start();  // answers nothing
  LIAOptions.lockIn[0].enabled = LIAOptions.lockIn[1].enabled = 1;
  dl_GetSPMParam_ScanOption_Initialise();
  EXPECT_EQ(LIAOptions.lockIn[0].enabled, 0);
  EXPECT_EQ(LIAOptions.lockIn[1].enabled, 0);
  // Not configured, or simulated: nothing is opened.
  for (int simulated : {0, 1}) {
    OptionFlag.LockInOnCom = static_cast<u32>(simulated);
    IntLiaFlag = static_cast<i16>(simulated);
    LIAOptions.lockIn[0].enabled = 1;
    dl_GetSPMParam_ScanOption_Initialise();
    EXPECT_EQ(LIAOptions.lockIn[0].enabled, 1);
    EXPECT_EQ(LockInLink.open, 0);
  }
}

TEST_F(ScanOptionExportsTest, EachScanModeBringsBackItsOwnLockInBlock) {
  OpenModel(7265);
  stm_setSPMScanMode(spmscan::kNormal);
  LIAOptions.lockIn[0].oscLevel = 1.0;
  SaveScanOptionBlock();
  LIAParams.pair[LockInAmpParamIndex(4)][0] = LIAOptions.lockIn[0];
  LIAParams.pair[LockInAmpParamIndex(4)][0].oscLevel = 0.25;
  peer_.ClearCommands();
  RestoreScanOptionBlock();  // the same mode: nothing happens
  EXPECT_EQ(g_refreshes, 0);
  stm_setSPMScanMode(spmscan::kLmFfm);
  peer_.ClearCommands();
  RestoreScanOptionBlock();
  EXPECT_EQ(peer_.Commands(), (Commands{"DISP 3 0", "OA 250000"}));
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].oscLevel, 0.25);
  EXPECT_EQ(g_refreshes, 1);
  EXPECT_EQ(ErrorLines("Missing feature").size(), 0u);
}

TEST_F(ScanOptionExportsTest, FirstSwitchOnSendsTheStoredSettingsAndOffLowersBySKPMAmplitude) {
  IntLiaFlag = 1;
  InstallLockInSignalLinks();
  LIAOptions.lockIn[0].timeConstant = 0.1;
  stm_setLIASignalOn(1);
  EXPECT_STREQ(LiaSimStoredText(0, "TC"), " 11");
  // Off in the Kelvin-probe mode lowers the set-point by the SKPM amplitude
  // of the record's mode.
  struct Row {
    i16 mode;
    f64 lowered;
  };
  for (Row row : {Row{1, 0.0}, Row{2, 0.1}, Row{3, 0.0}}) {
    SKPMAutotuneParam.mode = row.mode;
    stm_setLIASignalOn(1);
    stm_setSPMScanMode(spmscan::kSkpm);  // holds the feedback
    stm_setHold(0);
    qvSTM.current = 1.0;
    stm_setLIASignalOn(0);
    EXPECT_NEAR(qvSTM.current, 1.0 - row.lowered, 1e-6) << row.mode;
    stm_setSPMScanMode(spmscan::kNormal);
  }
  SKPMAutotuneParam.amplitude1 = 0.3f;
  SKPMAutotuneParam.mode = 1;
  EXPECT_NEAR(GetSKPMAmplitude(), 0.3, 1e-6);
}

}  // namespace
