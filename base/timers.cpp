/*
 * Turns the platform clock into wrapping 32-bit millisecond stamps, performance-counter intervals,
 * delays and a local file time. The interval and delay functions share a tick frequency that is
 * read on first need and kept in an atomic, so whichever thread comes first fills it in. A delay
 * is turned into an end value in ticks, and a loop rereads the counter until that value is
 * reached.
 */
#include "base/timers.h"

#include <atomic>
#include <limits>

#include "base/errors.h"
#include "base/flavour.h"
#include "platform/clock.h"

namespace {

using vorlan::platform::GetClock;

std::atomic<std::uint32_t> g_global_stamp{0};
// All bits set until the frequency has been read.
std::atomic<std::int64_t> g_frequency{-1};

std::uint32_t NowMs() { return static_cast<std::uint32_t>(GetClock().Milliseconds()); }

std::int64_t Counter() { return static_cast<std::int64_t>(GetClock().PerformanceCounter()); }

std::int64_t Frequency() {
  std::int64_t f = g_frequency.load();
  if (f == -1) {
    f = static_cast<std::int64_t>(vorlan::platform::Clock::PerformanceFrequency());
    // A frequency of 0 is replaced by 1 to keep the divisions by it defined; storing the 1 also
    // keeps later calls from reporting again.
    if (f == 0) {
      ReportError(kInternalError, "StartPerformanceCounter1");
      f = 1;
    }
    g_frequency.store(f);
  }
  return f;
}

// Spins on the clock until the counter reaches `end`.
void SpinUntil(std::int64_t end, std::int64_t frequency) {
  for (std::int64_t now = Counter(); now < end; now = Counter()) {
    std::int64_t us = (end - now) * 1000000 / frequency;
    // With 10 ticks left at 24 MHz the division gives 0, so the wait is raised to 1 us.
    if (us < 1) us = 1;
    if (us > std::numeric_limits<std::uint32_t>::max())
      us = std::numeric_limits<std::uint32_t>::max();
    GetClock().BusyWaitUs(static_cast<std::uint32_t>(us));
  }
}

}  // namespace

std::uint32_t StartTimer(std::uint32_t* stamp) {
  const std::uint32_t now = NowMs();
  if (stamp) *stamp = now;
  return now;
}

std::uint32_t ElapsedTime(std::uint32_t stamp) { return NowMs() - stamp; }

std::uint32_t StartGlobalTimer() {
  const std::uint32_t now = NowMs();
  g_global_stamp.store(now);
  return now;
}

std::uint32_t GlobalElapsedTime() { return ElapsedTime(g_global_stamp.load()); }

void GetLocalFileTime(std::uint64_t* file_time) {
  if (!file_time) return;
  const vorlan::platform::LocalTime t = GetClock().Now();
  // Days since 1601-01-01 of the local civil date (proleptic Gregorian).
  int y = t.year;
  const int m = t.month;
  // Years are counted from March, which puts a leap day at the end of its year; January and
  // February therefore belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 January 1970 becomes year 1969, era 4, doy 306 and doe 135080, and 584388 + 135080 - 719468
  // = 0.
  const std::int64_t days_since_1970 = era * 146097 + doe - 719468;
  constexpr std::int64_t kDays1601To1970 = 134774;
  const std::int64_t seconds =
      (days_since_1970 + kDays1601To1970) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  *file_time = static_cast<std::uint64_t>(seconds) * 10000000ULL +
               static_cast<std::uint64_t>(t.millisecond) * 10000ULL;
}

void StartPerformanceCounter(std::int64_t* counter) {
  Frequency();
  if (counter) *counter = Counter();
}

std::int64_t CounterTicksSince(std::int64_t counter) { return Counter() - counter; }

std::int64_t ElapsedMicroseconds(std::int64_t counter) {
  return CounterTicksSince(counter) * 1000000 / Frequency();
}

void Delay_us(std::int64_t us) {
  if constexpr (vorlan::flavour::kLongDelaysSleep) {
    if (us <= 0) return;
  }
  std::int64_t start = 0;
  StartPerformanceCounter(&start);
  const std::int64_t frequency = Frequency();
  const std::int64_t end = start + us * frequency / 1000000;
  if constexpr (vorlan::flavour::kLongDelaysSleep) {
    // A wait of 5000 us sleeps 3 ms and spins for the rest. The end was fixed before the sleep, so
    // a sleep that runs long shortens the spin instead of lengthening the wait.
    if (us > 2000) GetClock().SleepMs(static_cast<std::uint32_t>(us / 1000 - 2));
  }
  SpinUntil(end, frequency);
}

void Delay_ms(std::uint32_t ms) { Delay_us(static_cast<std::int64_t>(ms) * 1000); }
