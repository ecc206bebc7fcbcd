// scanlib's automated procedures as the host reaches them through the
// loaded library: the Kelvin-probe autotune's record and mode queries, the
// macro engine's instance and counters, and the maintenance scan's progress
// dialog.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_macro.h"
#include "vorlan/scanlib_maintenance.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_settings.h"
#include "vorlan/scanlib_skpm.h"

namespace {

// The test bodies run inside RunStarted and reach the library through CALL, so what one call sets
// is what the next calls in the same body see. The Kelvin-probe test uses Switch to put a stage
// and mode selection into the scan dialogue's record and then asks the library what it makes of
// it. The macro test follows one counter through a get, a set and another get. The maintenance
// test has to open the scan module before its start button is pressed, and then watches the host's
// dialog list and message journal.
class ScanlibProceduresExports : public StartedScanlibTest {
 protected:
  ScanlibProceduresExports() : StartedScanlibTest("scanlib-procedures") {}
  // The scan dialogue switched to the stage, AFM mode and SPM scan mode.
  void Switch(int stage, int afm, int spm_mode) {
    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_SPMParam_ActiveDialogue, 1, 0, 0), 0);
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    scan.stageMode = stage;
    scan.afmMode = afm;
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &scan), 0);
    // The record is fetched again before the scan mode goes in, so the second write starts from
    // what the library made of the new stage and AFM mode, not from the older copy.
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    scan.spmScanMode = spm_mode;
    ASSERT_EQ(CALL(dl_SetSPMParam_Scan, &scan), 0);
  }
};

TEST_F(ScanlibProceduresExports, KelvinProbeRecordAndModes) {
  RunStarted([&] {
    wint_SKPMAutotuneParamType record{};
    // The record starts zeroed, so the non-zero values below can come from this call alone.
    CALL(dl_InitSKPMAutotuneParam, &record);
    EXPECT_EQ(record.mode, 1);
    EXPECT_EQ(record.kfmFilter, 4u);
    EXPECT_EQ(record.kfmGain, 8u);
    EXPECT_EQ(record.sweepSource, 16u);
    EXPECT_FLOAT_EQ(record.amplitude2, 0.1f);
    EXPECT_FLOAT_EQ(record.forceThreshold, 0.5f);
    EXPECT_FLOAT_EQ(record.voltageWidth, 0.1f);
    // Kept by the library and handed back unchanged without a run.
    record.voltageWidth = 0.3f;
    record.sweepCentre = -0.25f;
    CALL(dl_SKPMAutotune, &record, false);
    EXPECT_FLOAT_EQ(record.voltageWidth, 0.3f);
    EXPECT_FLOAT_EQ(record.sweepCentre, -0.25f);
    // A second record shows that the 0.3 handed in above did not become the new default: this one
    // gets 0.1.
    wint_SKPMAutotuneParamType fresh{};
    CALL(dl_InitSKPMAutotuneParam, &fresh);
    EXPECT_FLOAT_EQ(fresh.voltageWidth, 0.1f) << "the defaults again";

    // The answers use their own numbering: AFM mode 2 gives 1, 4 gives 2 and 1 gives 0. The SKPM
    // answer follows the scan mode, being 1 here for 8 and 0 for 1.
    Switch(1, 2, 1);
    EXPECT_EQ(CALL(dl_IsSKPMMode), 0);
    EXPECT_EQ(CALL(dl_GetAFMModeForSKPM), 1) << "AC";
    Switch(1, 4, 8);
    EXPECT_EQ(CALL(dl_GetAFMModeForSKPM), 2) << "NC";
    EXPECT_EQ(CALL(dl_IsSKPMMode), 1);
    Switch(1, 1, 1);
    EXPECT_EQ(CALL(dl_GetAFMModeForSKPM), 0) << "contact";
    EXPECT_EQ(CALL(dl_IsSKPMMode), 0);
    // Stage 2 answers 0 just as contact does, so a 0 does not tell the two apart.
    Switch(2, 0, 1);
    EXPECT_EQ(CALL(dl_GetAFMModeForSKPM), 0) << "STM";
  });
}

TEST_F(ScanlibProceduresExports, MacroInstanceAndCounters) {
  RunStarted([&] {
    CMacro_DataModel* model = CALL(dl_GetMacroDataModel);
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(CALL(dl_GetMacroDataModel), model) << "one instance";
    // 77 is a marker the get must overwrite.
    wint_MacroType counter{77};
    CALL(dl_GetMacroParam, &counter);
    EXPECT_EQ(counter.counter, 1u);
    // The set also writes into the caller's record. The counter goes from 1 to 1001 here, a step
    // of 1000, and the next get adds 1 to make 1002.
    CALL(dl_SetMacroParam, &counter);
    EXPECT_EQ(counter.counter, 1001u);
    CALL(dl_GetMacroParam, &counter);
    EXPECT_EQ(counter.counter, 1002u);
  });
}

TEST_F(ScanlibProceduresExports, MaintenanceScanDialogStartsOnceAndCloses) {
  RunStarted([&] {
    CALL(dl_SetDataDirectoryName, (home_ / "data").string().c_str());
    wint_SPMParamInitType opened{};
    ASSERT_EQ(CALL(dl_SPMParamInitialise, &opened), 0);
    EXPECT_FALSE(CALL(dl_IsMaintenanceScanning));
    ASSERT_EQ(CALL(dl_SPMParam_ActiveDialogue, 1024, 0, 0), 0);
    CALL(dl_pb_MaintenanceStartScan);
    EXPECT_TRUE(CALL(dl_IsMaintenanceScanning));
    bool open = false;
    for (vorlan::platform::Dialog* d : host_->Ui().OpenDialogs()) open |= d->TemplateId() == 1009;
    EXPECT_TRUE(open) << "the progress dialog";
    // A second start while it is open is refused with a message.
    const std::size_t boxes = host_->Ui().Journal().size();
    CALL(dl_pb_MaintenanceStartScan);
    EXPECT_EQ(host_->Ui().Journal().size(), boxes + 1);
    CALL(dl_pb_MaintenanceAbortScan, false);
    EXPECT_FALSE(CALL(dl_IsMaintenanceScanning));
    // This holds for an empty list too; other dialogs may stay open.
    for (vorlan::platform::Dialog* d : host_->Ui().OpenDialogs()) EXPECT_NE(d->TemplateId(), 1009);
  });
}

}  // namespace
