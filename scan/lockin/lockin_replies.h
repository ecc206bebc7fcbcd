// Reading the numbers out of a lock-in amplifier's reply. The reply is the
// instrument's text as the link received it: hostile input of at most 80
// characters that may be cut off, hold a "?" refusal, or no number at all.
#pragma once
#include "base/types.h"

enum class LiaReplyForm {
  kOneNumber,  // letters removed, then "%d"
  kTwoNumbers  // letters, "*" and "?" removed, commas made blanks, then "%d %d"
};

// Cleans `reply` in place as its form asks (after removing every occurrence
// of `word`, when given, before the letters) and reads the numbers into
// `out` (one or two). Returns how many numbers were read: a result below
// the form's count means the reply holds no usable number. A number read
// stops at the first character that is not a digit; one that does not fit
// 32 bits is not read.
int LiaParseReply(char* reply, LiaReplyForm form, const char* word, i32* out);
