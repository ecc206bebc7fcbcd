// scanlib's autotunes and sweeps as the host's buttons start them through
// the loaded library, against the simulated cantilever and lock-in: each
// runs its progress dialog (the host's person leaves the defaults: the title
// asked is kept, the result closed) and leaves its result where the library
// uses it: the force conversion's free amplitude and Q, the FM detector's
// origin, a kept sweep, the approach set-point, the lock-in's peak.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim_cantilever.h"
#include "platform/sim_lockin.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_autotune.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_display.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_signals.h"

namespace {

namespace ui = vorlan::platform;

constexpr int kProgress = 1012;     // the cantilever autotune and sweep dialog
constexpr int kLockInSweep = 1013;  // the lock-in sweep dialog
constexpr int kApproach = 1010;     // "AC-AFM Approach Condition"
constexpr int kStatusControl = 1046;

class ScanlibAutotuneExports : public StartedScanlibTest {
 protected:
  ScanlibAutotuneExports() : StartedScanlibTest("scanlib-autotune") {}
  // The AFM mode set through the scan dialogue.
  void Mode(int afm) {
    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    scan.stageMode = 1;
    scan.afmMode = afm;
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &scan), 0);
  }
  // The last closed dialog of the template.
  ui::DialogRecord Last(int template_id) {
    ui::DialogRecord found{0, "", {}, 0};
    for (const ui::DialogRecord& r : host_->Ui().Dialogs())
      if (r.template_id == template_id) found = r;
    return found;
  }
  int Items() { return CALL(dl_pb_BuildMemDataList); }
};

TEST_F(ScanlibAutotuneExports, AcAutotuneAndTheUnitsSweeps) {
  RunStarted([&] {
    ui::SimCantileverParams lever;
    lever.f0_khz = 150.0;
    lever.q = 300.0;
    ui::SimCantileverReset(lever);
    Mode(2);  // AC
    EXPECT_EQ(CALL(dl_CanCalcRMS2Force), 0);
    const int items = Items();
    CALL(dl_pb_AutoTune);
    const ui::DialogRecord tuned = Last(kProgress);
    EXPECT_EQ(tuned.caption, "Cantilever Autotune");
    EXPECT_EQ(tuned.texts.at(kStatusControl), "Auto tune completed");
    EXPECT_EQ(CALL(dl_CanCalcRMS2Force), 1) << "free amplitude and Q kept";
    EXPECT_EQ(Items(), items + 1) << "the result kept";

    CALL(dl_pb_DDSScan);
    EXPECT_EQ(Last(kProgress).caption, "Frequency Sweep");
    EXPECT_EQ(Items(), items + 2) << "the sweep kept under the title asked";

    // The repeated sweep runs until the person stops it.
    host_->Ui().InputOnPump(kProgress, 3000, 1050);
    const std::size_t dialogs = host_->Ui().Dialogs().size();
    CALL(dl_pb_DDSRepeatScan);
    EXPECT_GT(host_->Ui().Dialogs().size(), dialogs);
    EXPECT_EQ(Last(kProgress).caption, "Frequency Sweep");

    Mode(4);  // NC
    CALL(dl_pb_FMPhaseScan);
    EXPECT_EQ(Last(kProgress).caption, "Phase Sweep");
  });
}

TEST_F(ScanlibAutotuneExports, NcAutotuneSetsTheDetectorOrigin) {
  RunStarted([&] {
    ui::SimCantileverReset(ui::SimCantileverParams{});
    Mode(4);  // NC
    const double origin = CALL(dl_GetOrgFMD);
    CALL(dl_pb_FMAutoTune);
    const ui::DialogRecord tuned = Last(kProgress);
    EXPECT_EQ(tuned.texts.at(kStatusControl), "Auto tune completed");
    EXPECT_NE(CALL(dl_GetOrgFMD), origin) << "the FM detector's origin measured";
    const int items = Items();
    CALL(dl_pb_FMScan);
    EXPECT_EQ(Last(kProgress).caption, "Frequency Sweep");
    EXPECT_EQ(Items(), items + 1);
  });
}

TEST_F(ScanlibAutotuneExports, ApproachConditionAndLockInSweep) {
  RunStarted([&] {
    // Reconfirmation is on by default: the dialog's OK takes the set-point
    // it shows, a cancel confirmed with Yes leaves it.
    wint_SPMParamFbackFilterType fb{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &fb), 0);
    host_->Ui().QueueDialogInput(kApproach, ui::kIdCancel);
    host_->Ui().QueueAnswer(ui::kIdYes);
    EXPECT_FALSE(CALL(dl_SetACApproachCondition));
    wint_SPMParamFbackFilterType after{};
    ASSERT_EQ(CALL(dl_GetSPMParam_FBack, &after), 0);
    EXPECT_DOUBLE_EQ(after.setpoint, fb.setpoint);
    host_->Ui().QueueDialogInput(kApproach, ui::kIdOk);
    EXPECT_TRUE(CALL(dl_SetACApproachCondition));

    ASSERT_EQ(CALL(dl_lia_check), 1) << "the simulated lock-in answers";
    // Nothing to sweep: the dialog opens and closes, no peak.
    EXPECT_DOUBLE_EQ(CALL(dl_pb_SweepFreq7265, 0.0, 0.0, 0, 7), 0.0);
    EXPECT_EQ(Last(kLockInSweep).template_id, kLockInSweep);
    // Across the simulated sample's resonance: its peak.
    const double centre = ui::SimLockInSample().centre_khz;
    const double peak = CALL(dl_pb_SweepFreq7265, centre - 5.0, centre + 5.0, 2, 1);
    EXPECT_NEAR(peak, centre, 0.5);
  });
}

}  // namespace
