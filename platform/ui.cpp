/*
 * Answers dialogs and message boxes without a person. Modal dialogs are driven to their end in one
 * call, while modeless ones stay in a list and receive input as messages are pumped. The scripted
 * service takes queued inputs and answers first and falls back to defaults, recording what was
 * shown. Its mutex guards the lists but is released before dialog handlers and the observer run,
 * since these may call back into the service.
 */
#include "platform/ui.h"

#include <algorithm>
#include <atomic>

#include "platform/dialog.h"

namespace vorlan::platform {

namespace {
ScriptedUi g_default;
std::atomic<UiService*> g_ui{&g_default};
// Shared by both services; numbering starts above 0 because 0 marks a dialog without a window.
std::atomic<std::uint32_t> g_next_window{0x1000};
}  // namespace

std::uint32_t UiService::OpenModeless(Dialog& dialog) {
  dialog.SetWindow(g_next_window++);
  dialog.OnInitDialog();
  return dialog.Window();
}

void UiService::CloseModeless(Dialog& dialog) { dialog.SetWindow(0); }

// Tries Enter, then close, then forces a cancel result, so a dialog that ignores both inputs still
// ends.
int UiService::RunModal(Dialog& dialog) {
  dialog.SetWindow(g_next_window++);
  dialog.OnInitDialog();
  if (!dialog.Ended()) dialog.Input(kInputEnter);
  if (!dialog.Ended()) dialog.Input(kInputClose);
  if (!dialog.Ended()) dialog.EndDialog(kIdCancel);
  dialog.SetWindow(0);
  return dialog.Result();
}

std::uint32_t ScriptedUi::OpenModeless(Dialog& dialog) {
  // Runs the dialog's initialisation before the lock is taken, so that handler may use this
  // service.
  const std::uint32_t window = UiService::OpenModeless(dialog);
  std::lock_guard<std::mutex> lock(mutex_);
  open_.push_back({&dialog, 0});
  return window;
}

void ScriptedUi::CloseModeless(Dialog& dialog) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(std::remove_if(open_.begin(), open_.end(),
                               [&](const Open& open) { return open.dialog == &dialog; }),
                open_.end());
    // Recorded while the dialog still has its window; a modeless dialog's result is noted as 0.
    RecordDialog(dialog, 0);
  }
  UiService::CloseModeless(dialog);
}

void ScriptedUi::PumpMessages() {
  std::vector<std::pair<Dialog*, int>> inputs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Open& open : open_) {
      // Counted per opened dialog and raised before the comparison, so an input scheduled for pump
      // 1 arrives on the first pump after opening.
      ++open.pumps;
      bool scheduled = false;
      for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->template_id == open.dialog->TemplateId() && it->pump == open.pumps) {
          inputs.emplace_back(open.dialog, it->input);
          // Each scheduled input is used once; with two open dialogs of the same template, the
          // first to reach the count takes it.
          it = scheduled_.erase(it);
          scheduled = true;
        } else {
          ++it;
        }
      }
      if (!scheduled) {
        if (const int input = open.dialog->DefaultInput(); input != 0)
          inputs.emplace_back(open.dialog, input);
      }
    }
  }
  // Handlers run outside the lock: they may show message boxes.
  for (auto& [dialog, input] : inputs) dialog->Input(input);
}

int ScriptedUi::RunModal(Dialog& dialog) {
  dialog.SetWindow(g_next_window++);
  dialog.OnInitDialog();
  // Each pass takes the oldest input queued for this template, or Enter if there is none. A queued
  // input other than Enter may leave the dialog open for the next one; Enter is followed by close
  // and then cancel, so the loop ends once the queue runs out.
  while (!dialog.Ended()) {
    int input = kInputEnter;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(modal_inputs_.begin(), modal_inputs_.end(), [&](const auto& queued) {
        return queued.first == dialog.TemplateId();
      });
      if (it != modal_inputs_.end()) {
        input = it->second;
        modal_inputs_.erase(it);
      }
    }
    dialog.Input(input);
    if (!dialog.Ended() && input == kInputEnter) dialog.Input(kInputClose);
    if (!dialog.Ended() && input == kInputEnter) dialog.EndDialog(kIdCancel);
  }
  dialog.SetWindow(0);
  std::lock_guard<std::mutex> lock(mutex_);
  RecordDialog(dialog, dialog.Result());
  return dialog.Result();
}

void ScriptedUi::InputOnPump(int template_id, int pump, int input) {
  std::lock_guard<std::mutex> lock(mutex_);
  scheduled_.push_back({template_id, pump, input});
}

void ScriptedUi::QueueDialogInput(int template_id, int input) {
  std::lock_guard<std::mutex> lock(mutex_);
  modal_inputs_.emplace_back(template_id, input);
}

std::vector<DialogRecord> ScriptedUi::Dialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialogs_;
}

std::vector<Dialog*> ScriptedUi::OpenDialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Dialog*> dialogs;
  for (const Open& open : open_) dialogs.push_back(open.dialog);
  return dialogs;
}

// The caller must hold the mutex, as this appends to the shared list without locking.
void ScriptedUi::RecordDialog(const Dialog& dialog, int result) {
  DialogRecord record{dialog.TemplateId(), dialog.Caption(), {}, result};
  for (const auto& [id, control] : dialog.Controls()) record.texts[id] = control.text;
  dialogs_.push_back(std::move(record));
}

// Rows are button sets and columns the default button; short sets repeat a button to fill the row.
// Type 4 with the second button as default gives kIdNo, and a type above 5 is treated as type 0.
int DefaultAnswer(std::uint32_t style) {
  static const int kButtons[][3] = {
      {kIdOk, kIdOk, kIdOk},      {kIdOk, kIdCancel, kIdCancel}, {kIdAbort, kIdRetry, kIdIgnore},
      {kIdYes, kIdNo, kIdCancel}, {kIdYes, kIdNo, kIdNo},        {kIdRetry, kIdCancel, kIdCancel},
  };
  std::uint32_t type = style & kMbTypeMask;
  if (type > 5) type = 0;
  int which = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
  return kButtons[type][which];
}

// A queued answer wins and is used up, whatever the text. Otherwise the earliest added rule whose
// text occurs in the message applies and stays in force, and failing that the style's default
// button.
int ScriptedUi::MessageBox(const std::string& text, const std::string& caption,
                           std::uint32_t style) {
  MessageBoxRecord rec{text, caption, style, DefaultAnswer(style)};
  std::function<void(const MessageBoxRecord&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queued_.empty()) {
      rec.answer = queued_.front();
      queued_.erase(queued_.begin());
    } else {
      for (const auto& [match, answer] : rules_) {
        if (text.find(match) != std::string::npos) {
          rec.answer = answer;
          break;
        }
      }
    }
    journal_.push_back(rec);
    observer = observer_;
  }
  if (observer) observer(rec);
  return rec.answer;
}

void ScriptedUi::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(answer);
}

void ScriptedUi::SetRule(const std::string& match, int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.emplace_back(match, answer);
}

std::vector<MessageBoxRecord> ScriptedUi::Journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

// Drops pending answers, rules and inputs as well as the records, but keeps the open dialogs and
// the observer.
void ScriptedUi::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_.clear();
  queued_.clear();
  rules_.clear();
  scheduled_.clear();
  modal_inputs_.clear();
  dialogs_.clear();
}

void ScriptedUi::SetObserver(std::function<void(const MessageBoxRecord&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

UiService& GetUi() { return *g_ui.load(); }
// Returns the previous service so the caller can put it back; null selects the default. The
// pointer is not owned and must stay valid while installed.
UiService* SetUi(UiService* ui) { return g_ui.exchange(ui ? ui : &g_default); }
ScriptedUi& DefaultUi() { return g_default; }

}  // namespace vorlan::platform
