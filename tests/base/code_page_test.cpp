/*
 * Checks the conversion of text between the library's character set and the host's, in place and
 * byte for byte, including characters that do not survive the round trip.
 */
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ToHost(std::string text) {
  DosToWinText(text.data());
  return text;
}

std::string ToLibrary(std::string text) {
  WinToDosText(text.data());
  return text;
}

TEST(CodePage, PairsConvertBothWays) {
  struct Case {
    const char* library;
    const char* host;
  };
  // Byte 0xF7 pairs with the plain tilde, the one ASCII character that changes.
  for (Case c :
       {Case{"\x8F", "\xC5"}, Case{"\xAB", "\xBD"}, Case{"\xAC", "\xBC"}, Case{"\xE6", "\xB5"},
        Case{"\xF1", "\xB1"}, Case{"\xF7", "~"}, Case{"\xFD", "\xB2"}, Case{"\xF8", "\xB0"}}) {
    EXPECT_EQ(ToHost(c.library), c.host);
    EXPECT_EQ(ToLibrary(c.host), c.library);
  }
}

TEST(CodePage, OneWayCharactersAndPlainText) {
  EXPECT_EQ(ToHost("\xE0\xE5\xE7\xFB"), "####");
  EXPECT_EQ(ToLibrary("####"), "####") << "no way back";
  EXPECT_EQ(ToLibrary(ToHost("12.5 \xF8")), "12.5 \xF8") << "a trailing degree sign";
  std::string ascii;
  // Zero is left out as it would end the text, the tilde because it converts.
  for (int c = 1; c < 0x80; ++c)
    if (c != '~') ascii += static_cast<char>(c);
  EXPECT_EQ(ToHost(ascii), ascii);
  EXPECT_EQ(ToLibrary(ascii), ascii);
  // The literal is split because a following b would be read as part of the hex escape.
  EXPECT_EQ(ToLibrary("a~b"),
            "a\xF7"
            "b")
      << "a tilde comes back as almost-equal";
  DosToWinText(nullptr);
}

TEST(CodePage, HostTextLeavesTheOriginal) {
  char text[] = "\xE0 = 3\xF8";
  HostText host(text);
  EXPECT_STREQ(host.c_str(), "# = 3\xB0");
  EXPECT_STREQ(text, "\xE0 = 3\xF8");
  EXPECT_STREQ(HostText(nullptr).c_str(), "");
}

}  // namespace
