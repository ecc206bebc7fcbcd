// Millisecond stamps, the performance counter and busy-wait delays. The
// acquisition and worker threads use them too: they touch only the shared
// stamp and the counter frequency, which is written once.
#pragma once
#include <cstdint>

// Stores the current millisecond time (32 bits, wrapping) in *stamp and
// returns it.
std::uint32_t StartTimer(std::uint32_t* stamp);
// Milliseconds from the stamp to now, modulo 2^32, so a wrap in between does
// no harm.
std::uint32_t ElapsedTime(std::uint32_t stamp);
// The same on the library's shared stamp.
std::uint32_t StartGlobalTimer();
std::uint32_t GlobalElapsedTime();

// The local date and time as a file time (100 ns units since 1601).
void GetLocalFileTime(std::uint64_t* file_time);

// Stores the current performance-counter value in *counter; the first call
// reads the counter frequency.
void StartPerformanceCounter(std::int64_t* counter);
// Counter ticks since the value.
std::int64_t CounterTicksSince(std::int64_t counter);
// Microseconds since the value (ticks x 1000000 / frequency).
std::int64_t ElapsedMicroseconds(std::int64_t counter);

// Waits until the performance counter has advanced by `us` microseconds. In
// proclib it always spins; scanlib returns at once for us <= 0 and sleeps the
// whole milliseconds minus 2 of a wait longer than 2 ms before spinning.
void Delay_us(std::int64_t us);
void Delay_ms(std::uint32_t ms);
