// The UI service: message boxes of the libraries and of their own dialogs
// reach the person through it. The host installs its implementation; without
// a host every box is answered with its default button and recorded.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vorlan::platform {

// Message-box style bits and answers, as the system's code passes them.
enum : std::uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbTypeMask = 0xF,
  kMbIconHand = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconAsterisk = 0x40,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
  kMbSystemModal = 0x1000,
  kMbTaskModal = 0x2000,
};

enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  std::uint32_t style;
  int answer;
};

// The cursors the libraries show over the application.
enum Cursor : int { kCursorArrow = 0, kCursorWait = 1 };

class UiService {
 public:
  virtual ~UiService() = default;
  // Shows a message box and returns the button chosen (kIdOk, ...).
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         std::uint32_t style) = 0;
  // Shows `cursor` and returns the cursor shown before. A service without a
  // pointer of its own only keeps which one is shown.
  virtual int SetCursor(int cursor) { return cursor_.exchange(cursor); }
  int CurrentCursor() const { return cursor_.load(); }

 private:
  std::atomic<int> cursor_{kCursorArrow};
};

// The default button of a style: what a person pressing Enter would choose.
int DefaultAnswer(std::uint32_t style);

// Answers every box with a scripted answer (in order) or else its default
// button, and keeps a journal of what was shown. Thread-safe.
class ScriptedUi : public UiService {
 public:
  int MessageBox(const std::string& text, const std::string& caption, std::uint32_t style) override;
  void QueueAnswer(int answer);
  // Answers boxes whose text contains `match` with `answer` while queued
  // answers are exhausted.
  void SetRule(const std::string& match, int answer);
  std::vector<MessageBoxRecord> Journal() const;
  void ClearJournal();
  // Called for every box after it is answered (the host prints it).
  void SetObserver(std::function<void(const MessageBoxRecord&)> observer);

 private:
  mutable std::mutex mutex_;
  std::vector<int> queued_;
  std::vector<std::pair<std::string, int>> rules_;
  std::vector<MessageBoxRecord> journal_;
  std::function<void(const MessageBoxRecord&)> observer_;
};

UiService& GetUi();
// Installs a UI service (nullptr restores the built-in scripted one); returns
// the previous one.
UiService* SetUi(UiService* ui);
// The built-in service used when none is installed.
ScriptedUi& DefaultUi();

}  // namespace vorlan::platform
