// The autotunes and sweeps of the KOLT amplifier unit against the simulated
// cantilever, through the exports as the host calls them: the progress
// dialog runs its worker, a person (the test's UI) answers its questions,
// presses Stop, or leaves the defaults.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/afm_modes.h"
#include "base/data_items.h"
#include "platform/pdf_reader.h"
#include "platform/sim_cantilever.h"
#include "platform/tone.h"
#include "platform/ui.h"
#include "scan/board_test_support.h"
#include "scan/engine/context_help.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_process.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/afm_calculators.h"
#include "scan/procedures/autotune_dialogs.h"
#include "scan/procedures/autotune_setup_dialogs.h"
#include "scan/procedures/frequency_sweep.h"
#include "scan/procedures/skpm_autotune_dialog.h"
#include "scan/workers/autotune_person.h"
#include "vorlan/image_record.h"
#include "vorlan/scanlib.h"
#include "vorlan/scanlib_autotune.h"
#include "vorlan/scanlib_calibration.h"

namespace ui = vorlan::platform;
using vorlan::platform::SimCantileverParams;

namespace {

struct Cantilever {
  const char* name;
  double f0_khz, q;
};
// A stiff high-Q lever, a soft one, and a low-Q one (in liquid).
constexpr Cantilever kCantilevers[] = {
    {"high Q", 150.0, 400.0},
    {"medium Q", 310.0, 150.0},
    {"low Q", 60.0, 8.0},
};

class AutotuneTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    StageMode = kStageAFM;
    Open("DT3016");
    qvSTM.AutoTitle = 0;  // the person titles the results
    InstallAFMCalculators();
    previous_ui_ = ui::SetUi(&person_);
    AutotuneSetting = DefaultAutotuneSetting(0);
    EscapeThread = 0;
    Mount(150.0, 400.0);
  }
  void TearDown() override {
    ui::SetUi(previous_ui_);
    while (ImageHeaderType* im = GetDataListHead()) EraseCurrentData(im);
    vorlan::platform::SimCantileverReset();
    SetAFMSignalLinks({});
    EscapeThread = 0;
    BoardTest::TearDown();
  }
  static void Mount(double f0, double q) {
    SimCantileverParams p;
    p.f0_khz = f0;
    p.q = q;
    vorlan::platform::SimCantileverReset(p);
  }
  static int ItemCount() {
    int n = 0;
    for (ImageHeaderType* im = GetDataListHead(); im != nullptr; im = im->next) ++n;
    return n;
  }
  // How near the peak of the last sweep lies to the resonance: the top of
  // the curve is flat within one step of the 16-bit converter over a few
  // points of the sweep, and the first of them is the peak.
  static double PeakTolerance() { return 3.0 * 2.0 * PeakSearchSpan / kSweepPoints; }
  // The last dialog of the template that closed.
  ui::DialogRecord LastDialog(int template_id) const {
    ui::DialogRecord found{0, "", {}, 0};
    for (const ui::DialogRecord& r : person_.Dialogs())
      if (r.template_id == template_id) found = r;
    return found;
  }
  static std::string PeakText() {
    char text[96];
    std::snprintf(text, sizeof text, "Peak Frequency %.3f kHz (Q=%.3f)",
                  static_cast<f32>(KOLTParam.f0), static_cast<f32>(KOLTParam.Q));
    return text;
  }

  AutotunePerson person_;
  ui::UiService* previous_ui_ = nullptr;
};

TEST_F(AutotuneTest, ACAutotuneFindsResonanceAndQOfEachCantilever) {
  for (const Cantilever& c : kCantilevers) {
    SCOPED_TRACE(c.name);
    Mount(c.f0_khz, c.q);
    stm_setAFMMode(static_cast<i32>(afm::kAc));
    stm_setCurrent(-1.0);
    const int items = ItemCount();
    person_.ClearJournal();
    person_.results.clear();

    dl_pb_AutoTune();

    EXPECT_NEAR(KOLTParam.f0, c.f0_khz, PeakTolerance());
    EXPECT_NEAR(KOLTParam.Q, c.q, 0.05 * c.q);
    const ui::DialogRecord dialog = LastDialog(AutotuneCantiDlg::kTemplate);
    EXPECT_EQ(dialog.caption, "Cantilever Autotune");
    EXPECT_EQ(dialog.texts.at(autotune_ids::kStatus), "Auto tune completed");
    ASSERT_EQ(person_.results.size(), 1u);
    EXPECT_EQ(person_.results[0], PeakText());
    // The result spectrum is kept under the title typed, with its report.
    ASSERT_EQ(ItemCount(), items + 1);
    ImageHeaderType* item = GetCurrentData();
    EXPECT_STREQ(item->title, "tuned");
    EXPECT_STREQ(item->comment[0], "Ravo-B Autotune Result (AC)");
    EXPECT_NEAR(item->cantileverPeakFreq, c.f0_khz, PeakTolerance());
    // The drive reached the output target at the resonance, the phase
    // reads 90 degrees there, and the set-point is 70 % of the detuned
    // amplitude (negative volts of the RMS output).
    EXPECT_GT(KOLTParam.GetAmpV(-1, 0), 0.0);
    EXPECT_LE(KOLTParam.GetAmpV(-1, 0), KOLTParam.GetMaxAmpV());
    EXPECT_LT(KOLTParam.GetFrequency(-1), c.f0_khz);  // detuned downward to 70 %
    EXPECT_NEAR(stm_getCurrent(), 0.7 * 0.7 * -8.0, 0.4);
    EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 0);
    // The force conversion keeps the result's free amplitude and Q.
    EXPECT_DOUBLE_EQ(AutotuneForceRecord.freeAmplitude, KOLTParam.Ymax);
    EXPECT_DOUBLE_EQ(AutotuneForceRecord.q, KOLTParam.Q);
  }
}

TEST_F(AutotuneTest, FMAutotuneFindsResonanceAndSetsTheDetectorOrigin) {
  for (const Cantilever& c : kCantilevers) {
    SCOPED_TRACE(c.name);
    Mount(c.f0_khz, c.q);
    KOLTParam.ResetUnit();
    stm_setAFMMode(static_cast<i32>(afm::kNcAfm));
    person_.results.clear();
    AutotuneForceRecord = {1.25, 0.0};

    dl_pb_FMAutoTune();

    // The self-excited lever has no free amplitude: the force conversion
    // keeps the one before, with the new Q.
    EXPECT_DOUBLE_EQ(AutotuneForceRecord.freeAmplitude, 1.25);
    EXPECT_DOUBLE_EQ(AutotuneForceRecord.q, KOLTParam.Q);
    EXPECT_NEAR(KOLTParam.f0, c.f0_khz, PeakTolerance());
    EXPECT_NEAR(KOLTParam.Q, c.q, 0.05 * c.q);
    ASSERT_EQ(person_.results.size(), 1u);
    EXPECT_EQ(person_.results[0], PeakText());
    EXPECT_STREQ(GetCurrentData()->comment[0], "Ravo-B Autotune Result (NC)");
    // The detector crossed its threshold of 8 V; the set-point lies the
    // approach shift of 15 Hz beyond the origin, at 10 V per 152 Hz.
    const double origin = CurrentSPMCal().fmdOrigin;
    EXPECT_NEAR(origin, -8.0, 0.2);  // the output is inverted
    EXPECT_NEAR(stm_getCurrent(), origin + 15 * 10.0 / 152, 0.01);
    EXPECT_EQ(KOLTParam.IsFMMode(), 1);
    EXPECT_EQ(KOLTParam.IsStoreCurrentParam(), 0);
  }
}

// The second-generation unit locks its PLL at the phase where its phase
// detector crosses the detector threshold, then turns the shifter within
// 90 degrees of it to the largest amplitude: the loop phase of the lever.
TEST_F(AutotuneTest, SecondGenerationFMAutotuneLocksTheLoopPhaseOfEachLever) {
  const double offsets[] = {30.0, 200.0, -75.0};  // the lever's own phase, one per lever
  Kolt2Flag = 1;
  for (int k = 0; k < 3; ++k) {
    const Cantilever& c = kCantilevers[k];
    SCOPED_TRACE(c.name);
    SimCantileverParams p;
    p.f0_khz = c.f0_khz;
    p.q = c.q;
    p.phase_offset_deg = offsets[k];
    vorlan::platform::SimCantileverReset(p);
    KOLTParam.ResetUnit();
    KOLTParam.InitKOLTControl(1, nullptr, 0, 0);  // as the start with "/KOLT2" makes it
    ASSERT_EQ(KOLTParam.SecondGeneration(), 1);
    stm_setAFMMode(static_cast<i32>(afm::kNcAfm));
    person_.results.clear();

    dl_pb_FMAutoTune();

    EXPECT_NEAR(KOLTParam.f0, c.f0_khz, PeakTolerance());
    EXPECT_NEAR(KOLTParam.Q, c.q, 0.05 * c.q);
    ASSERT_EQ(person_.results.size(), 1u);
    EXPECT_EQ(person_.results[0], PeakText());
    // The phase the PLL was closed at: the detector reads 5 V + 5 V x sin of
    // the distance from the loop phase, so the threshold of 8 V lies
    // asin(0.6) beyond it (within a step of the 360-degree scan).
    const std::vector<std::string> calls = KOLTParam.Calls();
    const auto closed = std::find(calls.rbegin(), calls.rend(), "SetPLL 1");
    ASSERT_NE(closed, calls.rend());
    ASSERT_EQ(std::next(closed)->rfind("SetPhaseShift ", 0), 0u) << *std::next(closed);
    const double locked = std::stod(std::next(closed)->substr(14));
    const double beyond = std::asin(0.6) * 180.0 / 3.141592653589793;
    EXPECT_NEAR(std::remainder(locked + offsets[k] - 90.0 - beyond, 360.0), 0.0, 1.5);
    // The largest amplitude puts the loop phase at 90 degrees.
    const double loop = KOLTParam.GetPhaseShift(-1) + offsets[k];
    EXPECT_NEAR(std::remainder(loop - 90.0, 360.0), 0.0, 1.5);
    EXPECT_EQ(KOLTParam.GetPhasePolRev(-1), 0);
    // The PLL runs with the gains of range code 42 and the lag/lead filter,
    // its amplitude held at the target.
    EXPECT_EQ(KOLTParam.GetPLL(-1), 1);
    EXPECT_FLOAT_EQ(KOLTParam.GetPDGain(-1), 10.8f);
    EXPECT_EQ(KOLTParam.GetPLLAGC(-1), 1);
    EXPECT_DOUBLE_EQ(KOLTParam.GetPLLAGCRef(-1), 2.0);
    EXPECT_EQ(KOLTParam.IsFMMode(), 1);
    // The closed PLL reads the found frequency's distance from the lever's
    // (10 V per 152 Hz, inverted): the origin. The set-point lies the
    // approach shift beyond it, within the NC mode's limit of 0 V.
    const double origin = CurrentSPMCal().fmdOrigin;
    EXPECT_NEAR(origin, (KOLTParam.f0 - c.f0_khz) * 1000.0 * 10.0 / 152, 0.1);
    EXPECT_NEAR(stm_getCurrent(), std::min(0.0, origin + 15 * 10.0 / 152), 0.01);
  }
  Kolt2Flag = 0;
}

TEST_F(AutotuneTest, StopRestoresTheUnitsSettings) {
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  stm_setCurrent(-1.5);
  KOLTParam.SetMode(2);
  KOLTParam.SetFrequency(123.0);
  KOLTParam.SetAmpV(0.7, 0);
  KOLTParam.SetPhaseShift(12.0);
  KOLTParam.SetLPFrequency(300);
  const int items = ItemCount();
  person_.stop_at = "Now tuning the output...";

  dl_pb_AutoTune();

  EXPECT_TRUE(person_.stopped);
  ASSERT_EQ(person_.results.size(), 1u);
  EXPECT_EQ(person_.results[0], "Auto tune canceled");
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 123.0);
  EXPECT_DOUBLE_EQ(KOLTParam.GetAmpV(-1, 0), 0.7);
  EXPECT_DOUBLE_EQ(KOLTParam.GetPhaseShift(-1), 12.0);
  EXPECT_EQ(KOLTParam.GetLPFrequency(-1), 300);
  EXPECT_EQ(KOLTParam.GetMode(), 2);
  EXPECT_NEAR(stm_getCurrent(), -1.5, 1e-3);
  EXPECT_EQ(stm_getAFMMode(), static_cast<i16>(afm::kAc));
  EXPECT_EQ(ItemCount(), items);  // the sweep's result went
  EXPECT_EQ(dl_GetEscapeThread(), 1);
}

TEST_F(AutotuneTest, SweepWithoutCrossingReportsDetectionFailure) {
  // The sweep ends on the rising flank: no crossing after the peak.
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  KOLTParam.SetMode(2);
  KOLTParam.SetAmpV(1.0, 0);
  KOLTParam.SetOSC(1);
  KOLTParam.SetSweepRange(140.0, 149.0);
  KOLTParam.SetPhaseDisplay(0);

  dl_pb_DDSScan();

  EXPECT_EQ(KOLTParam.QFactorText(), "Detection failure");
  EXPECT_DOUBLE_EQ(KOLTParam.Q, 0.0);
  EXPECT_NEAR(KOLTParam.f0, 149.0, 9.0 / kSweepPoints + 1e-6);
  // The sweep was kept under the title the person gave.
  EXPECT_EQ(person_.titles_asked, 1);
  ASSERT_EQ(ItemCount(), 1);
  EXPECT_STREQ(GetCurrentData()->title, "tuned");
  EXPECT_EQ(LastDialog(AutotuneCantiDlg::kTemplate).caption, "Frequency Sweep");
}

TEST_F(AutotuneTest, SweepTheUnitAlsoShowsThePeakAndIsDiscardedOnCancel) {
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  KOLTParam.SetMode(2);
  KOLTParam.SetAmpV(1.0, 0);
  KOLTParam.SetOSC(1);
  KOLTParam.SetSweepRange(148.0, 152.0);
  person_.keep = false;
  AutotuneForceRecord = {0.5, 77.0};

  dl_pb_DDSScan();

  // A sweep is no autotune: the force conversion's values stay.
  EXPECT_DOUBLE_EQ(AutotuneForceRecord.freeAmplitude, 0.5);
  EXPECT_DOUBLE_EQ(AutotuneForceRecord.q, 77.0);
  EXPECT_NEAR(KOLTParam.f0, 150.0, 4.0 / kSweepPoints + 1e-6);
  EXPECT_NEAR(KOLTParam.Q, 400.0, 20.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", KOLTParam.f0);
  EXPECT_EQ(KOLTParam.FrequencyPeakText(), text);
  EXPECT_EQ(ItemCount(), 0);
  EXPECT_NE(
      std::find(person_.statuses.begin(), person_.statuses.end(), "Now scanning the frequency..."),
      person_.statuses.end());
}

TEST_F(AutotuneTest, NothingRunsInContactModeOrDuringAScan) {
  stm_setAFMMode(static_cast<i32>(afm::kContact));
  dl_pb_AutoTune();
  EXPECT_TRUE(LastDialog(AutotuneCantiDlg::kTemplate).caption.empty());
  EXPECT_EQ(LastDialog(AC_AutotuneDlg::kTemplate).template_id, AC_AutotuneDlg::kTemplate);

  stm_setAFMMode(static_cast<i32>(afm::kAc));
  ScanMode = kScanScanning;
  dl_pb_DDSScan();
  ScanMode = kScanIdle;
  EXPECT_TRUE(LastDialog(AutotuneCantiDlg::kTemplate).caption.empty());
}

TEST_F(AutotuneTest, CancelledSetUpDialogRunsNoAutotune) {
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  person_.QueueDialogInput(AC_AutotuneDlg::kTemplate, ui::kIdCancel);
  const double before = KOLTParam.GetFrequency(-1);
  dl_pb_AutoTune();
  EXPECT_TRUE(LastDialog(AutotuneCantiDlg::kTemplate).caption.empty());
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), before);
}

TEST_F(AutotuneTest, VanishedAmplitudeFailsTheOutputTuningWithAFiniteDrive) {
  // Without the signal reading the measured amplitude is 0: the output
  // tuning fails instead of scaling the drive by infinity.
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  SetAFMSignalLinks({});
  KOLTParam.SetAmpV(0.3, 0);
  dl_pb_AutoTune();
  ASSERT_EQ(person_.results.size(), 1u);
  EXPECT_EQ(person_.results[0], "Auto tune failed");
  EXPECT_TRUE(std::isfinite(KOLTParam.GetAmpV(-1, 0)));
  EXPECT_DOUBLE_EQ(KOLTParam.GetAmpV(-1, 0), 0.3);
}

TEST_F(AutotuneTest, DeadCantileverFailsAndLeavesTheUnitAsItWas) {
  // Noise alone: its "peak" lies outside 1 .. 1000 kHz or between no
  // crossings, so the search fails.
  SimCantileverParams p;
  p.response = 0.0;
  vorlan::platform::SimCantileverReset(p);
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  KOLTParam.SetFrequency(210.0);
  dl_pb_AutoTune();
  ASSERT_EQ(person_.results.size(), 1u);
  EXPECT_EQ(person_.results[0], "Auto tune failed");
  EXPECT_DOUBLE_EQ(KOLTParam.GetFrequency(-1), 210.0);
  EXPECT_EQ(ItemCount(), 0);
}

// The set-up dialogs as the host shows them.
TEST_F(AutotuneTest, ACAutotuneDialogReplacesAnUnknownTarget) {
  AutotuneSetting.acTargetAmplitude = 60;
  AC_AutotuneDlg dialog;
  person_.QueueDialogInput(AC_AutotuneDlg::kTemplate, 1036);  // reconfirmation off
  EXPECT_EQ(ui::GetUi().RunModal(dialog), ui::kIdOk);
  EXPECT_TRUE(dialog.IsChecked(966));
  EXPECT_EQ(AutotuneSetting.acTargetAmplitude, 70);
  EXPECT_EQ(ReconfirmApproach, 0);
  ReconfirmApproach = 1;

  AC_AutotuneDlg heavy;
  person_.QueueDialogInput(AC_AutotuneDlg::kTemplate, 967);
  ui::GetUi().RunModal(heavy);
  EXPECT_EQ(AutotuneSetting.acTargetAmplitude, 55);
}

TEST_F(AutotuneTest, ApproachConditionTakesAnOptionalTargetWithinTenVolts) {
  stm_setCurrent(-2.0);
  struct Typing : AutotunePerson {
    int RunModal(ui::Dialog& d) override {
      d.SetWindow(1);
      d.OnInitDialog();
      d.Input(968);
      d.Type(1037, "12.5");
      d.Input(ui::kIdOk);
      text = d.ControlText(1037);
      return d.Result();
    }
    std::string text;
  } typing;
  ui::SetUi(&typing);
  EXPECT_TRUE(dl_SetACApproachCondition());
  EXPECT_EQ(typing.text, "-10.000");
  EXPECT_NEAR(stm_getCurrent(), -10.0, 1e-2);

  // Cancel, confirmed with Yes: false, the set-point stays.
  ui::SetUi(&person_);
  stm_setCurrent(-2.0);
  person_.QueueDialogInput(AC_ApproachConditionDlg::kTemplate, ui::kIdCancel);
  person_.QueueAnswer(ui::kIdYes);
  EXPECT_FALSE(dl_SetACApproachCondition());
  EXPECT_NEAR(stm_getCurrent(), -2.0, 1e-2);

  ReconfirmApproach = 0;
  EXPECT_TRUE(dl_SetACApproachCondition());
  ReconfirmApproach = 1;
}

TEST_F(AutotuneTest, FMAutotuneDialogHoldsTheShiftToTheDetectorRange) {
  KOLTParam.SetPLLDynamicRange(152);
  FM_AutotuneDlg dialog;
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.IsChecked(1022));
  EXPECT_EQ(dialog.ControlText(1068), "(0 - 152)");
  dialog.Type(1039, "-200");
  dialog.Type(1035, "7");
  dialog.Input(1023);  // range 4: 610 Hz
  EXPECT_EQ(dialog.ControlText(1039), "200");
  dialog.Input(1022);
  EXPECT_EQ(dialog.ControlText(1039), "152");
  EXPECT_EQ(dialog.ControlText(1035), "-5.000");
  dialog.Input(1021);
  dialog.Input(ui::kIdOk);
  EXPECT_EQ(KOLTParam.GetPLLDynamicRange(-1), 76);
  EXPECT_EQ(KOLTParam.GetPLLLoopGain(-1), 30);
  EXPECT_EQ(AutotuneSetting.approachShift, 76);
  EXPECT_DOUBLE_EQ(AutotuneSetting.ncTargetRms, -5.0);
}

TEST_F(AutotuneTest, SecondGenerationGainsStepWithTheirScrollBars) {
  Kolt2Flag = 1;
  AutotuneSetting.rmsDcGain = 10;
  AutotuneSetting.abGain = 100;
  FM_AutotuneDlg dialog;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.ControlText(1310), "1");
  EXPECT_EQ(dialog.ControlText(1196), "3");
  // Up lowers the index, down raises it, both within the four gains.
  for (int code : {ui::kScrollLineUp, ui::kScrollLineUp}) dialog.Scroll(1309, code);
  EXPECT_EQ(dialog.ControlText(1310), "0");
  dialog.Scroll(1197, ui::kScrollLineDown);
  EXPECT_EQ(dialog.ControlText(1196), "3");
  for (int code : {ui::kScrollLineDown, ui::kScrollLineDown}) dialog.Scroll(1309, code);
  dialog.Scroll(1197, ui::kScrollLineUp);
  dialog.Input(ui::kIdOk);
  EXPECT_EQ(AutotuneSetting.rmsDcGain, 50);
  EXPECT_EQ(AutotuneSetting.abGain, 50);
  Kolt2Flag = 0;
}

TEST_F(AutotuneTest, EachDialogsHelpOpensItsTopic) {
  ui::SimPdfReader reader;
  ui::PdfReader* previous = ui::SetPdfReader(&reader);
  AC_AutotuneDlg ac;
  AC_ApproachConditionDlg approach;
  FM_AutotuneDlg fm;
  AutotuneCantiDlg canti;
  AutotuneLIAFreqDlg lia(nullptr, 0.0, 0.0, 0, 0);
  AutotuneSKPMDlg skpm;
  const std::pair<ui::Dialog*, int> rows[] = {{&approach, 107}, {&ac, 108},  {&fm, 108},
                                              {&skpm, 109},     {&lia, 110}, {&canti, 111}};
  for (const auto& [dialog, topic] : rows) {
    dialog->Input(ui::kIdHelp);
    ASSERT_FALSE(reader.shown.empty()) << topic;
    const std::string& shown = reader.shown.back();
    EXPECT_EQ(shown.substr(shown.rfind('#') + 1), std::to_string(GetHelpTopicPage(topic) - 1))
        << topic;
  }
  EXPECT_EQ(reader.shown.size(), 6u);
  ui::SetPdfReader(previous);
}

TEST_F(AutotuneTest, QuestionsAndResultsSoundTheInformationBeep) {
  ui::ClearToneJournal();
  stm_setAFMMode(static_cast<i32>(afm::kAc));
  dl_pb_AutoTune();
  // The title question and the result.
  EXPECT_EQ(ui::MessageSoundJournal(),
            (std::vector<std::uint32_t>{ui::kSoundInformation, ui::kSoundInformation}));
}

TEST_F(AutotuneTest, LockInSweepWithNothingToSweepClosesAtOnce) {
  EXPECT_DOUBLE_EQ(dl_pb_SweepFreq7265(0.0, 0.0, 0, 7), 0.0);
  EXPECT_EQ(LastDialog(AutotuneLIAFreqDlg::kTemplate).template_id, AutotuneLIAFreqDlg::kTemplate);
}

TEST_F(AutotuneTest, PhaseSweepFindsTheLoopPhaseOfTheSelfExcitedLever) {
  stm_setAFMMode(static_cast<i32>(afm::kNcAfm));
  KOLTParam.SetMode(4);
  KOLTParam.SetAmpV(1.0, 0);
  KOLTParam.SetOSC(1);
  dl_pb_FMPhaseScan();
  // The lever's own offset is 30 degrees: the loop is right at 60, or at
  // -120 with the polarity reversed (the top of the response is flat
  // within a converter step over a few points of the sweep).
  const double loop = KOLTParam.GetPhaseShift(-1) + 180.0 * KOLTParam.GetPhasePolRev(-1) + 30.0;
  EXPECT_NEAR(std::remainder(loop - 90.0, 360.0), 0.0, 1.0);
  EXPECT_DOUBLE_EQ(KOLTParam.GetPhaseShift(-1), KOLTParam.maxPhaseResponsePhase);
  EXPECT_EQ(LastDialog(AutotuneCantiDlg::kTemplate).caption, "Phase Sweep");
}

}  // namespace
