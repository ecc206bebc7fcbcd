/*
 * Keeps the queued prompt answers and a one-shot abort flag behind one mutex, and converts answer
 * text for its callers. AnswerPrompt uses up one queued answer per call. CopyAnswer and the two
 * parsers work only on their arguments and need no lock.
 */
#include "host/script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vorlan::host {

void Script::QueueAnswer(std::string answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::optional<std::string> Script::NextAnswer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answers_.empty()) return std::nullopt;
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::size_t Script::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_.size();
}

void Script::RequestAbort() {
  std::lock_guard<std::mutex> lock(mutex_);
  abort_ = true;
}

bool Script::TakeAbort() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool abort = abort_;
  abort_ = false;
  return abort;
}

void Script::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.clear();
  abort_ = false;
}

PromptAnswer AnswerPrompt(Script& script, const std::string& default_text) {
  std::optional<std::string> answer = script.NextAnswer();
  // Only an empty queue selects the default; a queued empty string counts as typed text.
  if (!answer) return {true, default_text};
  if (*answer == kCancelAnswer) return {false, {}};
  return {true, *answer};
}

void CopyAnswer(const std::string& text, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  // One byte is kept for the terminator: "12345" with length 4 becomes "123".
  const std::size_t n = std::min(text.size(), std::size_t(length - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

namespace {

bool OnlyBlanksFrom(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

}  // namespace

std::optional<long long> ParseInteger(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but does not reset it on success, so an old ERANGE
  // would reject a good number.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || !OnlyBlanksFrom(end)) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // Overflow yields infinity, which fails here together with typed "inf" and "nan"; "1.5 " passes
  // and "1.5x" does not.
  if (end == begin || !std::isfinite(value) || !OnlyBlanksFrom(end)) return std::nullopt;
  return value;
}

}  // namespace vorlan::host
