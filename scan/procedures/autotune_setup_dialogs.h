// The dialogs that set an autotune up before it runs: the AC approach
// condition (target amplitude, reconfirmation), the reconfirmed approach
// set-point, and the NC/FM cantilever autotune's detector range, target
// RMS and approach frequency shift. Each runs modally on the host's thread.
// An edit takes its typed value when the focus leaves it: here when a
// button of the dialog is pressed.
#pragma once
#include "base/types.h"
#include "platform/dialog.h"

// The reconfirm-approach option (1 at load) and the approach set-point the
// reconfirmation dialog edits.
extern i32 ReconfirmApproach;
extern f64 ApproachSetPoint;

// "AC Autotune" (template 301): light, normal or heavy approach (85, 70,
// 55 % of the free amplitude) and the reconfirmation check box.
class AC_AutotuneDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 301;
  AC_AutotuneDlg();
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
};

// "AC-AFM Approach Condition" (template 1010): the set-point of the
// approach as a factor of the present one or typed.
class AC_ApproachConditionDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 1010;
  AC_ApproachConditionDlg();
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;

 private:
  void LeaveEdit();
  void Show();
  f64 value_ = 0.0;
};

// "NC-AFM Cantilever Autotune" (template 1008, 1014 for the second
// generation unit).
class FM_AutotuneDlg : public vorlan::platform::Dialog {
 public:
  FM_AutotuneDlg();
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;
  // The scroll bars beside the two gain combo boxes step their selection.
  void OnVScroll(int id, int code) override;

 private:
  void LeaveEdits();
  void CheckRange(int id);
  bool second_;
  i32 max_df_ = 0;
};
