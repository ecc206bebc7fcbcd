// A host's calibration record with a piezo voltage that no controller has
// (4.7e167 V was seen): the register setter refuses it without an
// overflowing conversion, and the stored record takes the voltage the
// controller is left at, so the scan range is computed for the real one.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/user_settings.h"
#include "board_test_support.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_calibration.h"
#include "vorlan/scanlib_calibration.h"

namespace {

namespace vp = vorlan::platform;

class CalibrationExportsRegression : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    SetUserName("Admin");
    std::memset(SPMCalParam, 0, sizeof SPMCalParam);
    for (wint_SPMCalType& cal : SPMCalParam) {
      cal.currentScanner = 2;
      cal.piezoVoltage = 150.0;
      cal.zSensitivity = 12.0;
      cal.xCoeff[12] = cal.yCoeff[12] = 0.3;  // um per V
    }
    vp::SetUi(&ui_);
  }
  void TearDown() override {
    vp::SetUi(nullptr);
    BoardTest::TearDown();
  }
  vp::ScriptedUi ui_;
};

TEST_F(CalibrationExportsRegression, ImpossiblePiezoVoltageLeavesTheRecordAtTheControllersOne) {
  Open("DT3016");
  wint_SPMCalType r = SPMCalParam[2];
  dl_SetSPMCalParam(&r);
  const f64 range_at_150 = ScanGeometry.maxScanSize;

  for (const f64 volts : {4.71745e167, -1.0e300, std::numeric_limits<f64>::quiet_NaN(), 175.0}) {
    SCOPED_TRACE(volts);
    r = SPMCalParam[2];
    r.piezoVoltage = volts;
    dl_SetSPMCalParam(&r);  // whatever the answer to the 200 V question
    EXPECT_EQ(stm_getPiezoVoltage(), 150);
    EXPECT_EQ(SPMCalParam[2].piezoVoltage, 150.0);
    EXPECT_DOUBLE_EQ(ScanGeometry.maxScanSize, range_at_150);
  }
}

}  // namespace
