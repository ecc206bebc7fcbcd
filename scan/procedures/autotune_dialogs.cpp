/*
 * Runs autotunes and sweeps on a worker thread while the host's thread keeps their dialog alive.
 * DoModal pumps messages, runs the calls the worker posts and fires a one-shot timer, which first
 * starts the worker and later closes the dialog. The worker changes controls through posted calls
 * and gets button presses back through atomics: AskAndWait blocks it until an answer arrives, and
 * EscapeThread asks it to stop. While a cantilever procedure runs, g_open lets the free functions
 * at the end reach its dialog; otherwise they do nothing.
 */
#include "scan/procedures/autotune_dialogs.h"

#include <string>

#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/clock.h"
#include "platform/kolt_unit.h"
#include "platform/tone.h"
#include "platform/ui.h"
#include "scan/engine/context_help.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/register_fields.h"
#include "scan/procedures/ac_autotune.h"
#include "scan/procedures/autotune_thread.h"
#include "scan/procedures/frequency_sweep.h"
#include "scan/procedures/nc_autotune.h"
#include "vorlan/image_record.h"

namespace ui = vorlan::platform;
using namespace autotune_ids;

namespace {

// Set and cleared by the worker in RunWorker. The lock-in sweep dialog does not register here but
// through SetActiveLiaSweepDialog.
std::atomic<AutotuneCantiDlg*> g_open{nullptr};

constexpr u32 kStartDelayMs = 500;
constexpr u32 kCloseDelayMs = 200;

}  // namespace

AutotuneWorkerDlg::AutotuneWorkerDlg(int template_id, int main_button)
    : Dialog(template_id), main_button_(main_button) {}

// The worker's function holds this object's pointer, so the thread must end before the members go.
AutotuneWorkerDlg::~AutotuneWorkerDlg() {
  if (worker_.joinable()) worker_.join();
}

// Returns -1 if the dialog cannot be opened, otherwise its result. The loop must keep draining
// posted calls, because a worker in AskAndWait gets neither its question shown nor an answer
// without them.
int AutotuneWorkerDlg::DoModal() {
  ui::UiService& service = ui::GetUi();
  if (service.OpenModeless(*this) == 0) return -1;
  ui::Clock& clock = ui::GetClock();
  while (!Ended()) {
    service.PumpMessages();
    DrainPostedCalls();
    if (timer_due_ && clock.Milliseconds() >= *timer_due_) {
      // Cleared before the handler runs, so the timer fires once and a time set by the handler
      // would survive.
      timer_due_.reset();
      OnTimer(kTimer);
      continue;
    }
    clock.SleepMs(1);
    std::this_thread::yield();
  }
  if (worker_.joinable()) worker_.join();
  // The worker may have posted calls just before it ended; they hold this dialog's pointer and
  // must run before it closes.
  DrainPostedCalls();
  service.CloseModeless(*this);
  return Result();
}

void AutotuneWorkerDlg::OnInitDialog() {
  ap_InitDialog(this);
  ShowUiState(kUiRunning);
  SetTimer(kStartDelayMs);
}

void AutotuneWorkerDlg::SetTimer(u32 ms) { timer_due_ = ui::GetClock().Milliseconds() + ms; }

// Runs twice in a normal session: the first time started_ is false and the worker is launched, the
// second time, armed by the worker after RunWorker returns, it closes the dialog.
void AutotuneWorkerDlg::OnTimer(int id) {
  if (id != kTimer) return;
  if (started_.load()) {
    EndDialog(0);
    return;
  }
  const bool made = StartAutotuneWorker(worker_, [this] {
    BeginAutotuneReads();
    RunWorker();
    // Marks the dialog as run even when the procedure found nothing to do.
    started_.store(true);
    // Posted because DoModal reads timer_due_ on the host's thread without a lock. started_ is set
    // first, so the next OnTimer closes the dialog instead of launching another worker.
    PostToHostThread([this] { SetTimer(kCloseDelayMs); });
  });
  if (!made) {
    ShowMessageOrTrace(1, nullptr, "Cannot make new thread", "Vorlan", ui::kMbOk);
    EndDialog(0);
  }
}

void AutotuneWorkerDlg::OnCommand(int id) {
  if (id == ui::kIdHelp)
    ShowContextHelp(HelpTopic());
  else
    OnButton(id);
}

void AutotuneWorkerDlg::EnterUiState(i16 state) {
  ShowUiState(state);
  ui_state_.store(state);
  if (state != kUiRunning) ui::MessageSound(ui::kSoundInformation);
}

void AutotuneWorkerDlg::SetUiState(i16 state) {
  // The state changes on the host's thread after the texts posted before
  // it, so that the person answers what the dialog shows.
  PostToHostThread([this, state] { EnterUiState(state); });
}

// For the worker only: on the host's thread the wait would block the very loop that delivers the
// answer. prepare is captured by reference, which relies on OnHostThread finishing the call before
// it returns.
i16 AutotuneWorkerDlg::AskAndWait(i16 state, const std::function<void()>& prepare) {
  // The question is put on the host's thread, answer cleared and state
  // entered at once, so that no answer to an earlier question counts.
  OnHostThread([this, state, &prepare] {
    if (prepare) prepare();
    answer_.store(0);
    EnterUiState(state);
  });
  i16 answer = 0;
  // The host's thread writes the answer; it is read afresh on every pass.
  while ((answer = answer_.load()) == 0) std::this_thread::yield();
  return answer;
}

// The state alone is not enough, since it stays on the question for a while after the answer is
// given.
bool AutotuneWorkerDlg::AwaitsAnswer() const {
  return ui_state_.load() != kUiRunning && answer_.load() == 0;
}

int AutotuneWorkerDlg::DefaultInput() const { return AwaitsAnswer() ? main_button_ : 0; }

AutotuneProgressDlg::AutotuneProgressDlg(int template_id)
    : AutotuneWorkerDlg(template_id, kMainButton) {
  AddControl(kResult, "");
  AddControl(kStatus, "");
  AddControl(kProgress, "0");
  AddControl(kTitleLabel, "Enter Title :");
  AddControl(kTitleEdit, "");
  AddControl(kMainButton, "Stop");
  AddControl(kSecondButton, "Cancel");
}

void AutotuneProgressDlg::ShowUiState(i16 state) {
  SetControlText(kMainButton, state == kUiRunning ? "Stop" : "OK");
}

// The text is copied because the call runs later, when the caller's buffer may be gone; null shows
// as empty.
void AutotuneProgressDlg::SetStatusText(const char* text) {
  PostToHostThread([this, t = std::string(text ? text : "")] { SetControlText(kStatus, t); });
}

void AutotuneProgressDlg::SetProgress(i32 pos) {
  PostToHostThread([this, pos] { SetControlText(kProgress, std::to_string(pos)); });
}

// The item is stored in the same host call that enters the state, so OnButton cannot see the
// question with an earlier item.
i16 AutotuneProgressDlg::AskAndWait(i16 state, ImageHeaderType* item) {
  return AutotuneWorkerDlg::AskAndWait(state, [this, item] { pending_item_.store(item); });
}

// Blocks until answered: 1 for the main button, 2 for the second. The state then returns to
// running, which makes the main button a stop button again.
void AutotuneProgressDlg::WaitForUserInput(ImageHeaderType* item, i16* answer) {
  const i16 a = AskAndWait(kUiInput, item);
  SetUiState(kUiRunning);
  if (answer) *answer = a;
}

void AutotuneProgressDlg::OnButton(int id) {
  if (id == kSecondButton) {
    Answer(2);
    return;
  }
  if (id != kMainButton) return;
  switch (UiState()) {
    // Only raises the flag; the procedure notices it at its next check and still ends in its own
    // way.
    case kUiRunning: EscapeThread = 1; break;
    case kUiInput:
      // The worker waits for this answer and does not touch the item now.
      if (ImageHeaderType* item = pending_item_.load())
        strncpy0(item->title, ControlText(kTitleEdit).c_str(),
                 static_cast<int>(sizeof item->title));
      // Answered last, because the answer releases the worker, which may use the item's title at
      // once.
      Answer(1);
      break;
    default: Answer(1);
  }
}

AutotuneCantiDlg::AutotuneCantiDlg() : AutotuneProgressDlg(kTemplate) {}

void AutotuneCantiDlg::OnInitDialog() {
  const char* title = mode_ == 1   ? "Cantilever Autotune"
                      : mode_ == 4 ? "Phase Sweep"
                                   : "Frequency Sweep";
  SetCaption(title);
  SetControlText(kTitleEdit, title);
  AutotuneProgressDlg::OnInitDialog();
}

// A param of 0 selects the AC autotune and any other value the NC one. The mode has to be set
// before DoModal, since the caption and RunWorker both depend on it.
void AutotuneCantiDlg::DoAutotune(i32 param) {
  mode_ = 1;
  param_ = param;
  DoModal();
}
void AutotuneCantiDlg::DoFrequencySweep(i32 param) {
  mode_ = 2;
  param_ = param;
  DoModal();
}
void AutotuneCantiDlg::DoFrequencySweep2() {
  mode_ = 3;
  DoModal();
}
void AutotuneCantiDlg::DoPhaseSweep() {
  mode_ = 4;
  DoModal();
}

// Both texts are posted ahead of the question, so they are in place when it appears; the call then
// holds the worker until a button is pressed.
void AutotuneCantiDlg::ShowFinished(const char* text, i16 failed) {
  SetStatusText(failed == 0 ? "Auto tune completed" : " ");
  PostToHostThread([this, t = std::string(text ? text : "")] { SetControlText(kResult, t); });
  AskAndWait(kUiFinished, nullptr);
}

void AutotuneCantiDlg::RunWorker() {
  MarkStarted();
  g_open.store(this);
  switch (mode_) {
    case 1: {
      i16 failed;
      if (param_ == 0)
        failed = ACAutotune();
      else
        failed = SecondGenerationKolt() ? NCAutotuneKOLT2() : NCAutotune();
      if (failed != 0)
        ShowFinished(EscapeThread.load() != 0 ? "Auto tune canceled" : "Auto tune failed", 0);
      break;
    }
    case 2: {
      const i32 p = param_;
      (void)FrequencySweep(KOLTParam.GetPhaseDisplay(p), KOLTParam.GetStartFrequency(p),
                           KOLTParam.GetEndFrequency(p), 10000, 1, 0, KOLTParam.GetAmpV(p, 0));
      break;
    }
    case 3:
      FrequencySweep2(KOLTParam.GetPhaseDisplay(0), KOLTParam.GetStartFrequency(0),
                      KOLTParam.GetEndFrequency(0), 1000);
      break;
    case 4: {
      i16 polarity = 0;
      // Only a sweep that returns 0 changes the unit: it gets the phase of the strongest response
      // and the polarity the sweep reported.
      if (PhaseSweep(1, &polarity) == 0) {
        Delay_ms(100);
        KOLTParam.SetPhaseShift(KOLTParam.maxPhaseResponsePhase);
        KOLTParam.SetPhasePolRev(polarity);
        KoltDebugUpdate();
        Delay_ms(100);
      }
      break;
    }
    default: break;
  }
  // Cleared before the worker ends, so no later status call can reach a dialog that has closed.
  g_open.store(nullptr);
}

AutotuneLIAFreqDlg::AutotuneLIAFreqDlg(f64* result, f64 start_khz, f64 end_khz, u16 option,
                                       i32 value)
    : AutotuneProgressDlg(kTemplate),
      result_(result),
      start_(start_khz),
      end_(end_khz),
      option_(option),
      value_(value) {}

void AutotuneLIAFreqDlg::RunWorker() {
  // With nothing to scan, *result_ keeps its old value; the dialog still closes, because the
  // thread function marks it as run.
  if (start_ == 0.0 && end_ == 0.0 && option_ == 0) return;
  MarkStarted();
  SetActiveLiaSweepDialog(this);
  const f64 found =
      lia_FrequencyScan(start_, end_, static_cast<i16>(option_), static_cast<u32>(value_));
  SetActiveLiaSweepDialog(nullptr);
  // Written on the worker, but DoModal joins that thread before returning, so the caller can read
  // it afterwards.
  if (result_) *result_ = found;
}

AutotuneCantiDlg* OpenAutotuneDialog() { return g_open.load(); }

// The pointer is loaded once, so the one tested is the one used even if the worker clears g_open
// in between.
void SetAutotuneStatus(const char* text) {
  if (AutotuneCantiDlg* d = g_open.load()) d->SetStatusText(text);
}
void SetAutotuneProgress(i32 pos) {
  if (AutotuneCantiDlg* d = g_open.load()) d->SetProgress(pos);
}
void WaitForAutotuneInput(ImageHeaderType* item, i16* answer) {
  if (AutotuneCantiDlg* d = g_open.load()) d->WaitForUserInput(item, answer);
}
void ShowAutotuneFailure(const char* text) {
  if (AutotuneCantiDlg* d = g_open.load()) d->ShowFinished(text, 1);
}
