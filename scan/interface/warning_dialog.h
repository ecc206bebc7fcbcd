// The warning dialog behind dl_ShowWarningDlg: the caller's text and a check
// box whose state goes into the caller's flag at every click, whether the
// dialog then ends with OK or with Cancel. It owns neither the text nor the
// flag.
#pragma once
#include <cstdint>

#include "platform/dialog.h"

class WarningDlg : public vorlan::platform::Dialog {
 public:
  static constexpr int kTemplate = 361;
  static constexpr int kText = 1063;
  static constexpr int kDisable = 1059;

  WarningDlg(const char* text, std::int16_t* flag, std::uint32_t parent);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  std::uint32_t Parent() const { return parent_; }

 private:
  const char* text_;
  std::int16_t* flag_;
  std::uint32_t parent_;
};

// The warning dialog being shown, null when none.
WarningDlg* OpenWarningDialog();
