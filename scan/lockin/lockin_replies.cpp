/*
 * Cleans an instrument reply in place, then reads its integers one after another and stops at the
 * first that cannot be read. The returned count is the only sign of that, and slots of out beyond
 * it keep their old values.
 */
#include "scan/lockin/lockin_replies.h"

#include <cctype>
#include <climits>

#include "base/strings.h"

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// "%d": blanks, an optional sign, at least one digit. False when there is no
// digit or the number does not fit.
bool ReadInt(const char*& p, i32* out) {
  while (IsBlank(*p)) ++p;
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*q))) {
    value = value * 10 + (*q++ - '0');
    // Tested after every digit, so a long run of digits cannot overflow value; INT_MAX + 1 still
    // passes because -2147483648 needs it.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  *out = static_cast<i32>(value);
  // The caller's position moves only on success.
  p = q;
  return true;
}

}  // namespace

int LiaParseReply(char* reply, LiaReplyForm form, const char* word, i32* out) {
  if (reply == nullptr || out == nullptr) return 0;
  if (word != nullptr && word[0] != '\0') RemoveSubString(reply, word);
  RemoveLetters(reply);
  const int wanted = form == LiaReplyForm::kTwoNumbers ? 2 : 1;
  if (form == LiaReplyForm::kTwoNumbers) {
    RemoveSubString(reply, "*");
    RemoveSubString(reply, "?");
    ReplaceChar(reply, ' ', ',');
  }
  const char* p = reply;
  int read = 0;
  while (read < wanted && ReadInt(p, &out[read])) ++read;
  return read;
}
