// Error reporting: every module reports a failure by its catalogue code
// through the library's own ReportError (one routine per library, the same
// interface in both).
#pragma once
#include <cstdint>

// Looks the code up in the library's catalogue, shows the text in a message
// box with the product caption (an internal error 0x8003 only every twelfth
// time in a row), logs it with "ERROR : " and clears errno. The formatted
// entries (0x8003 and the few like it) take a printf format and its arguments.
void ReportError(unsigned code, ...);

// Internal error: shorthand used everywhere for ReportError(0x8003, fmt, ...).
inline constexpr unsigned kInternalError = 0x8003;
