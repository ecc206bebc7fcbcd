// The questions of the image operations for their constants: a value
// answered as text and read as a double, and a whole number.
#pragma once
#include "base/types.h"

// False when the user cancelled; `value` is 0 for text that is no number.
[[nodiscard]] bool AskValue(const char* prompt, const char* initial, f64* value);
[[nodiscard]] bool AskNumber(const char* prompt, u16 digits, i32* number);
