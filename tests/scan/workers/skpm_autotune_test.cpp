// The Kelvin-probe autotune through its exports as the host calls them:
// the dialog runs its worker, a person (the test's UI) accepts, aborts or
// grows the voltage at the bias question and answers "Scan again?"; the
// simulated cantilever's contact potential is what the sweep must find.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/afm_modes.h"
#include "base/data_items.h"
#include "platform/clock.h"
#include "platform/sim_cantilever.h"
#include "platform/tone.h"
#include "platform/ui.h"
#include "scan/board_test_support.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_process.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/afm_calculators.h"
#include "scan/interface/lockin_exports.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/procedures/skpm_autotune.h"
#include "scan/procedures/skpm_autotune_dialog.h"
#include "vorlan/scanlib_lockin.h"
#include "vorlan/scanlib_skpm.h"

namespace ui = vorlan::platform;
using namespace skpm_ids;

namespace {

// A person at the SKPM dialog: answers the bias question from a script
// (then OK), "Scan again?" with YES or NO, and OK at the end. Records the
// questions and end texts shown and whether "Grow Voltage" could be pressed.
class SkpmPerson : public ui::ScriptedUi {
 public:
  void PumpMessages() override {
    for (ui::Dialog* d : OpenDialogs()) {
      auto* dlg = dynamic_cast<AutotuneSKPMDlg*>(d);
      if (!dlg) continue;
      const std::string status = d->ControlText(kStatus);
      if (!dlg->AwaitsAnswer()) continue;
      switch (dlg->UiState()) {
        case kUiInput: {
          results.push_back(d->ControlText(kResult));
          grow_enabled.push_back(d->IsEnabled(kGrow));
          int button = kMainButton;
          if (next_bias_answer < bias_answers.size()) button = bias_answers[next_bias_answer++];
          if (button == kGrow && !d->IsEnabled(kGrow)) button = kMainButton;
          d->Input(button);
          break;
        }
        case kUiYesNo:
          questions.push_back(status);
          d->Input(scan_again ? kMainButton : kAbort);
          break;
        case kUiFinished:
          ends.push_back(status);
          d->Input(kMainButton);
          break;
        default: break;
      }
    }
  }
  void Forget() {
    bias_answers.clear();
    next_bias_answer = 0;
    results.clear();
    questions.clear();
    ends.clear();
    grow_enabled.clear();
  }
  std::vector<int> bias_answers;
  size_t next_bias_answer = 0;
  bool scan_again = false;
  std::vector<std::string> results, questions, ends;
  std::vector<bool> grow_enabled;
};

class SkpmAutotuneTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    StageMode = kStageAFM;
    IntLiaFlag = 1;  // the simulated lock-in amplifier
    LockInModelFlag = 7265;
    Open("DT3016");
    OptionFlag.LockInOnCom = 1;
    InstallAFMCalculators();
    ControllerLinks links;
    FillLockInControllerLinks(links);
    SetControllerLinks(links);
    InstallLockInSignalLinks();
    previous_ui_ = ui::SetUi(&person_);
    ui::ClearToneJournal();
    EscapeThread = 0;
    stm_setAFMMode(static_cast<i32>(afm::kAc));
    stm_setSPMScanMode(spmscan::kSkpm);
    stm_setCurrent(-1.0);
    stm_setbias(0);
    KOLTParam.f0 = 150.0;  // the resonance of the last cantilever autotune
    dl_InitSKPMAutotuneParam(&record_);
  }
  void TearDown() override {
    ui::SetUi(previous_ui_);
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    ui::SimCantileverReset();
    ResetLockInLink();
    OptionFlag.LockInOnCom = 0;
    SetAFMSignalLinks({});
    SetControllerLinks({});
    SetLockInSignalLinks({});
    for (LIA_SignalControlType& e : LIASignalControl) e.signalOn = 0;
    KFMParam = wint_KFMParamType{};
    LockInModelFlag = 7265;
    EscapeThread = 0;
    BoardTest::TearDown();
  }
  // The cantilever oscillates at its resonance; the amplitude falls with
  // the square of the bias's distance from the contact potential.
  static void Mount(double cpd, double es_amplitude) {
    ui::SimCantileverParams p;
    p.cpd_volts = cpd;
    p.es_amplitude = es_amplitude;
    ui::SimCantileverReset(p);
    ui::SimCantileverDrive drive;
    drive.freq_khz = p.f0_khz;
    drive.amp_v = 2.0;
    drive.osc = true;
    drive.mode = 2;
    ui::SimCantileverSetDrive(drive);
  }

  SkpmPerson person_;
  ui::UiService* previous_ui_ = nullptr;
  wint_SKPMAutotuneParamType record_{};
};

TEST_F(SkpmAutotuneTest, DefaultsAndModeQuestions) {
  wint_SKPMAutotuneParamType r{};
  dl_InitSKPMAutotuneParam(&r);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.kfmFilter, 4u);
  EXPECT_EQ(r.kfmGain, 8u);
  EXPECT_EQ(r.secondLockInMode, 1u);
  EXPECT_EQ(r.sweepSource, 16u);
  EXPECT_FLOAT_EQ(r.amplitude2, 0.1f);
  EXPECT_FLOAT_EQ(r.forceThreshold, 0.5f);
  EXPECT_FLOAT_EQ(r.voltageWidth, 0.1f);
  EXPECT_EQ(dl_IsSKPMMode(), 1);
  stm_setSPMScanMode(spmscan::kNormal);
  EXPECT_EQ(dl_IsSKPMMode(), 0);
  EXPECT_EQ(dl_GetAFMModeForSKPM(), 1);  // AC
  stm_setAFMMode(static_cast<i32>(afm::kNcAfm));
  EXPECT_EQ(dl_GetAFMModeForSKPM(), 2);
  stm_setAFMMode(static_cast<i32>(afm::kContact));
  EXPECT_EQ(dl_GetAFMModeForSKPM(), 0);
  StageMode = kStageSTM;
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  EXPECT_EQ(dl_GetAFMModeForSKPM(), 0);
  // Without run the record only goes in and comes back.
  r.sweepCentre = 1.25f;
  dl_SKPMAutotune(&r, false);
  EXPECT_FLOAT_EQ(r.sweepCentre, 1.25f);
  EXPECT_TRUE(person_.Dialogs().empty());
}

TEST_F(SkpmAutotuneTest, CountDownWaitsTheSquareOfItsSteps) {
  AutotuneSKPMDlg dialog;
  ui::Clock& clock = ui::GetClock();
  for (const auto& [ms, waited] : {std::pair{1000, 100}, {5000, 2500}, {10000, 10000}}) {
    const auto start = clock.Milliseconds();
    dialog.CountDown("", ms);
    EXPECT_EQ(clock.Milliseconds() - start, static_cast<std::uint64_t>(waited)) << ms;
    EXPECT_EQ(dialog.ControlText(kProgress), "0");
  }
}

TEST_F(SkpmAutotuneTest, SimulatedSignalGivesTheParabolaOfItsModel) {
  IntSkpmFlag = 1;
  dl_SKPMAutotune(&record_, true);
  // The force parabola -X^2 + 9X + 1, turned over, has its minimum at 4.5 V;
  // the fit moves by 0.5 (the threshold) at 0.707 V from it.
  ASSERT_EQ(person_.results.size(), 1u);
  double shown_bias = 0.0, coefficient = 0.0;
  ASSERT_EQ(
      std::sscanf(person_.results[0].c_str(), "Bias Voltage %lfV  Correlation Coefficient %lf",
                  &shown_bias, &coefficient),
      2)
      << person_.results[0];
  EXPECT_NEAR(shown_bias, 4.5, 0.01);
  EXPECT_GE(coefficient, 0.9);
  // The host receives the bias the person accepted.
  EXPECT_NEAR(record_.sweepCentre, shown_bias, 0.0005);
  EXPECT_NEAR(record_.voltageWidth, std::sqrt(0.5), 0.01);
  EXPECT_EQ(person_.ends, std::vector<std::string>{"SKPM autotune finished completely."});
  const ui::DialogRecord shown = person_.Dialogs().back();
  EXPECT_EQ(shown.template_id, AutotuneSKPMDlg::kTemplate);
  EXPECT_EQ(shown.caption, "SKPM Autotune");
  // The KFM loop runs with filter 4 and gain 8 on the bias found; the
  // oscillation is a third of the resonance, its level from the width.
  EXPECT_EQ(stm_getKFMControlBit5(), 1);
  EXPECT_EQ(stm_getKFMFilter(), 4);
  EXPECT_EQ(stm_getKFMGain(), 8);
  EXPECT_NEAR(stm_getbias(), 4500, 10);
  EXPECT_NEAR(LIAOptions.lockIn[0].oscFrequency, 50.0, 0.01);
  EXPECT_NEAR(LIAOptions.lockIn[0].oscLevel, record_.voltageWidth / (std::sqrt(2.0) * 10.0), 1e-3);
  EXPECT_EQ(stm_getLIASignalOn(), 1);
  // The question and the end sound the information beep.
  EXPECT_EQ(ui::MessageSoundJournal().size(), 2u);
}

TEST_F(SkpmAutotuneTest, FindsTheCantileversContactPotential) {
  // The RMS amplitude falls off either side of the contact potential.
  for (const double cpd : {0.7, -0.35}) {
    SCOPED_TRACE(cpd);
    Mount(cpd, 0.02);
    person_.Forget();
    dl_InitSKPMAutotuneParam(&record_);
    record_.sweepSource = 128;
    record_.forceThreshold = 0.05f;
    dl_SKPMAutotune(&record_, true);
    ASSERT_EQ(person_.ends, std::vector<std::string>{"SKPM autotune finished completely."});
    // Within the step of the last sweep (2 V over 1024 points at most).
    EXPECT_NEAR(record_.sweepCentre, cpd, 2.0 / 1024);
    // 0.05 V of the 4 V amplitude x 0.02 / V^2 lie 0.79 V off.
    EXPECT_NEAR(record_.voltageWidth, std::sqrt(0.05 / (4.0 * 0.02)), 0.02);
    EXPECT_EQ(stm_getKFMControlBit5(), 1);
  }
}

TEST_F(SkpmAutotuneTest, FailuresPutEverythingBack) {
  struct Row {
    const char* name;
    std::vector<int> bias_answers;
    u16 lockin_model;
    float threshold;
    const char* end;
    size_t questions;
  };
  const Row rows[] = {
      {"abort at the bias", {kAbort}, 7265, 0.05f, "SKPM autotune canceled.", 0},
      {"no such lock-in", {}, 0, 0.05f, "SKPM autotune failed.", 0},
      // A width beyond 10 V is an overflow; the person does not scan again.
      {"overflow", {}, 7265, 50.0f, "SKPM autotune failed.", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Mount(0.7, 0.02);
    person_.Forget();
    person_.bias_answers = row.bias_answers;
    LockInModelFlag = row.lockin_model;
    wint_KFMParamType kfm{};
    dl_GetKFMParam(&kfm);
    kfm.offset = 2.0f;
    dl_SetKFMParam(&kfm);
    dl_GetKFMParam(&kfm);
    stm_setCurrent(-1.0);
    stm_setbias(250);
    CaptureSPMCondition();
    dl_InitSKPMAutotuneParam(&record_);
    record_.sweepSource = 128;
    record_.sweepCentre = 0.5f;
    record_.forceThreshold = row.threshold;
    dl_SKPMAutotune(&record_, true);
    EXPECT_EQ(person_.ends.back(), row.end);
    EXPECT_EQ(person_.questions.size(), row.questions);
    if (row.questions) {
      EXPECT_EQ(person_.questions[0], "The result of approximation was overflow.");
    }
    EXPECT_FLOAT_EQ(record_.sweepCentre, 0.5f);
    EXPECT_EQ(stm_getKFMControlBit5(), 0);
    EXPECT_NEAR(stm_getKFMOffset(), kfm.offset, 1e-6);
    EXPECT_NEAR(stm_getCurrent(), -1.0, 1e-3);
    EXPECT_EQ(stm_getbias(), 250);
    EXPECT_EQ(LIASignalControl[LIASignalControlIndex(spmscan::kSkpm)].signalOn, 0u);
  }
}

TEST_F(SkpmAutotuneTest, PoorFitAtTenVoltsFailsWithoutAsking) {
  Mount(0.7, 0.0);  // the amplitude ignores the bias: the fit finds nothing
  record_.sweepSource = 128;
  dl_SKPMAutotune(&record_, true);
  EXPECT_TRUE(person_.results.empty());
  EXPECT_EQ(person_.ends, std::vector<std::string>{"SKPM autotune failed."});
}

TEST_F(SkpmAutotuneTest, GrowVoltageWidensTheSweepUntilTenVolts) {
  IntSkpmFlag = 1;
  person_.bias_answers = {kGrow, kGrow, kGrow, kGrow, kGrow, kGrow, kGrow};
  dl_SKPMAutotune(&record_, true);
  // Centre 4.5 V: amplitudes 1 .. 5 V keep within 10 V, 6 V does not.
  EXPECT_EQ(person_.grow_enabled, (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_NEAR(record_.sweepCentre, 4.5, 0.01);
}

}  // namespace
