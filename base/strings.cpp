/*
 * Copies, appends, edits and parses zero-terminated texts in buffers the caller owns. The public
 * copy and append functions share two bounded helpers and differ only in the error text they pass.
 * The editing functions work in place and, except for InsertChar, never lengthen the text.
 */
#include "base/strings.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"

namespace {

// Copying "abcdef" with n = 4 first moves "abcd", then the last byte is overwritten by the
// terminator, leaving "abc". No source gives n zero bytes.
char* CopyBounded(char* dst, const char* src, int n, const char* error_format) {
  if (n < 1) {
    ReportError(kInternalError, error_format, n);
    return dst;
  }
  const size_t size = static_cast<size_t>(n);
  // A host record's text may fill its field with no terminator: read no
  // further than the bytes that can be copied.
  const size_t len = src ? strnlen(src, size) : 0;
  const size_t copied = len < size ? len : size;
  if (copied) std::memcpy(dst, src, copied);
  std::memset(dst + copied, 0, size - copied);
  dst[size - 1] = '\0';
  return dst;
}

// The destination must already be terminated, as its length is taken before n is checked. With
// "ab" in a 5-byte buffer there is room for 2, so adding "wxyz" gives "abwx".
char* AppendBounded(char* dst, const char* src, int n, const char* error_format) {
  const size_t len = std::strlen(dst);
  if (n < 1 || len >= static_cast<size_t>(n)) {
    ReportError(kInternalError, error_format, static_cast<int>(len), n);
    return dst;
  }
  const size_t room = static_cast<size_t>(n) - 1 - len;
  const size_t add = src ? std::strlen(src) : 0;
  const size_t copied = add < room ? add : room;
  if (copied) std::memcpy(dst + len, src, copied);
  dst[len + copied] = '\0';
  return dst;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

char* strncpy0(char* dst, const char* src, int n) {
  return CopyBounded(dst, src, n, "strncpy0 n=%d");
}

char* _fstrncpy0(char* dst, const char* src, int n) {
  return CopyBounded(dst, src, n, "_fstrncpy0 n=%d");
}

char* strncat0(char* dst, const char* src, int n) {
  return AppendBounded(dst, src, n, "strncat0 %d %d");
}

char* _fstrncat0(char* dst, const char* src, int n) {
  return AppendBounded(dst, src, n, "_fstrncat0 %d %d");
}

void InsertChar(char* text, int index, char c) {
  const size_t len = text ? std::strlen(text) : 0;
  if (!text || index < 0 || static_cast<size_t>(index) >= len) {
    ReportError(kInternalError, "InsertChar %s %d %d", text ? text : "(null)", index,
                static_cast<int>(c));
    return;
  }
  // The count includes the terminator: inserting at 1 in "abc" moves the three bytes of "bc" and
  // its end.
  std::memmove(text + index + 1, text + index, len - static_cast<size_t>(index) + 1);
  text[index] = c;
}

void RemoveSubString(char* text, const char* sub) {
  if (!text || !sub || !*sub) return;
  const size_t sub_len = std::strlen(sub);
  // Each pass shortens the text, so the loop ends; an empty `sub` would match forever and is
  // turned away above. Removing "ab" from "aabb" leaves "ab", then nothing.
  while (char* hit = std::strstr(text, sub)) {
    std::memmove(hit, hit + sub_len, std::strlen(hit + sub_len) + 1);
  }
}

void RemoveLetters(char* text) {
  if (!text) return;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    // The cast matters because isalpha is undefined for negative char values.
    if (!std::isalpha(static_cast<unsigned char>(*in))) *out++ = *in;
  }
  *out = '\0';
}

void ReplaceChar(char* text, char new_char, char old_char) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text == old_char) *text = new_char;
  }
}

bool IsBlankString(const char* text) {
  if (!text) return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

std::uint32_t HexStr2Int(const char* text) {
  if (!text) return 0;
  const size_t len = std::strlen(text);
  if (len > 8) return 0;
  std::uint32_t value = 0;
  std::uint32_t weight = 1;
  // Works from the last digit up: "1F" gives 15 * 1 + 1 * 16 = 31. Eight digits are the most that
  // fit 32 bits.
  for (size_t i = len; i-- > 0; weight <<= 4) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return 0;
    value += static_cast<std::uint32_t>(digit) * weight;
  }
  return value;
}

void FormatFixedField(char* field, std::size_t size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The first vsnprintf uses up its argument list, so the second pass needs a copy.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A formatting failure gives a negative length, which becomes 0, so the field ends up all zeros.
  std::vector<char> text(static_cast<std::size_t>(std::max(length, 0)) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  std::memset(field, 0, size);
  // Leaves out the terminator: ten characters in an 8-byte field store the first eight.
  std::memcpy(field, text.data(), std::min(text.size() - 1, size));
}
