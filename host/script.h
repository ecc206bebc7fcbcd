// The answers a person would give to the libraries' prompts, queued in
// advance. Each prompt takes the next queued answer; the answer "cancel"
// cancels the prompt; with no answer queued the prompt is confirmed with the
// default the library proposed. Thread-safe.
#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vorlan::host {

inline constexpr const char* kCancelAnswer = "cancel";

class Script {
 public:
  void QueueAnswer(std::string answer);
  // The next queued answer, or nothing when none is left.
  std::optional<std::string> NextAnswer();
  std::size_t Pending() const;

  // The user asks to cancel the running operation: the next abort check of a
  // library answers yes, once.
  void RequestAbort();
  bool TakeAbort();

  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> answers_;
  bool abort_ = false;
};

// One prompt's outcome: not answered (cancelled), or the text typed.
struct PromptAnswer {
  bool answered;
  std::string text;
};

// Answers a prompt from the script, or with `default_text`.
PromptAnswer AnswerPrompt(Script& script, const std::string& default_text);

// Copies `text` into a buffer of `length` bytes, terminated, cut to fit.
void CopyAnswer(const std::string& text, char* buffer, int length);

// `text` as a whole number or a finite double; nothing when it is not one
// (blanks around it are allowed).
std::optional<long long> ParseInteger(const std::string& text);
std::optional<double> ParseDouble(const std::string& text);

}  // namespace vorlan::host
