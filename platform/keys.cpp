/*
 * Tracks 256 keys in two atomic arrays: the current state, and a latch that remembers a press
 * until it is read.
 */
#include "platform/keys.h"

#include <atomic>

namespace vorlan::platform {

namespace {
std::atomic<bool> g_down[256];
std::atomic<bool> g_pressed[256];

bool Valid(int key) { return key >= 0 && key < 256; }
}  // namespace

bool KeyDown(int key) { return Valid(key) && g_down[key].load(); }

// Reading clears the latch in one atomic step, so two threads cannot both collect the same press.
bool KeyPressedSinceLastCall(int key) { return Valid(key) && g_pressed[key].exchange(false); }

void SetKeyDown(int key, bool down) {
  if (!Valid(key)) return;
  g_down[key] = down;
  if (down) g_pressed[key] = true;
}

void ReleaseAllKeys() {
  for (int k = 0; k < 256; ++k) {
    g_down[k] = false;
    g_pressed[k] = false;
  }
}

}  // namespace vorlan::platform
