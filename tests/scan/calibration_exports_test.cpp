/*
 * Sends calibration records through dl_GetSPMCalParam and dl_SetSPMCalParam and checks what ends
 * up in the global SPMCalParam table, in the piezo voltage register and in the limits derived from
 * them. The fixture fills the table with values that differ per scanner and selects index 2. The
 * setter tests open the board, copy entry 2, edit the copy, pass it back and then look at the
 * shared state.
 */
#include "scan/hardware/spm_calibration.h"
#include "vorlan/scanlib_calibration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/user_settings.h"
#include "board_test_support.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/scan_geometry.h"

namespace {

namespace vp = vorlan::platform;

class CalibrationExportsTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SetUserName("Admin");
    std::memset(SPMCalParam, 0, sizeof SPMCalParam);
    for (int i = 0; i < kScannerCount; ++i) {
      wint_SPMCalType& cal = SPMCalParam[i];
      // Each entry repeats the index of the selected scanner, so all must agree. Index 2 is
      // "Scanner 3", with a zSensitivity of 10 + 2 = 12.
      cal.currentScanner = 2;
      std::snprintf(cal.name, sizeof cal.name, "Scanner %d", i + 1);
      cal.piezoVoltage = 150.0;
      cal.zSensitivity = 10.0 + i;
      cal.xCoeff[13] = cal.yCoeff[13] = 0.0;
      cal.xCoeff[12] = cal.yCoeff[12] = 0.1 * (i + 1);  // um per V
    }
    vp::SetUi(&ui_);
  }
  void TearDown() override {
    // The scripted UI is a member of the fixture, so the global pointer to it must go before the
    // fixture does.
    vp::SetUi(nullptr);
    BoardTest::TearDown();
  }
  vp::ScriptedUi ui_;
};

TEST_F(CalibrationExportsTest, GetCopiesTheCurrentScannerWithItsState) {
  Open("DT3016");
  wint_SPMCalType r;
  // The 0x55 pattern makes a field that the getter leaves unwritten differ from the values
  // expected below.
  std::memset(&r, 0x55, sizeof r);
  dl_GetSPMCalParam(&r);
  EXPECT_STREQ(r.name, "Scanner 3");
  EXPECT_EQ(r.zSensitivity, 12.0);
  EXPECT_STREQ(r.boardName, "dt3016 (00)");
  EXPECT_EQ(r.calibrationState, 1u);
  EXPECT_EQ(r.piezoVoltage, 150.0);
  EXPECT_EQ(r.adminState, 1u);
  EXPECT_EQ(r.adminEditState, 1u);
  EXPECT_EQ(r.dialogueState, 3u);
  EXPECT_EQ(r.controllerState, 1u);

  SetUserName("Guest");
  NoSpmFlag = 1;
  dl_GetSPMCalParam(&r);
  EXPECT_EQ(r.adminState, 2u);
  EXPECT_EQ(r.adminEditState, 3u);
  EXPECT_EQ(r.controllerState, 2u);
  SetUserName("Admin");
}

TEST_F(CalibrationExportsTest, SetClampsOverScansIntoBothRecords) {
  Open("DT3016");
  wint_SPMCalType r = SPMCalParam[2];
  std::strcpy(r.name, "Renamed");
  r.xOverScan = 600.0;
  r.yOverScan = -5.0;
  r.springConstant = 3.5;
  r.adminState = 77;  // not a calibration value: stays
  dl_SetSPMCalParam(&r);
  EXPECT_EQ(r.xOverScan, 499.0);
  EXPECT_EQ(r.yOverScan, 0.0);
  EXPECT_EQ(SPMCalParam[2].xOverScan, 499.0);
  EXPECT_EQ(SPMCalParam[2].yOverScan, 0.0);
  EXPECT_STREQ(SPMCalParam[2].name, "Renamed");
  EXPECT_EQ(SPMCalParam[2].springConstant, 3.5);
  EXPECT_EQ(SPMCalParam[2].adminState, 0u);
  EXPECT_GT(ScanGeometry.maxScanSize, 0.0);
}

TEST_F(CalibrationExportsTest, OtherIndexSelectsTheStoredScanner) {
  Open("DT3016");
  wint_SPMCalType r = SPMCalParam[2];
  // A changed index is a selection, not an edit: the 99.0 is dropped and entry 4 keeps its 10 + 4
  // = 14.
  r.currentScanner = 4;
  r.zSensitivity = 99.0;
  dl_SetSPMCalParam(&r);
  for (const auto& cal : SPMCalParam) EXPECT_EQ(cal.currentScanner, 4);
  EXPECT_EQ(SPMCalParam[4].zSensitivity, 14.0) << "the stored values of that scanner are used";

  r.currentScanner = 9;
  dl_SetSPMCalParam(&r);
  EXPECT_EQ(CurrentScannerIndex(), 1);
}

TEST_F(CalibrationExportsTest, RaisingTo200VolsNeedsConfirmation) {
  Open("DT3016");
  wint_SPMCalType r = SPMCalParam[2];
  r.piezoVoltage = 200.0;
  // The question is asked inside the setter, so its answer is queued beforehand. After the No, the
  // record passed in must still ask for 200 V, because the same record is sent again for the Yes.
  ui_.QueueAnswer(vp::kIdNo);
  dl_SetSPMCalParam(&r);
  ASSERT_EQ(ui_.Journal().size(), 1u);
  EXPECT_EQ(ui_.Journal()[0].text,
            "Changing scanner voltage to 200V.  This may damage the scanner. Proceed?");
  EXPECT_EQ(SPMCalParam[2].piezoVoltage, 150.0);
  EXPECT_EQ(stm_getPiezoVoltage(), 150);

  ui_.QueueAnswer(vp::kIdYes);
  dl_SetSPMCalParam(&r);
  EXPECT_EQ(SPMCalParam[2].piezoVoltage, 200.0);
  EXPECT_EQ(stm_getPiezoVoltage(), 200);
}

TEST_F(CalibrationExportsTest, SpectroscopyDistancesStayWithinReach) {
  Open("DT3016");
  // Far beyond reach, so both are cut: the first to 150 / 10 * 0.625 * 12 = 112.5, the second,
  // with gainOrFlag set, to 150 * 12 = 1800.
  sts_param.is.rampStart = 1e6;
  sts_param.fc.rampStart = 1e6;
  sts_param.fc.gainOrFlag = 1;
  wint_SPMCalType r = SPMCalParam[2];
  dl_SetSPMCalParam(&r);
  EXPECT_DOUBLE_EQ(sts_param.is.rampStart, 150.0 / 10.0 * 0.625 * 12.0);
  EXPECT_DOUBLE_EQ(sts_param.fc.rampStart, 150.0 * 12.0);
  // The curves set up later are held to the same reach.
  EXPECT_DOUBLE_EQ(SPSZLimit1, 150.0 / 10.0 * 0.625 * 12.0);
  EXPECT_DOUBLE_EQ(SPSZLimit2, 150.0 * 12.0);
  sts_param.fc.gainOrFlag = 0;
  sts_param.fc.rampStart = -3.0;
  dl_SetSPMCalParam(&r);
  EXPECT_EQ(sts_param.fc.rampStart, 0.0);
}

}  // namespace
