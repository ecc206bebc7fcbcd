/*
 * Simulates the controller library with globals under one mutex: an open that is answered makes
 * the port number the current handle, key-lock writes succeed only with that handle, and opens,
 * writes and closes are journalled even when refused.
 */
#include "platform/mirel6.h"

#include <mutex>

namespace vorlan::platform {

namespace {

std::mutex g_mutex;
int g_attached_port = 0;
Mirel6Handle g_open = kMirel6InvalidHandle;
int g_key_lock = -1;
std::vector<std::string> g_journal;

}  // namespace

Mirel6Handle Mirel6_OpenMirel6(int port, bool simulated) {
  std::lock_guard lock(g_mutex);
  g_journal.push_back("open " + std::to_string(port) + (simulated ? " sim" : " port"));
  const bool answers = simulated || (port >= 1 && port <= 4 && port == g_attached_port);
  // A failed open also ends the connection that was there before, so its handle is refused from
  // then on.
  g_open = answers ? port : kMirel6InvalidHandle;
  return g_open;
}

int Mirel6_KeyLockWrite(Mirel6Handle handle, int value) {
  std::lock_guard lock(g_mutex);
  g_journal.push_back("keylock " + std::to_string(value));
  if (handle == kMirel6InvalidHandle || handle != g_open) return 1;
  g_key_lock = value;
  return 0;
}

void Mirel6_CloseMirel6() {
  std::lock_guard lock(g_mutex);
  g_journal.push_back("close");
  // The last key-lock value outlives the connection; Mirel6SimReset puts it back to -1.
  g_open = kMirel6InvalidHandle;
}

bool Mirel6_IsOpen() {
  std::lock_guard lock(g_mutex);
  return g_open != kMirel6InvalidHandle;
}

void Mirel6SimAttach(int port) {
  std::lock_guard lock(g_mutex);
  g_attached_port = port;
}

int Mirel6SimKeyLock() {
  std::lock_guard lock(g_mutex);
  return g_key_lock;
}

std::vector<std::string> Mirel6SimJournal() {
  std::lock_guard lock(g_mutex);
  return g_journal;
}

void Mirel6SimReset() {
  std::lock_guard lock(g_mutex);
  g_attached_port = 0;
  g_open = kMirel6InvalidHandle;
  g_key_lock = -1;
  g_journal.clear();
}

}  // namespace vorlan::platform
