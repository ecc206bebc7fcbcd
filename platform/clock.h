// The clock service: every time reading and every wait of the libraries goes
// through it, so tests can run on virtual time.
#pragma once
#include <atomic>
#include <cstdint>

namespace vorlan::platform {

struct LocalTime {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second, millisecond;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t Milliseconds() = 0;  // monotonic, since an arbitrary start
  virtual std::uint64_t Microseconds() = 0;  // monotonic
  virtual LocalTime Now() = 0;               // local wall-clock time
  virtual std::int64_t UnixSeconds() = 0;    // UTC seconds since 1970
  virtual void SleepMs(std::uint32_t ms) = 0;
  virtual void BusyWaitUs(std::uint32_t us) = 0;

  // Performance counter in microsecond ticks.
  std::uint64_t PerformanceCounter() { return Microseconds(); }
  static constexpr std::uint64_t PerformanceFrequency() { return 1000000; }
  // 100 ns intervals since 1601-01-01 (UTC).
  std::uint64_t FileTime();
};

// The real clock: steady_clock and the local time zone.
class SystemClock final : public Clock {
 public:
  std::uint64_t Milliseconds() override;
  std::uint64_t Microseconds() override;
  LocalTime Now() override;
  std::int64_t UnixSeconds() override;
  void SleepMs(std::uint32_t ms) override;
  void BusyWaitUs(std::uint32_t us) override;
};

// A clock for tests: time stands still until advanced; sleeps and busy waits
// advance it at once. Safe to read from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalTime start = {2026, 1, 2, 5, 10, 20, 30, 0});
  std::uint64_t Milliseconds() override;
  std::uint64_t Microseconds() override;
  LocalTime Now() override;
  std::int64_t UnixSeconds() override;
  void SleepMs(std::uint32_t ms) override;
  void BusyWaitUs(std::uint32_t us) override;
  void AdvanceUs(std::uint64_t us);
  void AdvanceMs(std::uint64_t ms) { AdvanceUs(ms * 1000); }

 private:
  std::int64_t start_unix_;  // the start as if it were UTC
  std::atomic<std::uint64_t> us_{0};
};

// The process-wide clock; SystemClock unless a test installs another.
Clock& GetClock();
// Installs a clock (nullptr restores the system clock); returns the previous.
Clock* SetClock(Clock* clock);

}  // namespace vorlan::platform
