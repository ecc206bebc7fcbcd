// scanlib's calibration dialogues and cantilever calculators through the
// loaded library: the calculators follow the calibration the host stores in
// the current scanner's record, the distance adjustment and the maintenance
// positions round-trip with their limits, the Z offset is kept within the
// scanner's range and a live reading is the mean of the signal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/daq_board.h"
#include "scan/hardware/ap_slots.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/cantilever_exports.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_signals.h"

namespace {

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

class ScanlibCalibrationExports : public StartedScanlibTest {
 protected:
  ScanlibCalibrationExports() : StartedScanlibTest("scanlib-calibration") {}

  // Edits the current scanner's record as the calibration dialogue does.
  template <typename Edit>
  void EditCalibration(Edit edit) {
    auto record = std::make_unique<wint_SPMCalType>();
    CALL(dl_GetSPMCalParam, record.get());
    edit(*record);
    CALL(dl_SetSPMCalParam, record.get());
  }
};

TEST_F(ScanlibCalibrationExports, CalculatorsFollowTheStoredCalibration) {
  RunStarted([&] {
    EditCalibration([](wint_SPMCalType& c) {
      c.forceCalValid = 0;
      c.rmsCalValid = 0;
      c.fmdCalValid = 0;
    });
    EXPECT_EQ(CALL(dl_CalcV2Force, 1.5), 0.0);
    EXPECT_EQ(CALL(dl_CalcRMS2Amplitude, 0.5), 0.0);
    EXPECT_EQ(CALL(dl_CalcFreqShift, 1.0), 0.0);
    // No frequency sweep yet: no free amplitude and Q, no force.
    EXPECT_EQ(CALL(dl_CanCalcRMS2Force), 0);
    EXPECT_EQ(CALL(dl_CalcRMS2Force, 0.5), 0.0);

    // The cantilever's numbers go into every scanner record.
    auto canti = std::make_unique<wint_CantileverParamType>();
    CALL(dl_GetCantiParam, canti.get());
    canti->forceCalValid = 1;
    canti->springConstant = 2.0;
    canti->deflectionSensitivity = 10.0;
    canti->zeroDeflectionVoltage = 0.5;
    canti->rmsCalValid = 1;
    canti->rmsSensitivity = -4.0;
    canti->fmdCalValid = 1;
    canti->fmdOrigin = 0.25;
    CALL(dl_SetCantiParam, canti.get());
    EXPECT_DOUBLE_EQ(CALL(dl_CalcV2Force, 1.5), 20.0);
    EXPECT_DOUBLE_EQ(CALL(dl_CalcV2Force, 0.5), 0.0) << "at the zero-deflection voltage";
    EXPECT_DOUBLE_EQ(CALL(dl_CalcRMS2Amplitude, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(CALL(dl_GetOrgFMD), 0.25);
    EXPECT_DOUBLE_EQ(CALL(dl_CalcFreqShift, 0.25), 0.0);
    const double shift = CALL(dl_CalcFreqShift, 1.25);
    EXPECT_GT(shift, 0.0);
    EXPECT_DOUBLE_EQ(CALL(dl_CalcFreqShift, 2.25), 2 * shift) << "linear in the voltage";
    EXPECT_EQ(CALL(dl_CalcRMS2Force, 0.5), 0.0) << "still no sweep";
  });
}

TEST_F(ScanlibCalibrationExports, DistanceAdjustmentMaintenanceAndZOffset) {
  RunStarted([&] {
    wint_DistAdjType adj{};
    EXPECT_EQ(CALL(dl_GetSPMCalDistAdjParam, &adj, 0), 0);
    adj.factor[0] = -1.0;
    adj.factor[1] = 0.5;
    adj.factor[2] = 3.0;
    adj.factor[3] = std::numeric_limits<double>::quiet_NaN();
    adj.meshFlag = 1;
    const std::size_t meshes = host_->Scan().GetJournal().Count(ap::kMeshOverlay);
    EXPECT_EQ(CALL(dl_SetSPMCalDistAdjParam, &adj), 0);
    EXPECT_GT(host_->Scan().GetJournal().Count(ap::kMeshOverlay), meshes) << "mesh shown";
    wint_DistAdjType back{};
    EXPECT_EQ(CALL(dl_GetSPMCalDistAdjParam, &back, 1), 0);
    EXPECT_EQ(back.factor[0], 0.0);
    EXPECT_EQ(back.factor[1], 0.5);
    EXPECT_EQ(back.factor[2], 2.0);
    EXPECT_EQ(back.factor[3], 0.0);
    EXPECT_EQ(back.meshFlag, 1);
    // Stored in the current scanner's record.
    auto record = std::make_unique<wint_SPMCalType>();
    CALL(dl_GetSPMCalParam, record.get());
    EXPECT_EQ(record->distAdj.factor[2], 2.0);

    // Maintenance positions: the set's test position reaches the scanner.
    wint_SPMCalMaintenanceType positions{};
    EXPECT_EQ(CALL(dl_GetSPMCalMaintenanceParam, &positions, 0), 0);
    const auto before = Controller().Registers();
    positions = {3, 2, 1};
    EXPECT_EQ(CALL(dl_SetSPMCalMaintenanceParam, &positions), 0);
    EXPECT_NE(Controller().Registers(), before) << "moved to test position 3";
    wint_SPMCalMaintenanceType stored{};
    EXPECT_EQ(CALL(dl_GetSPMCalMaintenanceParam, &stored, 0), 0);
    EXPECT_EQ(stored.testPosition1, 3);
    EXPECT_EQ(stored.testPosition2, 2);
    EXPECT_EQ(stored.activeSet, 1);
    positions.activeSet = 5;
    EXPECT_EQ(CALL(dl_SetSPMCalMaintenanceParam, &positions), 0);
    EXPECT_EQ(positions.activeSet, 1) << "an unknown set becomes 1 in the host's record";
    EXPECT_NE(Log().find("dl_SetSPMCalMaintenanceParam 5"), std::string::npos);
    EXPECT_EQ(CALL(dl_GetSPMCalMaintenanceParam, &stored, -1), 0);
    EXPECT_EQ(CALL(dl_GetSPMCalMaintenanceParam, &stored, 1), 0);

    // Z offset within 0 .. piezo voltage x Z sensitivity.
    const double top = record->piezoVoltage * record->zSensitivity;
    ASSERT_GT(top, 0.0);
    EXPECT_EQ(CALL(dl_CheckZOffsetValue, -5.0), 0.0);
    EXPECT_EQ(CALL(dl_CheckZOffsetValue, std::nan("")), 0.0);
    EXPECT_DOUBLE_EQ(CALL(dl_CheckZOffsetValue, top / 3), top / 3);
    EXPECT_DOUBLE_EQ(CALL(dl_CheckZOffsetValue, top * 5), top);
  });
}

TEST_F(ScanlibCalibrationExports, LiveReadingAndCantileverVibration) {
  RunStarted([&] {
    ol::DaqSimSetInput(4, [](std::uint64_t) { return 1.25; });  // source 16
    EXPECT_NEAR(CALL(dl_GetCurrentSignalValue, 16, 100.0, 4), 1.25, 0.01);
    EXPECT_NEAR(CALL(dl_GetCurrentSignalValue, 16, 100.0, 0), 1.25, 0.01) << "one reading";

    std::vector<std::uint8_t> lmc(7099);
    auto* record = reinterpret_cast<wint_LMCantileverType*>(lmc.data());
    EXPECT_EQ(CALL(dl_GetLMCantileverParam, record), 0);
    const double sensitivity = 12.5;
    std::memcpy(lmc.data() + 7024, &sensitivity, sizeof sensitivity);
    EXPECT_EQ(CALL(dl_SetLMCantileverParam, record), 0);
    EXPECT_DOUBLE_EQ(CALL(dl_GetLMCCantiVibSens), 12.5);

    // The cantilever defaults: no name, no calibrations.
    auto canti = std::make_unique<wint_CantileverParamType>();
    std::memset(canti.get(), 0x5A, sizeof *canti);
    EXPECT_EQ(CALL(dl_SetDefaultCantiParam, canti.get()), 0);
    EXPECT_STREQ(canti->name, "No Name");
    EXPECT_EQ(canti->forceCalValid, 0);
    EXPECT_EQ(canti->rmsCalValid, 0);
  });
}

TEST_F(ScanlibCalibrationExports, IndicatorsAndHeightPerRms) {
  RunStarted([&] {
    for (std::uint32_t c = 0; c < 16; ++c) ol::DaqSimSetInput(c, [](std::uint64_t) { return 2.0; });
    double fmd = 0.0, rms = 0.0, phase = 0.0;
    CALL(dl_GetFMDIndicatorValue, &fmd);
    CALL(dl_GetRMSIndicatorValue, &rms);
    CALL(dl_GetPHAIndicatorValue, &phase);
    EXPECT_NEAR(fmd, -0.2, 0.005);
    EXPECT_NEAR(rms, -0.2, 0.005);
    EXPECT_NE(phase, 0.0);
    EXPECT_LE(std::fabs(phase), 1.0);
    for (std::uint32_t c = 0; c < 16; ++c) ol::DaqSimSetInput(c, [](std::uint64_t) { return 4.0; });
    CALL(dl_GetFMDIndicatorValue, &fmd);
    EXPECT_NEAR(fmd, -0.4, 0.005);

    // An RMS that does not follow the drive gives no sensitivity; the drive
    // (the set-point in AFM mode 2) is put back.
    wint_SPMParamFbackFilterType fb{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb), 0);
    EXPECT_EQ(CALL(dl_GetcRMSP, 2), 0.0);
    wint_SPMParamFbackFilterType after{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &after), 0);
    EXPECT_DOUBLE_EQ(after.setpoint, fb.setpoint);
    EXPECT_EQ(host_->Scan().Status(), "") << "the measuring text cleared";
  });
}

}  // namespace
