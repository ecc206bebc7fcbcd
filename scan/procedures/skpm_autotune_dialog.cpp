/*
 * Runs the SKPM autotune on a worker while a modal dialog shows its progress and puts its
 * questions to the person. DoAutotune publishes the dialog in g_open for as long as it is modal;
 * RunWorker runs the sequence, and the SKPM wrappers at the end reach the dialog through that
 * pointer. Status and progress changes are posted to the host's thread, a question holds the
 * worker until OnButton supplies an answer, and Stop merely raises EscapeThread, which CountDown
 * polls.
 */
#include "scan/procedures/skpm_autotune_dialog.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "base/timers.h"
#include "scan/engine/scan_actions.h"
#include "scan/procedures/autotune_thread.h"
#include "scan/procedures/skpm_autotune.h"

using namespace skpm_ids;

namespace {

// Set by the thread that runs the dialog and read from the worker, hence atomic. Null except while
// DoModal runs.
std::atomic<AutotuneSKPMDlg*> g_open{nullptr};

bool Stopped() { return EscapeThread.load() != 0; }

}  // namespace

AutotuneSKPMDlg::AutotuneSKPMDlg() : AutotuneWorkerDlg(kTemplate, kMainButton) {
  SetCaption("SKPM Autotune");
  AddControl(kStatus, "Preparing...");
  AddControl(kProgress, "0");
  AddControl(kQuestion, "Is this scanning result ok?");
  AddControl(kResult, "");
  AddControl(kGrow, "Grow Voltage");
  AddControl(kMainButton, "OK");
  AddControl(kAbort, "Abort");
}

void AutotuneSKPMDlg::DoAutotune(wint_SKPMAutotuneParamType* record) {
  record_ = record;
  g_open.store(this);
  DoModal();
  g_open.store(nullptr);
}

// kAbort doubles as NO and the main button as Stop, YES or OK, so the labels have to change
// together with the visibility. The meaning OnButton gives the main button depends on the same
// state.
void AutotuneSKPMDlg::ShowUiState(i16 state) {
  const bool running = state == kUiRunning;
  const bool bias = state == kUiInput;
  const bool yes_no = state == kUiYesNo;
  ShowControl(kStatus, !bias);
  ShowControl(kProgress, running || state == kUiFinished);
  ShowControl(kQuestion, bias);
  ShowControl(kResult, bias || yes_no);
  ShowControl(kGrow, bias);
  ShowControl(kAbort, bias || yes_no);
  if (bias) SetControlText(kAbort, "Abort");
  if (yes_no) SetControlText(kAbort, "NO");
  SetControlText(kMainButton, running ? "Stop" : yes_no ? "YES" : "OK");
}

void AutotuneSKPMDlg::OnButton(int id) {
  if (id == kMainButton) {
    // While the sequence runs no question is pending, so the button raises the stop flag instead
    // of answering.
    if (UiState() == kUiRunning)
      EscapeThread = 1;
    else
      Answer(kAnswerYes);
  } else if (id == kAbort) {
    Answer(kAnswerNo);
  } else if (id == kGrow) {
    Answer(kAnswerGrow);
  }
}

void AutotuneSKPMDlg::SetStatusText(const char* text) {
  // The text is copied into the closure because the posted call may run after the caller's buffer
  // is gone.
  PostToHostThread([this, t = std::string(text ? text : "")] {
    ShowControl(kStatus, true);
    SetControlText(kStatus, t);
  });
}

void AutotuneSKPMDlg::SetProgress(i32 pos) {
  PostToHostThread([this, pos] {
    ShowControl(kProgress, true);
    SetControlText(kProgress, std::to_string(pos));
  });
}

void AutotuneSKPMDlg::CountDown(const char* text, i32 ms) {
  if (text && *text) SetStatusText(text);
  // For 3000 ms n is 30: 30 steps of 30 ms, 0.9 s in all, the progress falling from 100 to 4
  // before the final 0. Below 100 ms n is 0 and nothing waits.
  const i32 n = ms / 100;
  // Each of the n steps waits n ms: the wait grows with the square of
  // the time asked for, as the instrument's settling was measured with.
  for (i32 i = 0; i < n; ++i) {
    SetProgress(100 - 100 * i / n);
    Delay_ms(static_cast<u32>(n));
    if (Stopped()) break;
  }
  SetProgress(0);
}

i16 AutotuneSKPMDlg::AskBiasResult(f64 bias, f64 coefficient, f64 limit) {
  char text[96];
  std::snprintf(text, sizeof text, "Bias Voltage %.3lfV  Correlation Coefficient %.2lf", bias,
                coefficient);
  const i16 answer = AskAndWait(kUiInput, [this, t = std::string(text), limit] {
    SetControlText(kResult, t);
    // A limit of exactly 10 still leaves the button enabled.
    Enable(kGrow, !(limit > 10.0));
  });
  SetUiState(kUiRunning);
  return answer;
}

bool AutotuneSKPMDlg::AskScanAgain(const char* text) {
  const i16 answer = AskAndWait(kUiYesNo, [this, t = std::string(text ? text : "")] {
    SetControlText(kStatus, t);
    SetControlText(kResult, "Scan again?");
  });
  // After NO the dialog stays in the question state until ShowFinished replaces it.
  if (answer != kAnswerYes) return false;
  SetUiState(kUiRunning);
  return true;
}

void AutotuneSKPMDlg::ShowFinished(const char* text) {
  AskAndWait(kUiFinished,
             [this, t = std::string(text ? text : "")] { SetControlText(kStatus, t); });
}

void AutotuneSKPMDlg::RunWorker() {
  MarkStarted();
  const bool done = record_ != nullptr && SKPMAutotuneSequence(record_);
  // Success is tested first, so a Stop that comes too late to halt the sequence still reports
  // completion.
  ShowFinished(done        ? "SKPM autotune finished completely."
               : Stopped() ? "SKPM autotune canceled."
                           : "SKPM autotune failed.");
}

AutotuneSKPMDlg* OpenSKPMDialog() { return g_open.load(); }

void SKPMSetStatus(const char* text) {
  if (AutotuneSKPMDlg* d = g_open.load()) d->SetStatusText(text);
}
void SKPMSetProgress(i32 pos) {
  if (AutotuneSKPMDlg* d = g_open.load()) d->SetProgress(pos);
}
void SKPMCountDown(const char* text, i32 ms) {
  if (AutotuneSKPMDlg* d = g_open.load()) d->CountDown(text, ms);
}
i16 SKPMAskBiasResult(f64 bias, f64 coefficient, f64 limit) {
  AutotuneSKPMDlg* d = g_open.load();
  return d ? d->AskBiasResult(bias, coefficient, limit) : kAnswerNo;
}
bool SKPMAskScanAgain(const char* text) {
  AutotuneSKPMDlg* d = g_open.load();
  return d && d->AskScanAgain(text);
}
void SKPMShowFinished(const char* text) {
  if (AutotuneSKPMDlg* d = g_open.load()) d->ShowFinished(text);
}
