// The progress dialogs of the autotune family: a modal dialog keeps the
// host's thread responsive while a worker thread runs the procedure. The
// dialog starts the worker from a one-shot timer (800, 500 ms); the worker
// re-arms the timer at 200 ms when it ends and the timer closes the dialog.
// The worker reaches the dialog only through the posted queue (texts,
// progress, states) and two atomics: the UI state it enters and the answer
// the buttons give.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/types.h"
#include "platform/dialog.h"
#include "scan/procedures/lia_frequency_scan.h"

struct ImageHeaderType;

// Control ids shared by the two progress dialogs.
namespace autotune_ids {
inline constexpr int kResult = 1040;
inline constexpr int kStatus = 1046;
inline constexpr int kProgress = 1045;
inline constexpr int kTitleLabel = 545;
inline constexpr int kTitleEdit = 115;
inline constexpr int kMainButton = 1050;
inline constexpr int kSecondButton = 1051;
inline constexpr int kTimer = 800;
}  // namespace autotune_ids

// UI states: 0 running, 1 input (title), 2 finished.
inline constexpr i16 kUiRunning = 0;
inline constexpr i16 kUiInput = 1;
inline constexpr i16 kUiFinished = 2;

// What every autotune dialog shares: the modal loop, the one-shot timer
// that starts the worker and closes the dialog after it, the UI state the
// worker enters and the answer the buttons give. A state other than
// running sounds the information beep.
class AutotuneWorkerDlg : public vorlan::platform::Dialog {
 public:
  AutotuneWorkerDlg(int template_id, int main_button);
  ~AutotuneWorkerDlg() override;

  // Shows the dialog modally: its timer starts the worker, the loop pumps
  // the host's input and the worker's posted calls until the dialog ends.
  int DoModal();

  // Worker side: enters the state after the texts posted before it.
  void SetUiState(i16 state);

  i16 UiState() const { return ui_state_.load(); }
  // The worker waits for the person's answer (a state other than running,
  // none given).
  bool AwaitsAnswer() const;
  bool Started() const { return started_.load(); }

  // Handlers (host's thread). Enter and Escape do nothing.
  void OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  int DefaultInput() const override;
  void OnTimer(int id);
  // The Help command opens the dialog's help topic; other buttons go to
  // OnButton.
  void OnCommand(int id) final;

 protected:
  // The procedure; runs on the worker.
  virtual void RunWorker() = 0;
  virtual void OnButton(int id) = 0;
  virtual i32 HelpTopic() const = 0;
  // Shows the controls of a state (host's thread).
  virtual void ShowUiState(i16 state) = 0;
  // Runs `prepare` on the host's thread, clears the answer, enters the
  // state and waits (spinning) for the person's answer.
  i16 AskAndWait(i16 state, const std::function<void()>& prepare = {});
  // A button's answer (host's thread).
  void Answer(i16 answer) { answer_.store(answer); }
  void MarkStarted() { started_.store(true); }

 private:
  void EnterUiState(i16 state);
  void SetTimer(u32 ms);

  int main_button_;
  std::atomic<i16> answer_{0};
  std::atomic<i16> ui_state_{kUiRunning};
  std::atomic<bool> started_{false};
  std::optional<std::uint64_t> timer_due_;  // host's thread only
  std::thread worker_;
};

// The progress dialogs of the cantilever and lock-in sweeps.
class AutotuneProgressDlg : public AutotuneWorkerDlg {
 public:
  explicit AutotuneProgressDlg(int template_id);

  // Worker side: post to the dialog.
  void SetStatusText(const char* text);
  void SetProgress(i32 pos);
  // Enters state 1 for the item's title and waits for the answer (1 OK,
  // 2 Cancel).
  void WaitForUserInput(ImageHeaderType* item, i16* answer);

 protected:
  void OnButton(int id) override;
  void ShowUiState(i16 state) override;
  // Enters the state (1 or 2) with the item whose title may be typed and
  // waits for the person's answer.
  i16 AskAndWait(i16 state, ImageHeaderType* item);

 private:
  std::atomic<ImageHeaderType*> pending_item_{nullptr};
};

// The cantilever autotune and sweep dialog (template 1012).
class AutotuneCantiDlg : public AutotuneProgressDlg {
 public:
  static constexpr int kTemplate = 1012;
  AutotuneCantiDlg();

  // Mode 1 autotune (param 0 AC, 1 NC), 2 frequency sweep (param 0 AC, 1
  // FM), 3 repeated sweep, 4 phase sweep; each runs the dialog modally.
  void DoAutotune(i32 param);
  void DoFrequencySweep(i32 param);
  void DoFrequencySweep2();
  void DoPhaseSweep();

  // Status "Auto tune completed" (or one blank when failed), the text as
  // the result; state 2 until the person presses OK.
  void ShowFinished(const char* text, i16 failed);

  void OnInitDialog() override;

 protected:
  void RunWorker() override;
  i32 HelpTopic() const override { return 111; }

 private:
  i32 param_ = 2147483647;
  i32 mode_ = 2147483647;
};

// The lock-in frequency-sweep dialog (template 1013): runs lia_FrequencyScan
// with the stored request and hands back its peak frequency.
class AutotuneLIAFreqDlg : public AutotuneProgressDlg, public LiaSweepDialog {
 public:
  static constexpr int kTemplate = 1013;
  AutotuneLIAFreqDlg(f64* result, f64 start_khz, f64 end_khz, u16 option, i32 value);

  void SetStatusText(const char* text) override { AutotuneProgressDlg::SetStatusText(text); }
  void SetProgress(i32 percent) override { AutotuneProgressDlg::SetProgress(percent); }
  void WaitForUserInput(ImageHeaderType* item, i16* answer) override {
    AutotuneProgressDlg::WaitForUserInput(item, answer);
  }

 protected:
  void RunWorker() override;
  i32 HelpTopic() const override { return 110; }

 private:
  f64* result_;
  f64 start_, end_;
  u16 option_;
  i32 value_;
};

// Worker-side wrappers; they do nothing when no AutotuneCantiDlg is open.
void SetAutotuneStatus(const char* text);
void SetAutotuneProgress(i32 pos);
void WaitForAutotuneInput(ImageHeaderType* item, i16* answer);
void ShowAutotuneFailure(const char* text);
// The open cantilever dialog, or null.
AutotuneCantiDlg* OpenAutotuneDialog();
