/*
 * Writes numbers as display texts with grouping commas and reads such texts back by dropping the
 * commas first. The dl_ functions wrap the same conversions for the host and do nothing when the
 * target text is null. Two comparisons with a relative tolerance complete the set.
 */
#include "base/number_text.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vorlan/base_exports.h"

namespace {

// Digits of a magnitude with "," before positions L-3, L-6, ... above 0.
std::string Grouped(long long value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the lowest long long, whose magnitude has no
  // signed counterpart.
  const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = negative ? "-" : "";
  const size_t len = digits.size();
  for (size_t i = 0; i < len; ++i) {
    // For 1234567 the length is 7, so commas go before i = 1 and i = 4: 1,234,567. The test i > 0
    // keeps 123456 from starting with a comma.
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// value with "%.<decimals>f", or with "%.3e" when decimals is negative.
std::string Formatted(int decimals, double value) {
  char buffer[64];
  if (decimals < 0) {
    std::snprintf(buffer, sizeof buffer, "%.3e", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  }
  return buffer;
}

std::string WithoutCommas(const char* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    if (*text != ',') out += *text;
  }
  return out;
}

}  // namespace

std::string Int2Str(int value) { return Grouped(value); }

// Decimals shrink as the magnitude grows. The range is chosen before rounding, so 9.99996 still
// gets four decimals and reads 10.0000.
std::string Double2Str(double value) {
  const double a = std::fabs(value);
  if (a == 0.0) return "0.0000";
  if (a >= 0.0001 && a < 1.0) return Formatted(5, value);
  if (a >= 1.0 && a < 10.0) return Formatted(4, value);
  if (a >= 10.0 && a < 100.0) return Formatted(3, value);
  if (a >= 100.0 && a < 1000.0) return Formatted(2, value);
  if (a >= 1000.0 && a < 10000.0) return Formatted(1, value);
  if (a >= 10000.0 && a < 1000000000.0) {
    // The cast drops the fraction instead of rounding: 12345.9 gives 12,345 and -12345.9 gives
    // -12,345.
    const long long whole = static_cast<long long>(a);
    return Grouped(value < 0 ? -whole : whole);
  }
  // Left over are magnitudes below 0.0001 or from 1000000000 up, and NaN, for which every
  // comparison above is false.
  return Formatted(-1, value);
}

int Str2Int(const char* text) {
  const std::string digits = WithoutCommas(text);
  // Reading stops at the first character that is no digit, so "1,234.7" gives 1234 and a null or
  // wordy text gives 0. The clamps below matter where long is wider than int.
  const long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double Str2Double(const char* text) {
  const std::string number = WithoutCommas(text);
  return std::strtod(number.c_str(), nullptr);
}

void dl_Int2Str(int value, HostString* text) {
  if (text != nullptr) text->Assign(Int2Str(value).c_str());
}

void dl_Double2Str(double value, HostString* text) {
  if (text != nullptr) text->Assign(Double2Str(value).c_str());
}

int dl_Str2Int(const char* text) { return Str2Int(text); }

double dl_Str2Double(const char* text) { return Str2Double(text); }

bool dl_AreFloatsEqual(float a, float b) {
  // Zero equals only zero, which also keeps the division by a defined. Otherwise the difference is
  // measured against a: 1000.0 and 1000.001 differ by about 1e-06 of a and count as equal.
  if (a == 0.0f && b == 0.0f) return true;
  if (a == 0.0f || b == 0.0f) return false;
  const float relative = std::fabs((a - b) / a);
  return relative < 5.9604644775390625e-06f;
}

bool dl_AreDoublesEqual(double a, double b) {
  if (a == 0.0 && b == 0.0) return true;
  if (a == 0.0 || b == 0.0) return false;
  const double relative = std::fabs((a - b) / a);
  return relative < 2.220446049250313e-14;
}
