// The lock-in and KFM exports as the host calls them: the 7265's set-up on
// the instrument's side, the controller defaults and reset with the lock-in
// steps, the lock-in signal control per SPM scan mode with the switch that
// drives the oscillator level, the presence check, the COM-port search of
// the device-options dialogue and the KFM parameter record.
#include <cstring>
#include <string>
#include <vector>

#include "base/afm_modes.h"
#include "lockin_support.h"
#include "platform/ui.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/scan_control.h"
#include "scan/interface/controller_reset.h"
#include "scan/interface/lockin_exports.h"
#include "vorlan/scanlib_lockin.h"

namespace ol = vorlan::platform;

namespace {

using Commands = std::vector<std::string>;

const Commands kSetup7265 = {"IMODE 0",     "LTS 0",        "DISPMODE 0",  "DISP 1 9",
                             "DISP 2 10",   "DISP 3 7",     "DISPOUT 0 9", "DISPOUT 1 5",
                             "DISPOUT 2 7", "DISPOUT 3 10", "FASTMAG 0"};

// The library's links as the start-up installs them.
void InstallLinks() {
  ControllerLinks links;
  FillLockInControllerLinks(links);
  SetControllerLinks(links);
  InstallLockInSignalLinks();
}

class LockInExportsTest : public PortLockInTest {
 protected:
  void SetUp() override {
    PortLockInTest::SetUp();
    InstallLinks();
    // Opened before the lock-in is configured, so that the peer's first
    // command is the test's own.
    OptionFlag.LockInOnCom = 0;
    Open("DT3016");
    OptionFlag.LockInOnCom = 1;
  }
  void TearDown() override {
    SetControllerLinks({});
    SetLockInSignalLinks({});
    KFMParam = wint_KFMParamType{};
    PortLockInTest::TearDown();
  }
  void StartPeer() {
    peer_.Answer("ID", "7265\r\n*");
    peer_.AnswerOthers("\r\n*");
    peer_.Start();
  }
};

TEST_F(LockInExportsTest, SetupOf7265GoesOutInOrder) {
  StartPeer();
  dl_pb_SetupLockInAmp7265();
  Commands expected = {"ID", "LTS 1"};
  expected.insert(expected.end(), kSetup7265.begin(), kSetup7265.end());
  EXPECT_EQ(peer_.Commands(), expected);
  EXPECT_EQ(dl_IsEnableLIA(), 1);
}

TEST_F(LockInExportsTest, SetupWithoutAnAnsweringLockInClearsTheEnableFlag) {
  peer_.Start();  // answers nothing
  LIAParams.pair[0][0].enabled = 1;
  dl_pb_SetupLockInAmp7265();
  EXPECT_EQ(dl_IsEnableLIA(), 0);
  EXPECT_EQ(peer_.Commands(), Commands{"ID"});
}

TEST_F(LockInExportsTest, ResetSendsTheLockInStepsOfTheDefaultsAndTheSetup) {
  StartPeer();
  LIAOptions.lockIn[0].oscLevel = 0.25;
  LIAOscillatorLevel = 0.5;
  ol::DefaultUi().QueueAnswer(ol::kIdOk);
  ASSERT_EQ(dl_STMReset(), 1);
  // The defaults switch the normal mode's lock-in signal on: the first
  // switch-on sends the stored settings, the oscillator gets its stored
  // level back; then the 7265 is identified again and set up.
  Commands expected = {"ID",           "LTS 1",    "TC 7",        "SEN 13",      "DISP 3 7",
                       "REFP 0",       "DISP 3 1", "OF 0",        "DISP 3 0",    "OA 250000",
                       "CH 1 0",       "CH 2 1",   "DISPOUT 0 9", "DISPOUT 1 5", "DISPOUT 2 7",
                       "DISPOUT 3 10", "REFN 1",   "DISP 3 0",    "OA 500000",   "ID",
                       "LTS 1"};
  expected.insert(expected.end(), kSetup7265.begin(), kSetup7265.end());
  EXPECT_EQ(peer_.Commands(), expected);
  EXPECT_EQ(stm_getLIASignalOn(), 1);
  EXPECT_DOUBLE_EQ(LIAOptions.lockIn[0].oscLevel, 0.5);
  // The KFM copy holds what the defaults wrote.
  EXPECT_EQ(KFMParam.filter, 4u);
  EXPECT_EQ(KFMParam.gain, 8u);
  EXPECT_EQ(KFMParam.kfmOn, 0);
}

TEST_F(LockInExportsTest, ResetOfAnotherModelDoesNotSetUpA7265) {
  OptionFlag.LockInModel = 5110;
  LockInModelFlag = 5110;
  peer_.Answer("ID", "5110\r\n*");
  peer_.AnswerOthers("\r\n*");
  peer_.Start();
  ol::DefaultUi().QueueAnswer(ol::kIdOk);
  ASSERT_EQ(dl_STMReset(), 1);
  for (const std::string& c : peer_.Commands()) EXPECT_NE(c, "FASTMAG 0");
}

class SimLockInExportsTest : public LockInExportsTest {
 protected:
  void SetUp() override {
    LockInExportsTest::SetUp();
    IntLiaFlag = 1;
  }
};

TEST_F(SimLockInExportsTest, SignalSwitchDrivesTheOscillatorLevel) {
  stm_setSPMScanMode(spmscan::kLmFfm);  // entry 2 of the defaults: on, modes 1 and 3
  EXPECT_EQ(stm_getLockInAmpMode(), 1);
  EXPECT_EQ(stm_getLockInAmpModeB(), 3);
  LIAOptions.lockIn[0].oscLevel = 0.75;
  stm_setLIASignalOn(0);
  EXPECT_STREQ(LiaSimStoredText(0, "OA"), " 0");
  EXPECT_DOUBLE_EQ(LIAOscillatorLevel, 0.75);
  EXPECT_DOUBLE_EQ(LIAParams.pair[2][0].oscLevel, 0.0);
  stm_setLIASignalOn(1);
  EXPECT_STREQ(LiaSimStoredText(0, "OA"), " 750000");
  EXPECT_DOUBLE_EQ(LIAParams.pair[2][0].oscLevel, 0.75);
  EXPECT_EQ(stm_getLIASignalOn(), 1);
  // A lock-in that is not configured is left alone.
  OptionFlag.LockInOnCom = 0;
  LiaSimReset();
  stm_setLIASignalOn(0);
  EXPECT_STREQ(LiaSimStoredText(0, "OA"), "");
  EXPECT_EQ(stm_getLIASignalOn(), 1);
}

TEST_F(SimLockInExportsTest, SignalControlFollowsTheScanMode) {
  stm_setAFMMode(2);
  StageMode = kStageAFM;
  LIASignalControl[3] = {1, 1, 3};
  // In the Kelvin-probe mode the second mode is 2 unless in AFM mode 4.
  dl_SetLIASignalControl(8);
  EXPECT_EQ(stm_getLockInAmpMode(), 1);
  EXPECT_EQ(stm_getLockInAmpModeB(), 2);
  stm_setAFMMode(4);
  dl_SetLIASignalControl(8);
  EXPECT_EQ(stm_getLockInAmpModeB(), 3);
  // Reading back keeps the stored second mode in AFM mode 2.
  stm_setAFMMode(2);
  dl_SetLIASignalControl(8);
  dl_GetLIASignalControl(8);
  EXPECT_EQ(LIASignalControl[3].secondMode, 3u);
  dl_GetLIASignalControl(4);
  EXPECT_EQ(LIASignalControl[2].secondMode, 2u);
  EXPECT_EQ(LIASignalControl[2].mode, 1u);
  EXPECT_EQ(dl_GetLIASignalControlPtr(256), &LIASignalControl[4]);
  EXPECT_EQ(dl_GetLIASignalControlPtr(64), &LIASignalControl[0]);
  // The scan-mode setter writes the new mode's entry.
  LIASignalControl[1] = {1, 3, 1};
  stm_setSPMScanMode(spmscan::kVeAfm);
  EXPECT_EQ(stm_getLockInAmpMode(), 3);
  EXPECT_EQ(stm_getLockInAmpModeB(), 1);
}

TEST_F(SimLockInExportsTest, PresenceCheckAndLights) {
  OptionFlag.LockInOnCom = 0;
  EXPECT_EQ(dl_lia_check(), 1);
  EXPECT_EQ(OptionFlag.LockInOnCom, 1u);
  EXPECT_EQ(dl_IsEnableLIA(), 1);
  dl_lia_light(0);
  EXPECT_STREQ(LiaSimStoredText(0, "LTS"), " 0");
  dl_lia_light(1);
  EXPECT_STREQ(LiaSimStoredText(0, "LTS"), " 1");
}

TEST_F(LockInExportsTest, PresenceCheckOfASilentPortClearsTheFlags) {
  peer_.Start();
  LIAParams.pair[0][0].enabled = 1;
  EXPECT_EQ(dl_lia_check(), 0);
  EXPECT_EQ(OptionFlag.LockInOnCom, 0u);
  EXPECT_EQ(dl_IsEnableLIA(), 0);
}

TEST_F(LockInExportsTest, ComPortDialogueSearchesWithItsOwnSettings) {
  for (int com = 2; com <= 4; ++com)
    ASSERT_TRUE(ol::SetSerialPortDevice(com, home_.string() + "/no-tty"));
  OptionflagType record = OptionFlag;
  record.LockInComPort = 3;  // missing: moved to the first port present
  record.TempCtrlOnCom = 0;
  dl_ChangeCOMPortSetting(record);
  EXPECT_EQ(OptionFlag.LockInComPort, 1);
  // The missing port took the lock-in off its COM port; switched on again,
  // it is found on the port it moved to (a fresh terminal: a port once
  // opened exclusively stays so while its other side lives).
  EXPECT_EQ(OptionFlag.LockInOnCom, 0u);
  OptionFlag.LockInOnCom = 1;
  ScriptedPeer lockin;
  ASSERT_TRUE(ol::SetSerialPortDevice(1, lockin.device()));
  lockin.Answer("ID", "7265\r\n*");
  lockin.AnswerOthers("\r\n*");
  lockin.Start();
  OptionflagType status{};
  dl_GetCOMPortStatus(&status);
  EXPECT_EQ(status.LockInComPort, 1);
  EXPECT_EQ(status.ComPortPresent[1], 1u);
  EXPECT_EQ(status.ComPortDevice[1], 2);
  for (int com = 2; com <= 4; ++com) {
    EXPECT_EQ(status.ComPortPresent[com], 0u) << com;
    EXPECT_EQ(status.ComPortDevice[com], 0) << com;
  }
  EXPECT_EQ(status.SPMType, 0);  // nothing else is written
  EXPECT_EQ(lockin.Commands(), (Commands{"ID", "LTS 1"}));
  ResetLockInLink();
}

class KfmExportsTest : public LockInExportsTest {
 protected:
  void SetUp() override {
    LockInExportsTest::SetUp();
    OptionFlag.LockInOnCom = 0;  // the controller's side alone
    LIAOscillatorLevel = -1.0;   // the lock-in signal counts as on
  }
};

TEST_F(KfmExportsTest, RecordReadsAndWritesTheKfmFields) {
  dl_GetOptionFlagParamPtr()->flag[2] = 1;  // polarity selectable
  LIASignalControl[3].signalOn = 1;         // the Kelvin entry is on
  wint_KFMParamType r{};
  r.kfmOn = 1;
  r.polarity = 1;
  r.filter = 2;
  r.gain = 4;
  r.offset = 5.0f;
  r.biasSourceMode = 2;
  stm_setBiasSelect(2);
  EXPECT_EQ(dl_SetKFMParam(&r), 0);  // not in the Kelvin-probe mode
  EXPECT_EQ(stm_getKFMControlBit5(), 1);
  EXPECT_EQ(stm_getKFMControlBit4(), 1);
  EXPECT_EQ(stm_getKFMFilter(), 2);
  EXPECT_EQ(stm_getKFMGain(), 4);
  // The offset as the controller's code holds it.
  EXPECT_FLOAT_EQ(r.offset, static_cast<f32>(191 * 20.0 / 255 - 10));
  wint_KFMParamType back{};
  EXPECT_EQ(dl_GetKFMParam(&back), 0);
  EXPECT_EQ(back.polarityState, 1u);
  EXPECT_EQ(back.polarity, 1);
  EXPECT_EQ(back.biasSourceMode, 2u);  // the kept copy's
  EXPECT_FLOAT_EQ(back.offset, r.offset);
  // Without the option the polarity is neither written nor shown.
  dl_GetOptionFlagParamPtr()->flag[2] = 0;
  r.polarity = 0;
  dl_SetKFMParam(&r);
  EXPECT_EQ(stm_getKFMControlBit4(), 1);
  dl_GetKFMParam(&back);
  EXPECT_EQ(back.polarityState, 3u);
  EXPECT_EQ(back.polarity, 0);
}

TEST_F(KfmExportsTest, KelvinScanModeLeavesTheKfmCopyWhole) {
  // The copy is 24 bytes; switching to the Kelvin-probe mode writes nothing
  // into it (nor beyond it, which the address sanitizer would see).
  wint_KFMParamType r{};
  r.kfmOn = 1;
  r.filter = 2;
  r.gain = 4;
  r.offset = 5.0f;
  r.biasSourceMode = 2;
  dl_SetKFMParam(&r);
  const wint_KFMParamType before = KFMParam;
  stm_setSPMScanMode(spmscan::kNormal);
  stm_setSPMScanMode(spmscan::kSkpm);
  EXPECT_EQ(stm_getSPMScanMode(), spmscan::kSkpm);
  EXPECT_EQ(std::memcmp(&KFMParam, &before, sizeof before), 0);
  stm_setSPMScanMode(spmscan::kNormal);
}

TEST_F(KfmExportsTest, CheckDecidesWhetherTheKelvinEntryIsWrittenAgain) {
  constexpr u32 kOff = 0x7FFFFFFF;
  struct Row {
    i32 biasSelect;
    u32 sourceMode, entryMode;
    u16 polarity;
    u32 sourceModeAfter, entryModeAfter;
    int reapply;
  } rows[] = {
      {1, 1, 1, 1, 2, 3, 1},    {1, 2, kOff, 1, 2, 3, 1}, {1, 2, 1, 1, 2, 1, 0},
      {2, 1, kOff, 0, 1, 3, 1}, {2, 1, 2, 0, 1, 2, 0},    {2, 2, 3, 1, 2, kOff, 1},
      {2, 2, 1, 1, 2, 1, 0},
  };
  stm_setAFMMode(2);
  StageMode = kStageAFM;
  for (const Row& row : rows) {
    stm_setBiasSelect(row.biasSelect);
    LIASignalControl[3] = {1, row.entryMode, 2};
    stm_setSPMScanMode(spmscan::kSkpm);  // writes the entry: controller and entry agree
    wint_KFMParamType r{};
    r.kfmOn = 1;
    r.polarity = row.polarity == 1 ? 0 : 1;
    r.biasSourceMode = row.sourceMode;
    EXPECT_EQ(dl_CheckKFMParam(&r), row.reapply) << row.biasSelect << row.sourceMode;
    EXPECT_EQ(r.polarity, row.polarity) << row.biasSelect << row.sourceMode;
    EXPECT_EQ(r.biasSourceMode, row.sourceModeAfter);
    EXPECT_EQ(LIASignalControl[3].mode, row.entryModeAfter);
    EXPECT_EQ(r.kfmOn, 1);
    stm_setSPMScanMode(spmscan::kNormal);
  }
  // An entry that is off switches the KFM off; outside the Kelvin-probe mode
  // nothing is to be written again.
  LIASignalControl[3] = {0, 1, 2};
  wint_KFMParamType r{};
  r.kfmOn = 1;
  r.biasSourceMode = 1;
  stm_setBiasSelect(1);
  EXPECT_EQ(dl_CheckKFMParam(&r), 0);
  EXPECT_EQ(r.kfmOn, 0);
}

}  // namespace
