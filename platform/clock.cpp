/*
 * Supplies the program's time through one replaceable Clock. Callers reach it with GetClock, and
 * SetClock swaps it for another. SystemClock measures intervals on the steady clock and takes
 * dates from the wall clock, while ManualClock stands still until a sleep, a busy wait or
 * AdvanceUs moves its microsecond counter. Two calendar helpers convert between dates and days or
 * seconds since 1970 for ManualClock.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace vorlan::platform {

namespace {
SystemClock g_system;
// Never null, since SetClock puts g_system in place of a null argument; GetClock relies on this
// when it dereferences without a check.
std::atomic<Clock*> g_clock{&g_system};

constexpr std::uint64_t kUnixToFileTime = 116444736000000000ULL;  // 1601 -> 1970

std::int64_t DaysFromCivil(int y, int m, int d) {
  // The year is counted from March, so a leap day falls at its end and needs no special case.
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalTime FromUnix(std::int64_t secs, int ms) {
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 s gives rem 86399 and
  // day -1, which is 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // civil_from_days
  std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  LocalTime t{};
  t.year = y;
  t.month = m;
  t.day = d;
  // Adding 11 keeps the sum positive for negative days: day 0 gives 4, day -1 gives 3, with Sunday
  // as 0.
  t.weekday = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  t.millisecond = ms;
  return t;
}
}  // namespace

std::uint64_t Clock::FileTime() {
  return kUnixToFileTime + static_cast<std::uint64_t>(UnixSeconds()) * 10000000ULL +
         (Microseconds() % 1000000) * 10;
}

std::uint64_t SystemClock::Milliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::uint64_t SystemClock::Microseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

LocalTime SystemClock::Now() {
  // Read once, so that the calendar fields and the milliseconds describe the same instant.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                   tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int>(ms)};
}

std::int64_t SystemClock::UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SystemClock::SleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::BusyWaitUs(std::uint32_t us) {
  const std::uint64_t end = Microseconds() + us;
  while (Microseconds() < end) {
  }
}

ManualClock::ManualClock(LocalTime start) {
  // The start's fields are counted without any time zone, and Now returns them likewise.
  // Milliseconds go into us_ instead: a start at 250 ms advanced by 800 ms holds 1050000 us, one
  // second and 50 ms.
  start_unix_ = DaysFromCivil(start.year, start.month, start.day) * 86400 + start.hour * 3600 +
                start.minute * 60 + start.second;
  us_ = static_cast<std::uint64_t>(start.millisecond) * 1000;
}

std::uint64_t ManualClock::Milliseconds() { return us_.load() / 1000; }
std::uint64_t ManualClock::Microseconds() { return us_.load(); }

LocalTime ManualClock::Now() {
  const std::uint64_t us = us_.load();
  return FromUnix(start_unix_ + static_cast<std::int64_t>(us / 1000000),
                  static_cast<int>(us / 1000 % 1000));
}

std::int64_t ManualClock::UnixSeconds() {
  return start_unix_ + static_cast<std::int64_t>(us_.load() / 1000000);
}

// Returns at once; the wait exists only as added time.
void ManualClock::SleepMs(std::uint32_t ms) { AdvanceUs(static_cast<std::uint64_t>(ms) * 1000); }
void ManualClock::BusyWaitUs(std::uint32_t us) { AdvanceUs(us); }
void ManualClock::AdvanceUs(std::uint64_t us) { us_ += us; }

Clock& GetClock() { return *g_clock.load(); }

// Returns the clock that was active before, so a caller can put it back. Only the pointer is kept:
// the clock must outlive its use here.
Clock* SetClock(Clock* clock) { return g_clock.exchange(clock ? clock : &g_system); }

}  // namespace vorlan::platform
