#include "platform/ui.h"

#include <atomic>

namespace vorlan::platform {

namespace {
ScriptedUi g_default;
std::atomic<UiService*> g_ui{&g_default};
}  // namespace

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

void ScriptedUi::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_.clear();
  queued_.clear();
  rules_.clear();
}

void ScriptedUi::SetObserver(std::function<void(const MessageBoxRecord&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

UiService& GetUi() { return *g_ui.load(); }
UiService* SetUi(UiService* ui) { return g_ui.exchange(ui ? ui : &g_default); }
ScriptedUi& DefaultUi() { return g_default; }

}  // namespace vorlan::platform
