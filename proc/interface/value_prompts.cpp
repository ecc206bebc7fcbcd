/*
 * Puts the host's prompts behind bool results: a prompt returning 0 gives false and, in AskValue,
 * leaves the value untouched.
 */
#include "proc/interface/value_prompts.h"

#include <cstdlib>

#include "proc/interface/prompts.h"

bool AskValue(const char* prompt, const char* initial, f64* value) {
  char text[16] = "";
  if (PromptValue(initial, prompt, "", text, 9) == 0) return false;
  *value = std::strtod(text, nullptr);
  return true;
}

bool AskNumber(const char* prompt, u16 digits, i32* number) {
  return PromptNumber(0, prompt, "", number, digits) != 0;
}
