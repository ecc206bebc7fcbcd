/*
 * Bounds the numbers a host passes in, converts them to integers and prints text into fixed-size
 * record fields.
 */
#include "scan/interface/param_values.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "base/code_page.h"
#include "base/messages.h"

void TraceParamExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "qvwint1", 0); }

f64 ClampHostValue(f64 value, f64 lower, f64 upper, f64 fallback) {
  if (std::isnan(value)) value = fallback;
  // The second NaN test covers a fallback that is itself NaN.
  if (std::isnan(value) || value < lower) return lower;
  return value > upper ? upper : value;
}

i32 TruncateToInt(f64 value) {
  // The negated comparison also catches NaN, which gives 0, while -3e9 gives INT32_MIN.
  if (!(value > -2147483648.0)) return value < 0.0 ? INT32_MIN : 0;
  if (!(value < 2147483648.0)) return INT32_MAX;
  return static_cast<i32>(value);
}

void PutHostText(char* field, std::size_t size, const char* format, ...) {
  if (!field || size == 0) return;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(field, size, format, args);
  va_end(args);
  DosToWinText(field);
}
