// The UI service: message boxes of the libraries and of their own dialogs
// reach the person through it. The host installs its implementation; without
// a host every box is answered with its default button and recorded.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vorlan::platform {

class Dialog;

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
  kIdHelp = 57670,  // a dialog's Help command
};

// A dialog as it was last shown: its texts when it closed and its result
// (0 for a modeless dialog).
struct DialogRecord {
  int template_id;
  std::string caption;
  std::map<int, std::string> texts;
  int result;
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

  // Creates a modeless dialog: gives it a window id and runs its
  // OnInitDialog. Returns the id, 0 when no window could be made.
  virtual std::uint32_t OpenModeless(Dialog& dialog);
  // Removes a modeless dialog's window.
  virtual void CloseModeless(Dialog& dialog);
  // Delivers the input waiting for the thread to the shown dialogs; never
  // waits.
  virtual void PumpMessages() {}
  // Shows a modal dialog and delivers input until it ends; returns its
  // result. Without a person the Enter key answers, then the close button.
  virtual int RunModal(Dialog& dialog);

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

  std::uint32_t OpenModeless(Dialog& dialog) override;
  void CloseModeless(Dialog& dialog) override;
  void PumpMessages() override;
  int RunModal(Dialog& dialog) override;
  // The person's input to a modeless dialog of the template: delivered by the
  // `pump`-th PumpMessages (from 1) after the dialog opened.
  void InputOnPump(int template_id, int pump, int input);
  // The person's inputs to the next modal dialogs of the template, in order.
  void QueueDialogInput(int template_id, int input);
  // The dialogs shown, when each closed; the modeless ones still open.
  std::vector<DialogRecord> Dialogs() const;
  std::vector<Dialog*> OpenDialogs() const;

 private:
  struct Scheduled {
    int template_id;
    int pump;
    int input;
  };
  struct Open {
    Dialog* dialog;
    int pumps;
  };
  void RecordDialog(const Dialog& dialog, int result);

  std::vector<Scheduled> scheduled_;
  std::vector<std::pair<int, int>> modal_inputs_;
  std::vector<Open> open_;
  std::vector<DialogRecord> dialogs_;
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
