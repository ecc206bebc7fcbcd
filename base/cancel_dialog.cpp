/*
 * Runs a single modeless progress dialog held in two file-level variables, the object and its
 * window handle. OpenCancelDialog sets both, the text and pump calls use the object while it
 * exists, and CloseCancelDialog clears both. Cancel only drops the running flag; the working loop
 * learns of it by pumping messages and then asking IsCancelPressed, which answers 1 while the work
 * may go on.
 */
#include "base/cancel_dialog.h"

#include <new>

#include "base/message_boxes.h"
#include "platform/ui.h"

namespace ui = vorlan::platform;

namespace {
DllProcessingCancelDlg* g_dialog = nullptr;
std::uint32_t g_window = 0;

constexpr int kFrames = 4;
constexpr int kStepsPerFrame = 10;
}  // namespace

DllProcessingCancelDlg::DllProcessingCancelDlg() : Dialog(kTemplate) {
  SetCaption("Now Processing...");
  AddControl(kIconControl, "");
  AddControl(kLine1, "Message");
  AddControl(kLine2, "Message");
  AddControl(ui::kIdCancel, "Cancel", ui::kControlDefaultButton);
}

void DllProcessingCancelDlg::StepAnimation() {
  // Each icon stays for ten steps: counters 0 to 9 show 1017, 10 to 19 show 1018, and 30 to 39
  // show 1020.
  SetControlIcon(kIconControl, kFirstIcon + counter_ / kStepsPerFrame);
  counter_ = counter_ + 1 == kFrames * kStepsPerFrame ? 0 : counter_ + 1;
}

void DllProcessingCancelDlg::SetLine1(const char* text) {
  SetControlText(kLine1, text ? text : "");
}
void DllProcessingCancelDlg::SetLine2(const char* text) {
  SetControlText(kLine2, text ? text : "");
}

void DllProcessingCancelDlg::OnInitDialog() {
  counter_ = 0;
  StepAnimation();
  SetLine1("");
  SetLine2("");
  running_ = true;
}

int OpenCancelDialog(const char* text) {
  if (g_dialog) return 1;
  g_dialog = new (std::nothrow) DllProcessingCancelDlg();
  if (!g_dialog) {
    MessageOK("Cannnot create ProcessCancelDlg", true);
    return 0;
  }
  g_window = ui::GetUi().OpenModeless(*g_dialog);
  if (!g_window) {
    MessageOK("Cannnot get HWND", true);
    // The window handle is 0 here, so this only deletes the object and lets a later call try
    // again.
    CloseCancelDialog();
    return 0;
  }
  // OnInitDialog blanks both lines, so the text is set once the window is open.
  g_dialog->SetLine2(text);
  return 1;
}

void CloseCancelDialog() {
  if (!g_dialog) return;
  if (g_window) ui::GetUi().CloseModeless(*g_dialog);
  delete g_dialog;
  g_dialog = nullptr;
  g_window = 0;
}

void PumpCancelDialog(int step) {
  if (step && g_dialog) g_dialog->StepAnimation();
  ui::GetUi().PumpMessages();
}

int IsCancelPressed() { return g_dialog && g_dialog->IsRunning() ? 1 : 0; }

void SetCancelDialogText(const char* text) {
  if (g_dialog) g_dialog->SetLine1(text);
}

void SetCancelDialogText2(const char* text) {
  if (g_dialog) g_dialog->SetLine2(text);
}

DllProcessingCancelDlg* OpenCancelDialogObject() { return g_dialog; }
