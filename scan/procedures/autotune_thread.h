// The worker threads of the autotune dialogs and what they share with the
// host's thread. A worker measures (unit settings, A/D readings, waits) on
// its own; whatever touches the host, the data-item list, the display or
// the controller's state it hands to the host's thread through one posted
// queue, which the dialog's modal loop drains. Flags and answers between
// the two threads are atomics.
#pragma once
#include <functional>
#include <thread>

#include "base/types.h"

// Runs `call` on the host's thread: at once when called there, else posted
// and waited for (the modal loop of the open dialog runs it).
void OnHostThread(const std::function<void()>& call);
// Posts `call` to the host's thread without waiting (called there: runs at
// once).
void PostToHostThread(std::function<void()> call);
// Runs the calls posted so far, in order; the modal loops call it.
void DrainPostedCalls();
// True on a thread started by StartAutotuneWorker.
bool OnAutotuneWorker();

// Starts `body` on a new worker thread; false (no thread) when none could be
// made.
[[nodiscard]] bool StartAutotuneWorker(std::thread& thread, std::function<void()> body);

// ap_KOLTDebugUpdate from either thread.
void KoltDebugUpdate();
// A trace line (TracePrintf with the text) from either thread.
void AutotuneTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
