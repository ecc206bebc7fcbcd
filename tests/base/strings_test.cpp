/*
 * Checks the bounded text helpers, which work in place on caller-owned buffers, and the
 * hexadecimal reader. Sizes passed to the copy and append functions count the terminator. Bad
 * sizes and indexes are expected to leave the text unchanged and to be reported, which the fixture
 * lets a test look up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/strings.h"
#include "utils_test_support.h"

namespace {

class StringsTest : public ReportFixture {};

TEST_F(StringsTest, CopyCutsZeroFillsAndTerminates) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(strncpy0(buffer, "abcdefg", 5), buffer);
  // Size 5 leaves room for four characters and the terminator.
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(buffer[5], 'x');  // nothing past the n bytes

  std::memset(buffer, 'x', sizeof buffer);
  _fstrncpy0(buffer, "ab", 6);
  // Compared with an explicit length, since a plain string comparison would stop at the first zero
  // and miss the fill.
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0\0", 6));
}

TEST_F(StringsTest, CopyOfAnUnterminatedFieldReadsNoFurtherThanItCopies) {
  // A host record's text field filled to its end, with the next byte out of
  // bounds: under the address sanitizer a read past it fails the test.
  auto field = std::make_unique<char[]>(4);
  std::memcpy(field.get(), "abcd", 4);
  char dst[4];
  EXPECT_STREQ(strncpy0(dst, field.get(), 4), "abc");
}

TEST_F(StringsTest, CopyOfSizeBelowOneReportsAndWritesNothing) {
  char buffer[4] = "abc";
  strncpy0(buffer, "xyz", 0);
  _fstrncpy0(buffer, "xyz", -2);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(Reported("strncpy0 n=0"));
  EXPECT_TRUE(Reported("_fstrncpy0 n=-2"));
}

TEST_F(StringsTest, AppendCutsToTheBufferAndReportsAFullDestination) {
  char buffer[8] = "abcdef";
  EXPECT_EQ(strncat0(buffer, "xyz", 8), buffer);
  // Six characters in a buffer of 8 leave room for one more and the terminator, so only x is
  // taken.
  EXPECT_STREQ(buffer, "abcdefx");
  strncat0(buffer, "q", 8);  // full: terminator at n - 1, no room, no message
  EXPECT_STREQ(buffer, "abcdefx");
  EXPECT_FALSE(Reported("strncat0"));

  _fstrncat0(buffer, "q", 7);
  EXPECT_STREQ(buffer, "abcdefx");
  // The text is 7 long, so its terminator lies outside the 7 bytes given. That is reported, unlike
  // the merely full buffer above.
  EXPECT_TRUE(Reported("_fstrncat0 7 7"));
}

TEST_F(StringsTest, InsertCharMovesTheRestOrReportsABadIndex) {
  char text[8] = "abc";
  InsertChar(text, 0, 'X');
  EXPECT_STREQ(text, "Xabc");
  InsertChar(text, 3, 'Y');
  EXPECT_STREQ(text, "XabYc");
  InsertChar(text, 5, 'Z');  // index = length
  EXPECT_STREQ(text, "XabYc");
  // An index equal to the length is refused, so nothing can be appended this way. 90 is the
  // character code of Z.
  EXPECT_TRUE(Reported("InsertChar XabYc 5 90"));
  InsertChar(text, -1, 'Z');
  EXPECT_TRUE(Reported("InsertChar XabYc -1 90"));
}

TEST_F(StringsTest, EditsInPlace) {
  char text[16] = "aabb";
  RemoveSubString(text, "ab");
  // Taking ab out of aabb leaves a new ab, which is removed as well.
  EXPECT_STREQ(text, "");
  std::strcpy(text, "x-ab-y-ab");
  RemoveSubString(text, "ab");
  EXPECT_STREQ(text, "x--y-");
  RemoveSubString(text, "");
  EXPECT_STREQ(text, "x--y-");

  std::strcpy(text, "12.5 nm/V");
  RemoveLetters(text);
  EXPECT_STREQ(text, "12.5 /");
  // The new character comes before the one it replaces.
  ReplaceChar(text, '_', ' ');
  EXPECT_STREQ(text, "12.5_/");
}

TEST_F(StringsTest, BlankTexts) {
  EXPECT_TRUE(IsBlankString(nullptr));
  EXPECT_TRUE(IsBlankString(""));
  EXPECT_TRUE(IsBlankString(" \t\r\n "));
  EXPECT_FALSE(IsBlankString("  .  "));
}

TEST_F(StringsTest, HexTexts) {
  EXPECT_EQ(HexStr2Int("1a"), 26u);
  EXPECT_EQ(HexStr2Int("FFFFffff"), 0xFFFFFFFFu);
  EXPECT_EQ(HexStr2Int("0037"), 0x37u);
  EXPECT_EQ(HexStr2Int(""), 0u);
  EXPECT_EQ(HexStr2Int(nullptr), 0u);
  // Bad text gives 0, the same as a real zero, so the result alone cannot tell them apart.
  EXPECT_EQ(HexStr2Int("0x10"), 0u);       // not a hexadecimal digit
  EXPECT_EQ(HexStr2Int("123456789"), 0u);  // more than 8 digits
}

}  // namespace
