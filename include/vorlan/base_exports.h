// The exports both libraries have in common: number-to-text conversions,
// floating-point equality tests, the log file and the host's error messages.
// The two conversions to text assign the text to the caller's string (the
// convention of vorlan/host_string.h). Texts passed in are zero-terminated
// byte strings; a null text counts as empty.
#pragma once
#include "vorlan/export.h"
#include "vorlan/host_string.h"

// Decimal text with "," between groups of three digits ("-1,234,567").
VORLAN_EXPORT void dl_Int2Str(int value, HostString* text);
// Text chosen by the magnitude: "%.5f" below 1 down to "%.1f" below 10000,
// the grouped whole number below 1e9, "%.3e" outside, "0.0000" for 0.
VORLAN_EXPORT void dl_Double2Str(double value, HostString* text);
// The leading integer of the text with every "," removed (0 when none).
VORLAN_EXPORT int dl_Str2Int(const char* text);
// The leading floating-point number of the text with every "," removed.
VORLAN_EXPORT double dl_Str2Double(const char* text);
// Relative equality with `a` as the reference: |(a - b) / a| below 50 single
// (100 double) epsilons; both 0 are equal, exactly one 0 is not; a value that
// is not a number equals nothing.
VORLAN_EXPORT bool dl_AreFloatsEqual(float a, float b);
VORLAN_EXPORT bool dl_AreDoublesEqual(double a, double b);

// Appends the local-time prefix "hh:mm:ss.mmm>  " (with "Ver42. " in front
// under the debug or verbose option) and then the formatted text (at most
// 511 characters), as two appends. Adds no line end. Takes no lock.
VORLAN_EXPORT void dl_Log2Disk(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Names the library's log file in the product folder and deletes the file
// of the previous run; the host calls it once before dl_Initialise.
VORLAN_EXPORT void dl_InitLogFileName();

// The host's error messages (0x9001 upwards) through the library's error
// display and log; 0x9001 takes a printf format and its arguments.
VORLAN_EXPORT void dl_Error(unsigned code, ...);
