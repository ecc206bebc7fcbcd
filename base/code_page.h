// Code-page conversion of texts at the host boundary: the libraries keep
// their texts in the legacy OEM code page (437), the host shows the Windows
// code page (1252). Only the characters the system's texts use are mapped.
#pragma once

// Replaces each library byte that has a host counterpart, in place. Alpha,
// sigma, tau and the square root (0xE0, 0xE5, 0xE7, 0xFB) become "#" and have
// no way back.
void DosToWinText(char* text);

// Replaces each host byte that has a library counterpart, in place; a tilde
// comes back as the library's "almost equal" (0xF7).
void WinToDosText(char* text);

#include <string>

// A library text as the host receives it: a converted copy, so the caller's
// own text stays exactly as it was (converting the caller's buffer there and
// back would lose the characters that have no way back).
class HostText {
 public:
  explicit HostText(const char* text) : text_(text ? text : "") { DosToWinText(text_.data()); }
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};
