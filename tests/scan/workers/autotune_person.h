// A person at the autotune's progress dialogs, for the tests that run the
// autotunes and sweeps through their exports.
#pragma once
#include <string>
#include <vector>

#include "platform/ui.h"
#include "scan/procedures/autotune_dialogs.h"

// A person at the progress dialogs: answers a title question with OK (or
// Cancel), presses OK at the end, and presses Stop when the status line
// first starts with `stop_at`. Records every status and result text shown.
class AutotunePerson : public vorlan::platform::ScriptedUi {
 public:
  void PumpMessages() override {
    for (vorlan::platform::Dialog* d : OpenDialogs()) {
      auto* progress = dynamic_cast<AutotuneProgressDlg*>(d);
      if (!progress) continue;
      const std::string status = d->ControlText(autotune_ids::kStatus);
      if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
      if (progress->UiState() != kUiRunning && !progress->AwaitsAnswer()) continue;
      switch (progress->UiState()) {
        case kUiRunning:
          if (!stop_at.empty() && status.rfind(stop_at, 0) == 0 && !stopped) {
            stopped = true;
            d->Input(autotune_ids::kMainButton);
          }
          break;
        case kUiInput:
          ++titles_asked;
          d->Type(autotune_ids::kTitleEdit, title);
          d->Input(keep ? autotune_ids::kMainButton : autotune_ids::kSecondButton);
          break;
        case kUiFinished:
          results.push_back(d->ControlText(autotune_ids::kResult));
          d->Input(autotune_ids::kMainButton);
          break;
        default: break;
      }
    }
  }
  std::string stop_at;
  bool stopped = false;
  bool keep = true;
  std::string title = "tuned";
  int titles_asked = 0;
  std::vector<std::string> statuses;
  std::vector<std::string> results;
};
