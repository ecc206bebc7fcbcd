// Bounded copies and small in-place edits of zero-terminated byte texts.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies at most n bytes of `src`, zero-fills the rest of the n bytes and
// always terminates at dst[n - 1]. n < 1 copies nothing and reports an
// internal error. Returns dst. The _f twin differs only in its error text.
char* strncpy0(char* dst, const char* src, int n);
char* _fstrncpy0(char* dst, const char* src, int n);

// Appends `src` to the text in the n-byte buffer `dst` as far as it fits,
// always terminated; a longer source is cut without a message. A destination
// text already n characters or longer is left alone and reported. Returns dst.
char* strncat0(char* dst, const char* src, int n);
char* _fstrncat0(char* dst, const char* src, int n);

// Inserts `c` before position index (0 .. length - 1); the buffer must have
// room for one more character. Any other index, or no text, is reported and
// changes nothing.
void InsertChar(char* text, int index, char c);

// Removes every occurrence of `sub`, searching again from the start after each
// removal so that occurrences formed by a removal go too.
void RemoveSubString(char* text, const char* sub);

// Removes every alphabetic character.
void RemoveLetters(char* text);

// Replaces every `old_char` by `new_char`.
void ReplaceChar(char* text, char new_char, char old_char);

// True for no text, an empty text, or one of blanks, tabs, LF and CR only.
bool IsBlankString(const char* text);

// Value of a hexadecimal text of up to 8 digits (no prefix). 0 for no text,
// an empty text, more than 8 digits or a character that is not a hex digit.
std::uint32_t HexStr2Int(const char* text);

// Formats into a fixed text field of `size` bytes, as the data headers hold
// their titles and comments: a shorter text is zero-filled to the field's
// end; a longer one fills the whole field, without a terminator.
void FormatFixedField(char* field, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
