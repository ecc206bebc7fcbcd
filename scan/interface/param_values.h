// What the parameter exports share: their trace line, the clamping of a
// host's number (a NaN or infinite value never reaches an integer
// conversion) and the texts they build for the host's records.
#pragma once
#include <cstddef>

#include "base/types.h"

// The export's name in the trace at level 2, captioned "qvwint1".
void TraceParamExport(const char* name);

// value clamped to lower..upper; NaN gives `fallback` (itself clamped).
f64 ClampHostValue(f64 value, f64 lower, f64 upper, f64 fallback);

// Millivolts of a host value already clamped to a range that fits: the
// value truncated toward zero.
i32 TruncateToInt(f64 value);

// Prints into a record's text field of `size` bytes (always terminated,
// never beyond the field) and converts the text to the host's code page.
void PutHostText(char* field, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
