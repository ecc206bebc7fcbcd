/*
 * Forwards each question straight to the matching host prompt and returns its answer. It keeps no
 * state and checks no argument, so the caller's buffer and its length or digit limit reach the
 * host exactly as given.
 */
#include "proc/interface/prompts.h"

#include "proc/interface/ap_wrappers.h"

i16 PromptValue(const char* initial, const char* prompt, const char* title, char* result,
                u16 length) {
  return ap_InputFloat(initial, prompt, title, result, length);
}

i16 PromptText(const char* initial, const char* prompt, const char* title, char* result,
               u16 length) {
  return ap_InputText(initial, prompt, title, result, length);
}

i16 PromptNumber(u32 initial, const char* prompt, const char* title, i32* result, u16 digits) {
  return ap_InputValue(initial, prompt, title, result, digits);
}

i16 PromptNumber(u32 initial, const char* prompt, const char* title, u32* result, u16 digits) {
  // The host writes a 32-bit integer; signed and unsigned share the bytes.
  return ap_InputValue(initial, prompt, title, reinterpret_cast<i32*>(result), digits);
}
