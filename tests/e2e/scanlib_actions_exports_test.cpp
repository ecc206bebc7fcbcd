// scanlib's single instrument actions and queries as the host's buttons
// call them through the loaded library: retract, the approached flag,
// external Z control, the turn to 90 degrees, the bias and mode queries, the
// photodiode adjustment (the host's dialogue and the library's own), tip
// approach with its indicator, and tip positioning.
#include <gtest/gtest.h>

#include <string>

#include "platform/daq_board.h"
#include "scan/hardware/ap_slots.h"
#include "support/started_scanlib_run.h"
#include "vorlan/scanlib_actions.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_signals.h"

namespace {

namespace ol = vorlan::platform;
namespace ap = vorlan::scan::ap;

// Adds to the started-library fixture short ways to look behind the exports: at controller
// register bits, at how often the library called a host slot, and at the signal source record,
// read afresh on each call.
class ScanlibActionsExports : public StartedScanlibTest {
 protected:
  ScanlibActionsExports() : StartedScanlibTest("scanlib-actions") {}
  bool Bit(int reg, int bit) { return (Controller().Register(reg) >> bit) & 1; }
  std::size_t Calls(int slot) { return host_->Scan().GetJournal().Count(slot); }
  // Uses EXPECT because ASSERT needs a void function; if the read fails, the test is marked failed
  // and the caller still gets the record.
  wint_SPMParamSourceType Sources() {
    wint_SPMParamSourceType r{};
    EXPECT_EQ(CALL(dl_GetSPMParamSource, &r, nullptr), 0);
    return r;
  }
};

TEST_F(ScanlibActionsExports, HoldZControlAngleAndQueries) {
  RunStarted([&] {
    CALL(dl_setApproachedFlag, true);
    EXPECT_EQ(CALL(dl_getApproachedFlag), 1);
    // A retract holds the feedback, so the tip no longer counts as approached.
    CALL(dl_TipRetract, 0);
    // Set again so that the drop to 0 below can only come from the retract.
    CALL(dl_setApproachedFlag, true);
    const std::size_t refreshes = Calls(ap::kRefreshParamDisplays);
    // Taken with the feedback released: the hold must change some register, and the release must
    // bring back every one, so nothing else between the two may write to the controller.
    const auto before = Controller().Registers();
    CALL(dl_TipRetract, 1);
    EXPECT_EQ(CALL(dl_getApproachedFlag), 0);
    EXPECT_NE(Controller().Registers(), before) << "the hold reaches the controller";
    EXPECT_GE(Calls(ap::kRefreshParamDisplays), refreshes + 1);
    CALL(dl_TipRetract, 0);
    EXPECT_EQ(Controller().Registers(), before);
    CALL(dl_setApproachedFlag, false);
    EXPECT_EQ(CALL(dl_getApproachedFlag), 0);

    // The setter returns the resulting state, so the 0 expected when switching off is not an error
    // code.
    EXPECT_EQ(CALL(dl_SetExtermalZControl, 1), 1);
    EXPECT_TRUE(Bit(59, 7));
    EXPECT_EQ(CALL(dl_GetExtermalZControl), 1);
    EXPECT_EQ(CALL(dl_SetExtermalZControl, 0), 0);
    EXPECT_FALSE(Bit(59, 7));
    EXPECT_EQ(CALL(dl_GetExtermalZControl), 0);

    CALL(dl_SetTopo2_ffmDefault);
    EXPECT_NEAR(Controller().AngleDegrees(), 90.0, 0.5);

    wint_SPMParamBiasAdvType adv{};
    // Read first so that writing the record back changes only the two fields edited below.
    ASSERT_EQ(CALL(dl_GetSPMParam_BiasAdv, &adv), 0);
    EXPECT_EQ(CALL(dl_GetHighBias), 0);
    EXPECT_EQ(CALL(dl_AskHighBiasON), 0);
    adv.highBias = 1;
    adv.biasSelect = 2;
    // The answer has to be in place before the set, because the question comes up during that
    // call.
    host_->Ui().SetRule("Change the voltage output mode", ol::kIdYes);
    ASSERT_EQ(CALL(dl_SetSPMParam_BiasAdv, &adv), 0);
    EXPECT_TRUE(Bit(3, 6));
    EXPECT_EQ(CALL(dl_GetHighBias), 1);
    EXPECT_EQ(CALL(dl_AskHighBiasON), 1);
    EXPECT_EQ(CALL(dl_GetBiasSelect), 2);
    EXPECT_EQ(Shown("Change the voltage output mode."), 1) << "asked before the switch";

    wint_SPMParamScanType scan{};
    ASSERT_EQ(CALL(dl_GetSPMParam_Scan, &scan), 0);
    // With stageMode 2 the query gives 0 whatever afmMode holds; otherwise it gives afmMode
    // itself.
    EXPECT_EQ(CALL(dl_GetAFMMode), scan.stageMode == 2 ? 0 : scan.afmMode);
  });
}

TEST_F(ScanlibActionsExports, PhotodiodeAdjustment) {
  RunStarted([&] {
    // The photodetector's differences on their ADCs.
    ol::DaqSimSetInput(4, [](std::uint64_t) { return 1.25; });
    ol::DaqSimSetInput(5, [](std::uint64_t) { return -0.5; });
    wint_SPMParamSourceType sources = Sources();
    // Gain 4 and offset 100 differ from the 1 and 0 the adjustment works with, so both the reset
    // and the restore show.
    sources.adc[8].gain = 4;  // source 1024
    sources.adc[8].offset = 100;
    ASSERT_EQ(CALL(dl_SetSPMParamSource, &sources), 0);
    ASSERT_EQ(Sources().adc[8].gain, 4u);

    // The old gain and offset come back by value; the caller keeps them and hands them to
    // dl_FinishAdjustPD, which puts them back.
    const wint_AdjustPDSaveParamType saved = CALL(dl_InitializeAdjustPD);
    EXPECT_EQ(saved.gain, 4u);
    EXPECT_EQ(saved.offset, 100);
    EXPECT_EQ(Sources().adc[8].gain, 1u);
    EXPECT_EQ(Sources().adc[8].offset, 0);
    wint_AdjustPDSignalData signal{};
    CALL(dl_GetAdjustPDSignal, &signal);
    EXPECT_NEAR(signal.difference1, 1.25f, 0.01f);
    EXPECT_NEAR(signal.difference2, -0.5f, 0.01f);
    // This test drives only the two difference inputs, so just the sign of the sum is checked.
    EXPECT_GE(signal.sum, 0.0f);
    CALL(dl_FinishAdjustPD, saved);
    EXPECT_EQ(Sources().adc[8].gain, 4u);
    EXPECT_EQ(Sources().adc[8].offset, 100);

    // The library's own adjustment runs until the person says it is done.
    host_->Ui().SetRule("PD adjustment completed ?", ol::kIdYes);
    EXPECT_EQ(CALL(dl_pb_AdjustPID), 1);
    EXPECT_EQ(Shown("PD adjustment completed ?"), 1);
    bool opened = false;
    // The window is closed by the time the call returns, so its title is looked for in the journal
    // of calls.
    for (const std::string& call : host_->Scan().GetJournal().Calls(ap::kOpenDisplayWindow))
      opened |= call.find("Adjust Photo Detector Position") != std::string::npos;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(host_->Scan().WindowIds().empty()) << "every window closed again";
  });
}

TEST_F(ScanlibActionsExports, ApproachIndicatorAndTipPosition) {
  RunStarted([&] {
    EXPECT_EQ(CALL(dl_pb_TipApproach, 0), 1);
    ArrowIndicator_CallbackType indicator;
    EXPECT_EQ(CALL(dl_ArrowIndicator_Callback, &indicator, 0), 1);
    EXPECT_STREQ(indicator.inward.c_str(), "In");
    EXPECT_STREQ(indicator.outward.c_str(), "Out");
    // The approach may already have stopped, so either status passes, but the button must agree
    // with it: "Stop" while approaching, otherwise "Close".
    const std::string status = indicator.status.c_str();
    EXPECT_TRUE(status == "Now approaching" || status == "Auto Approach Stopped") << status;
    EXPECT_STREQ(indicator.button.c_str(), status == "Now approaching" ? "Stop" : "Close");
    EXPECT_EQ(CALL(dl_ArrowIndicator_Callback, &indicator, 1), 1);
    // A null record is accepted and still returns 1.
    EXPECT_EQ(CALL(dl_ArrowIndicator_Callback, nullptr, 0), 1);

    const std::size_t shown = Calls(ap::kShowDisplayWindow);
    CALL(dl_pb_TipPosition);
    const auto calls = host_->Scan().GetJournal().Calls(ap::kShowDisplayWindow);
    // The journal keeps earlier calls too, so one more than before is expected; this also ensures
    // that back() has an entry to read.
    ASSERT_EQ(calls.size(), shown + 1);
    EXPECT_EQ(calls.back(), "0 1");
  });
}

}  // namespace
