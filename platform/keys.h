// Keyboard state as the libraries ask for it (Escape to stop a loop, Shift to
// change a click). The host sets it from its terminal or script; tests set it
// directly.
#pragma once

namespace vorlan::platform {

enum VirtualKey : int {
  kKeyShift = 0x10,
  kKeyControl = 0x11,
  kKeyEscape = 0x1B,
};

// True while the key is held down.
bool KeyDown(int key);
// True once after each press since the last call for that key (the "was
// pressed" bit of the key-state query).
bool KeyPressedSinceLastCall(int key);
void SetKeyDown(int key, bool down);
void ReleaseAllKeys();

}  // namespace vorlan::platform
