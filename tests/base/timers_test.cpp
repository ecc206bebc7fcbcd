/*
 * Tests the timer functions against a manual clock, so that elapsed times are exact and no test
 * really waits. The fixture installs its clock before each test and puts the previous one back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/timers.h"
#include "platform/clock.h"

namespace {

using namespace vorlan::platform;

class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetClock(&clock_); }
  void TearDown() override { SetClock(previous_); }
  ManualClock clock_;
  Clock* previous_ = nullptr;
};

TEST_F(TimersTest, ElapsedTimeSurvivesTheWrapOfTheMillisecondClock) {
  clock_.AdvanceMs((std::uint64_t{1} << 32) - 16);
  std::uint32_t stamp = 0;
  EXPECT_EQ(StartTimer(&stamp), 0xFFFFFFF0u);
  EXPECT_EQ(stamp, 0xFFFFFFF0u);
  clock_.AdvanceMs(32);  // the clock now shows 16
  // Unsigned subtraction carries over the wrap: 16 - 0xFFFFFFF0 is 32 modulo 2^32.
  EXPECT_EQ(ElapsedTime(stamp), 32u);
}

TEST_F(TimersTest, GlobalStopwatch) {
  StartGlobalTimer();
  clock_.AdvanceMs(250);
  EXPECT_EQ(GlobalElapsedTime(), 250u);
  StartGlobalTimer();
  EXPECT_EQ(GlobalElapsedTime(), 0u);
}

TEST_F(TimersTest, PerformanceCounterAndDelays) {
  std::int64_t start = 0;
  StartPerformanceCounter(&start);
  clock_.AdvanceUs(1234);
  EXPECT_EQ(CounterTicksSince(start),
            1234 * static_cast<std::int64_t>(Clock::PerformanceFrequency()) / 1000000);
  EXPECT_EQ(ElapsedMicroseconds(start), 1234);

  StartPerformanceCounter(&start);
  Delay_us(1500);
  // The delay moves the manual clock itself, so the full 1500 us show up.
  EXPECT_EQ(ElapsedMicroseconds(start), 1500);
  Delay_ms(3);
  EXPECT_EQ(ElapsedMicroseconds(start), 4500);
  Delay_us(0);
  Delay_us(-20);
  // Zero and negative delays must not move the clock.
  EXPECT_EQ(ElapsedMicroseconds(start), 4500);
}

TEST_F(TimersTest, LocalFileTimeCountsFrom1601) {
  vorlan::platform::ManualClock clock({2026, 3, 14, 6, 15, 9, 26, 535});
  SetClock(&clock);
  std::uint64_t ft = 0;
  GetLocalFileTime(&ft);
  // 2026-03-14 15:09:26.535 as seconds since 1970 (1773500966), moved to 1601.
  EXPECT_EQ(ft, 116444736000000000ULL + 1773500966ULL * 10000000ULL + 5350000ULL);
}

}  // namespace
