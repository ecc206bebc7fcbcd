/*
 * Shows one modal warning at a time and writes the check box into the caller's flag. g_open marks
 * the dialog on show, and a request made meanwhile returns without a second one.
 */
#include "scan/interface/warning_dialog.h"

#include "base/messages.h"
#include "platform/ui.h"
#include "vorlan/scanlib_warning.h"

namespace {

WarningDlg* g_open = nullptr;

}  // namespace

WarningDlg::WarningDlg(const char* text, std::int16_t* flag, std::uint32_t parent)
    : Dialog(kTemplate), text_(text), flag_(flag), parent_(parent) {
  SetCaption("Warning");
  AddControl(kText, "");
  AddControl(kDisable, "Disable this warning from next time", vorlan::platform::kControlCheckBox);
}

void WarningDlg::OnInitDialog() {
  SetControlText(kText, text_ ? text_ : "");
  SetCheck(kDisable, flag_ && *flag_ != 0);
}

void WarningDlg::OnCommand(int id) {
  if (id == kDisable && flag_) *flag_ = IsChecked(kDisable) ? 1 : 0;
}

WarningDlg* OpenWarningDialog() { return g_open; }

void dl_ShowWarningDlg(const char* text, std::int16_t* flag, std::uint32_t parent) {
  ShowMessageOrTrace(2, nullptr, "dl_ShowWarningDlg", "", 0);
  if (g_open) return;
  WarningDlg dialog(text, flag, parent);
  // Points to a local object, so it must be cleared before this function returns.
  g_open = &dialog;
  (void)vorlan::platform::GetUi().RunModal(dialog);
  g_open = nullptr;
}
