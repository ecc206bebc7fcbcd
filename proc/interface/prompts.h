// proclib's questions that want a value or a text: each prompt passes its
// five arguments unchanged to the host's prompt of the same kind and returns
// the host's 16-bit answer (non-zero: answered): PromptNumber to
// ap_InputValue, PromptText to ap_InputText, and the value prompt answered as
// text, PromptValue, to ap_InputFloat.
#pragma once
#include "base/types.h"

// A floating-point value, answered as text into `result` (at most `length`
// characters); the caller reads the number from it.
i16 PromptValue(const char* initial, const char* prompt, const char* title, char* result,
                u16 length);
i16 PromptText(const char* initial, const char* prompt, const char* title, char* result,
               u16 length);
// A whole number of at most `digits` digits, offering `initial`.
i16 PromptNumber(u32 initial, const char* prompt, const char* title, i32* result, u16 digits);
i16 PromptNumber(u32 initial, const char* prompt, const char* title, u32* result, u16 digits);
