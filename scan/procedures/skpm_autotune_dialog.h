// The Kelvin-probe autotune's progress dialog: the autotune dialogs'
// worker pattern with a status line and progress bar, the question whether
// the bias found is right (OK, Abort, Grow Voltage), the question whether to
// scan again (YES, NO) and the end text.
#pragma once
#include "base/types.h"
#include "scan/procedures/autotune_dialogs.h"
#include "vorlan/scanlib_skpm.h"

namespace skpm_ids {
inline constexpr int kResult = 1040;
inline constexpr int kStatus = 1046;
inline constexpr int kProgress = 1045;
inline constexpr int kQuestion = 1054;
inline constexpr int kGrow = 1038;
inline constexpr int kMainButton = 1049;
inline constexpr int kAbort = 1039;
}  // namespace skpm_ids

// UI states besides running, input and finished: the YES/NO question.
inline constexpr i16 kUiYesNo = 3;

// Answers: 1 abort or no, 2 OK or yes, 3 grow the voltage.
inline constexpr i16 kAnswerNo = 1;
inline constexpr i16 kAnswerYes = 2;
inline constexpr i16 kAnswerGrow = 3;

class AutotuneSKPMDlg : public AutotuneWorkerDlg {
 public:
  static constexpr int kTemplate = 1011;
  AutotuneSKPMDlg();

  // Runs the dialog modally on the record (the library's copy).
  void DoAutotune(wint_SKPMAutotuneParamType* record);

  // Worker side.
  void SetStatusText(const char* text);
  void SetProgress(i32 pos);
  // The status text (unless empty), then the progress runs from 100 down
  // in t / 100 steps of t / 100 ms each; it ends early when stopped.
  void CountDown(const char* text, i32 ms);
  // Shows the bias and the correlation coefficient and waits for OK (2),
  // Abort (1) or Grow Voltage (3, disabled when `limit` exceeds 10 V).
  i16 AskBiasResult(f64 bias, f64 coefficient, f64 limit);
  // Asks "Scan again?" under the text: true for YES.
  bool AskScanAgain(const char* text);
  // The end text; waits for OK.
  void ShowFinished(const char* text);

 protected:
  void RunWorker() override;
  void ShowUiState(i16 state) override;
  void OnButton(int id) override;
  i32 HelpTopic() const override { return 109; }

 private:
  wint_SKPMAutotuneParamType* record_ = nullptr;
};

// The open SKPM dialog, or null.
AutotuneSKPMDlg* OpenSKPMDialog();

// Worker-side wrappers; they do nothing (and answer no) when no SKPM
// dialog is open.
void SKPMSetStatus(const char* text);
void SKPMSetProgress(i32 pos);
void SKPMCountDown(const char* text, i32 ms);
i16 SKPMAskBiasResult(f64 bias, f64 coefficient, f64 limit);
bool SKPMAskScanAgain(const char* text);
void SKPMShowFinished(const char* text);
