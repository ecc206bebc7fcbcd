#include "base/key_state.h"

#include <cstdio>

#include "platform/keys.h"

namespace keys = vorlan::platform;

int IsEscPressed() {
  // Both bits of the key-state query: the "pressed since" bit is cleared by
  // reading it, as the query does.
  const bool pressed = keys::KeyPressedSinceLastCall(keys::kKeyEscape);
  return keys::KeyDown(keys::kKeyEscape) || pressed ? 1 : 0;
}

void WaitEscReleased() {
  while (IsEscPressed()) {
  }
}

int GetKeyDown() { return keys::KeyDown(keys::kKeyShift) ? 1 : 0; }

void Beep() {
  std::fputs("\a\n", stdout);
  std::fflush(stdout);
}
