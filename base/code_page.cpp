/*
 * Rewrites zero-terminated text in place, one byte at a time, through two 256-entry tables built
 * at compile time. Both tables start as the identity, so a byte without an entry of its own passes
 * unchanged. They are not full inverses: four bytes fold into 0x23, which the other table leaves
 * as it is.
 */
#include "base/code_page.h"

#include <array>

namespace {

using Table = std::array<unsigned char, 256>;

constexpr Table Identity() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  return t;
}

constexpr Table kDosToWin = [] {
  Table t = Identity();
  t[0x8F] = 0xC5;                                // capital A with ring
  t[0xAB] = 0xBD;                                // one half
  t[0xAC] = 0xBC;                                // one quarter
  t[0xE6] = 0xB5;                                // micro sign
  t[0xF1] = 0xB1;                                // plus-minus
  t[0xF7] = 0x7E;                                // almost equal, shown as a tilde
  t[0xF8] = 0xB0;                                // degree
  t[0xFD] = 0xB2;                                // superscript two
  t[0xE0] = t[0xE5] = t[0xE7] = t[0xFB] = 0x23;  // no host counterpart
  return t;
}();

constexpr Table kWinToDos = [] {
  Table t = Identity();
  t[0x7E] = 0xF7;
  t[0xB0] = 0xF8;
  t[0xB1] = 0xF1;
  t[0xB2] = 0xFD;
  t[0xB5] = 0xE6;
  t[0xBC] = 0xAC;
  t[0xBD] = 0xAB;
  t[0xC5] = 0x8F;
  return t;
}();

void Convert(char* text, const Table& table) {
  if (!text) return;
  // The unsigned view matters: where plain char is signed, a byte such as 0xF8 would give a
  // negative index.
  for (auto* p = reinterpret_cast<unsigned char*>(text); *p; ++p) *p = table[*p];
}

}  // namespace

void DosToWinText(char* text) { Convert(text, kDosToWin); }
void WinToDosText(char* text) { Convert(text, kWinToDos); }
