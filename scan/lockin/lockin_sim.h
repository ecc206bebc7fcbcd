// The simulated lock-in amplifier behind "/INTLIA ": an in-memory instrument
// that remembers, per lock-in and keyword, the argument text of the last set
// command and answers the bare keyword with it, followed by the prompt.
#pragma once
#include "base/types.h"

inline constexpr int kLiaSimQueueSize = 80;
inline constexpr int kLiaSimTextSize = 80;
inline constexpr int kLiaSimDisplayTextSize = 8;

// Interprets one text written to lock-in n (0 or 1; the link has picked n
// from the port handle).
void LiaSimWrite(int n, const char* text, u32 length);
// Hands out up to `wanted` bytes from the front of the reply queue into
// `buffer`, which must hold wanted + 1 bytes; it is always terminated.
// Returns the number of bytes handed out (0: nothing queued).
u32 LiaSimRead(char* buffer, u32 wanted);
// What the simulated instrument holds for a keyword ("" for an unknown one).
const char* LiaSimStoredText(int n, const char* keyword);
// Empties the queue and every stored text (the state at load).
void LiaSimReset();
