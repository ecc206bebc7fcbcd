/*
 * Checks how numbers become display text, how such text is read back, and when two floating-point
 * values count as equal. The formatting helpers go through the exported functions and a
 * HostString, then return a std::string so the tests can compare plain text. The round trip ties
 * both directions together: grouped text must parse back to the same integer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "vorlan/base_exports.h"

namespace {

// The exports as the host calls them: the text assigned to its string.
std::string Int2Text(int value) {
  HostString text;
  dl_Int2Str(value, &text);
  return text.c_str();
}
std::string Double2Text(double value) {
  HostString text;
  // Old content must be replaced; an export that appended would leave "stale" in front of the
  // number.
  text.Assign("stale");
  dl_Double2Str(value, &text);
  return text.c_str();
}

TEST(NumberText, IntegersGetThousandsSeparators) {
  // The sign is not counted as a digit, so -999 gets no comma. INT_MIN has no positive counterpart
  // in int, so plain negation would overflow.
  const struct {
    int value;
    const char* text;
  } cases[] = {
      {-1234567, "-1,234,567"},
      {999, "999"},
      {1000, "1,000"},
      {0, "0"},
      {-999, "-999"},
      {123456, "123,456"},
      {INT_MIN, "-2,147,483,648"},
  };
  for (const auto& c : cases) EXPECT_EQ(Int2Text(c.value), c.text) << c.value;
}

TEST(NumberText, DoublesByMagnitude) {
  // The format follows the size of the value before rounding: 9999.99 is still below 10,000 and
  // becomes "10000.0" without a comma. From 10,000 the fraction is cut, not rounded, so 12345.678
  // gives "12,345". Nonzero values below 0.0001 and those from 1e9 use an exponent, and negative
  // zero loses its sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0000"},          {-0.0, "0.0000"},
      {-0.5, "-0.50000"},       {0.0001, "0.00010"},
      {3.14159265, "3.1416"},   {42.12345, "42.123"},
      {-123.456, "-123.46"},    {9999.99, "10000.0"},
      {12345.678, "12,345"},    {-987654321.9, "-987,654,321"},
      {1e9, "1.000e+09"},       {0.00002, "2.000e-05"},
      {-0.00005, "-5.000e-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(Double2Text(c.value), c.text) << c.value;
  EXPECT_EQ(Double2Str(std::nan("")).find("nan"), 0u);
}

TEST(NumberText, TextsToNumbersIgnoreCommas) {
  EXPECT_DOUBLE_EQ(dl_Str2Double("1,234.5"), 1234.5);
  // Parsing stops at the first character that doesn't fit, so the x is ignored; text without a
  // leading number gives 0.
  EXPECT_DOUBLE_EQ(dl_Str2Double(" -2.5e3x"), -2500.0);
  EXPECT_DOUBLE_EQ(dl_Str2Double("abc"), 0.0);
  EXPECT_EQ(dl_Str2Int(" -1,234,567"), -1234567);
  EXPECT_EQ(dl_Str2Int("12ab"), 12);
  EXPECT_EQ(dl_Str2Int(""), 0);
  EXPECT_EQ(dl_Str2Int(nullptr), 0);
  EXPECT_EQ(dl_Str2Int("99,999,999,999"), INT_MAX);  // out of range saturates
}

TEST(NumberText, RoundTripOfGroupedTexts) {
  for (int v : {0, 7, -1000, 65536, -2000000000}) EXPECT_EQ(dl_Str2Int(Int2Text(v).c_str()), v);
}

TEST(NumberText, FloatEqualityIsRelativeToTheFirstValue) {
  EXPECT_TRUE(dl_AreFloatsEqual(0.0f, 0.0f));
  // The tolerance scales with the first value, so with zero there it is zero too and even 1e-30
  // differs.
  EXPECT_FALSE(dl_AreFloatsEqual(0.0f, 1e-30f));
  EXPECT_FALSE(dl_AreFloatsEqual(1e-30f, 0.0f));
  EXPECT_TRUE(dl_AreFloatsEqual(1.0f, 1.000005f));
  EXPECT_TRUE(dl_AreFloatsEqual(1.000005f, 1.0f));
  EXPECT_FALSE(dl_AreFloatsEqual(1.0f, 1.00001f));
  EXPECT_FALSE(dl_AreFloatsEqual(std::nanf(""), std::nanf("")));
  EXPECT_FALSE(dl_AreFloatsEqual(1.0f, std::nanf("")));
}

// A hundred epsilons are about 2.2e-14, so a relative difference of 2e-14 passes and 3e-14 fails.
// The tolerance must use the magnitude of the first value, or the negative pair would never match.
TEST(NumberText, DoubleEqualityUsesAHundredEpsilons) {
  EXPECT_TRUE(dl_AreDoublesEqual(0.0, -0.0));
  EXPECT_FALSE(dl_AreDoublesEqual(0.0, 1e-300));
  EXPECT_TRUE(dl_AreDoublesEqual(1.0, 1.0 + 2e-14));
  EXPECT_FALSE(dl_AreDoublesEqual(1.0, 1.0 + 3e-14));
  EXPECT_TRUE(dl_AreDoublesEqual(-5e20, -5e20 * (1 + 1e-14)));
  EXPECT_FALSE(dl_AreDoublesEqual(std::nan(""), 1.0));
}

}  // namespace
