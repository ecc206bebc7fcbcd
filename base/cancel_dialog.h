// The progress-and-cancel dialog of long operations: one small modeless
// dialog with two lines of progress text, an animated icon and Cancel. A long
// operation opens it, and for each step sets a line of text, pumps the
// thread's waiting input through it, does the step, and stops when
// IsCancelPressed answers 0; it closes the dialog at the end. At most one
// dialog is open at a time; only the user-interface thread uses it.
#pragma once
#include "platform/dialog.h"

class DllProcessingCancelDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 1015;
  static constexpr int kIconControl = 1037;
  static constexpr int kLine1 = 1038;
  static constexpr int kLine2 = 1036;
  static constexpr int kFirstIcon = 1017;  // 1017 to 1020: the four frames

  DllProcessingCancelDlg();

  // Shows icon 1017 + counter / 10 and advances the counter (39 wraps to 0).
  void StepAnimation();
  void SetCancelled() { running_ = false; }
  bool IsRunning() const { return running_; }
  void SetLine1(const char* text);
  void SetLine2(const char* text);
  int AnimationCounter() const { return counter_; }

  void OnInitDialog() override;
  // Enter does not close the dialog.
  void OnOK() override {}
  // Cancel only stops the operation; the window stays until it is closed.
  void OnCancel() override { SetCancelled(); }
  // The close button of the title bar is ignored.
  void OnClose() override {}

 private:
  bool running_ = false;
  int counter_ = 0;
};

// 1 when a dialog is open afterwards (an open one is kept with its texts),
// else 0 after telling the person why.
int OpenCancelDialog(const char* text);
void CloseCancelDialog();
// With `step` non-zero advances the animation; then delivers every waiting
// input. Never waits.
void PumpCancelDialog(int step);
// Non-zero while a dialog is open and Cancel has not been pressed.
int IsCancelPressed();
// Set line 1 or line 2; nothing without an open dialog.
void SetCancelDialogText(const char* text);
void SetCancelDialogText2(const char* text);
// The open dialog, null when none.
DllProcessingCancelDlg* OpenCancelDialogObject();
