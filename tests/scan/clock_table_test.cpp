// The sampling-clock table: entries, labels, codes, flags and the nearest
// searches; the spectroscopy block's stored layout and the check of blocks
// read from settings.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "board_test_support.h"
#include "scan/hardware/clock_table.h"

// Entries are sorted by period, and the code is not the index: 16.67 us sorts before 20 us, yet
// entries 6 and 7 carry codes 8 and 7. A code therefore has to be read from the table and cannot
// be computed from the position.
TEST(ClockTable, ConstructionGivesTheSortedPeriods) {
  const CClockTable t;
  EXPECT_EQ(i32{t.nEntries}, 64);
  EXPECT_EQ(i32{t.nCurrent}, 0);
  struct Row {
    int index;
    double period;
    const char* label;
    int code, allowed, preferred;
  } rows[] = {{0, 1.66666666666667, "1.67 us", 0, 1, 0},
              {1, 3.33333333333334, "3.33 us", 2, 1, 0},
              {2, 5.00000000000001, "5.00 us", 3, 1, 1},
              {5, 10.00000000000002, "10.00 us", 6, 1, 1},
              {6, 16.6666666666667, "16.67 us", 8, 1, 1},
              {7, 20.00000000000004, "20.00 us", 7, 1, 1},
              {19, 1000.0000000000022, "1.00 ms", 22, 1, 1},
              {20, 1666.66666666667, "1.67 ms", 24, 1, 0},
              {21, 2000.0, "2.00 ms", 23, 1, 0},
              {54, 1e8, "100.00 s", 62, 1, 0},
              {55, 2e8, "200.00 s", 63, 1, 0},
              {56, 1.66666666666667e9, "1666.67 s", 1, 0, 0},
              {63, 1.66666666666667e16, "16666666666.67 s", 57, 0, 0}};
  for (const Row& r : rows) {
    // The tolerance scales with the period, since the table runs from 1.67 us to 1.67e16 us.
    EXPECT_NEAR(t.period_us[r.index], r.period, r.period * 1e-12) << r.index;
    EXPECT_STREQ(t.label[r.index], r.label) << r.index;
    EXPECT_EQ(t.code[r.index], r.code) << r.index;
    EXPECT_EQ(t.allowed[r.index], r.allowed) << r.index;
    EXPECT_EQ(t.preferred[r.index], r.preferred) << r.index;
  }
  // An exact comparison on purpose: the loop above would also accept 1000.0, as the difference is
  // far below its tolerance.
  EXPECT_EQ(f64{t.period_us[19]}, 1000.0000000000022);
  int preferred = 0;
  for (int i = 0; i < 64; ++i) {
    preferred += t.preferred[i];
    if (i > 0) {
      EXPECT_LT(t.period_us[i - 1], t.period_us[i]);
    }
    // Entries 2 to 19 are 18 in number, so this range check and the count of 18 below together
    // show that the whole range is preferred.
    if (t.preferred[i]) {
      EXPECT_TRUE(i >= 2 && i <= 19) << i;
    }
  }
  EXPECT_EQ(preferred, 18);
  EXPECT_EQ(t.selector, 0);
  EXPECT_EQ(t.option1, 0);
  EXPECT_EQ(t.option2, 1);
  EXPECT_EQ(t.GetEntryFlag(19), 22);
}

TEST(ClockTable, NearestSearches) {
  CClockTable t;
  // Selector 0 searches the preferred entries and selector 1 the allowed ones. That is why 1.0 us
  // first gives entry 2 (5 us) and, after the switch, entry 0 (1.67 us).
  EXPECT_EQ(t.FindNearest(1000.0, 0), 19);
  EXPECT_EQ(t.FindNearest(1.0, 0), 2);  // the shortest preferred entry
  t.selector = 1;
  EXPECT_EQ(t.FindNearest(1.0, 0), 0);
  EXPECT_EQ(t.FindNearest(1e12, 0), 55);  // step-1 entries are never allowed
  // Relative distance to each entry's own period: 15 us is nearer 16.67 than 10.
  EXPECT_EQ(t.FindNearest(15.0, 1), 6);
  {
    // Equal relative distance (15 from 10 and from 30) goes to the shorter period.
    CClockTable tie;
    tie.period_us[5] = 10.0;
    tie.period_us[6] = 30.0;
    tie.selector = 1;
    // With all other flags cleared just these two compete: |15 - 10| / 10 and |15 - 30| / 30 are
    // both 0.5.
    std::memset(tie.allowed, 0, sizeof tie.allowed);
    tie.allowed[5] = tie.allowed[6] = 1;
    EXPECT_EQ(tie.FindNearest(15.0, 0), 5);
  }
  t.selector = 0;
  std::memset(t.preferred, 0, sizeof t.preferred);
  // With no candidate left the search ends at 63, while a NaN target gives 0. Both are valid
  // indexes, so the result alone does not tell a caller that nothing matched.
  EXPECT_EQ(t.FindNearest(100.0, 0), 63);
  EXPECT_EQ(t.FindNearest(std::numeric_limits<double>::quiet_NaN(), 1), 0);
  EXPECT_EQ(t.SetNearest(5.0), 63);
}

TEST(ClockTable, SetNearestCurrentUsesTheNowFlags) {
  CClockTable t;
  t.nCurrent = 30;
  EXPECT_EQ(t.SetNearestCurrent(1000.0), 30);  // no candidate: unchanged
  // SetNearestCurrent looks at the Now flags instead: entry 19 is the 1000 us one, but 12 wins as
  // the nearer of the two flagged here.
  t.preferredNow[10] = t.preferredNow[12] = 1;
  EXPECT_EQ(t.SetNearestCurrent(1000.0), 12);
  t.selector = 1;
  t.allowedNow[40] = 1;
  EXPECT_EQ(t.SetNearestCurrent(1.0), 40);
  t.nCurrent = 70;  // out of the table: the first selectable entry
  // No entry qualifies now, and 70 cannot be kept as the valid 30 was above, so the result is the
  // last index, 63.
  std::memset(t.allowedNow, 0, sizeof t.allowedNow);
  EXPECT_EQ(t.SetNearestCurrent(1.0), 63);
}

// Tests on this fixture count error reports through ErrorLines; the plain tests above work on
// local tables alone.
class ClockIndex : public BoardTest {};

TEST_F(ClockIndex, OutOfRangeIndexIsReported) {
  CClockTable t;
  EXPECT_EQ(t.GetClock_us(64), 1000.0);
  EXPECT_EQ(t.GetClock_ms(-1), 1.0);
  EXPECT_EQ(ErrorLines("GetClock_us ind=64").size(), 1u);
  EXPECT_NEAR(t.GetClock_s(19), 0.001, 1e-15);
  t.nCurrent = 99;
  EXPECT_EQ(t.GetCurrentClock_us(), 1000.0);
  // The 0 returned for a bad index is also the genuine code of entry 0, so the report is what
  // tells the two apart.
  EXPECT_EQ(t.GetEntryFlag(64), 0);
  EXPECT_EQ(ErrorLines("GetEntryFlag ind=64").size(), 1u);
}

TEST_F(ClockIndex, BlocksFromSettingsAreCheckedBeforeUse) {
  auto target = std::make_unique<CSPSParamBlock>();
  target->iv.nPoints = 128;
  target->iv.clock.SetNearest(1000.0);
  auto stored = std::make_unique<CSPSParamBlock>();
  stored->iv.nPoints = 300;
  ASSERT_TRUE(LoadSPSParamBlock(*target, stored.get(), sizeof *stored));
  EXPECT_EQ(u32{target->iv.nPoints}, 300u);

  struct Bad {
    const char* what;
    // Each row damages the clock of a different curve record, so a check that looked at one record
    // alone would let the others through.
    void (*spoil)(CSPSParamBlock&);
  } bad[] = {{"count", [](CSPSParamBlock& b) { b.sv.clock.nEntries = 63; }},
             {"index", [](CSPSParamBlock& b) { b.fc.clock.nCurrent = 64; }},
             {"label", [](CSPSParamBlock& b) { std::memset(b.ffc.clock.label[7], 'x', 40); }}};
  for (const Bad& b : bad) {
    auto spoilt = std::make_unique<CSPSParamBlock>();
    // A marker for partial loads: if anything were copied before the check failed, the target's
    // 300 would turn into 999.
    spoilt->iv.nPoints = 999;
    b.spoil(*spoilt);
    EXPECT_FALSE(LoadSPSParamBlock(*target, spoilt.get(), sizeof *spoilt)) << b.what;
    EXPECT_EQ(u32{target->iv.nPoints}, 300u) << b.what;
  }
  EXPECT_FALSE(LoadSPSParamBlock(*target, stored.get(), sizeof *stored - 1));
  // Three spoilt blocks and one block a byte short make four reports; the good load adds none.
  EXPECT_EQ(ErrorLines("ERROR : Error on reading configuration file").size(), 4u);
  u8 index = 19;
  EXPECT_FALSE(LoadClockIndex(index, 64));
  EXPECT_TRUE(LoadClockIndex(index, 63));
  EXPECT_EQ(index, 63);
}

TEST(SPSParamBlock, StoredLayout) {
  auto block = std::make_unique<CSPSParamBlock>();
  const auto* bytes = reinterpret_cast<const u8*>(block.get());
  i32 count;
  // Offset 3439 is not a multiple of four, so the count is copied out and not read through an i32
  // pointer.
  std::memcpy(&count, bytes + 3439, 4);  // the S-V record's clock table
  EXPECT_EQ(count, 64);
  std::memcpy(&count, bytes + 13752, 4);
  EXPECT_EQ(count, 64);
  EXPECT_EQ(bytes[13752 + 3402], 1);  // option byte of the last table
  for (std::size_t i = 17191; i < sizeof *block; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(block->ClockOfMode(14), &block->is.clock);
  // A mode without a clock of its own gives null, which callers have to expect.
  EXPECT_EQ(block->ClockOfMode(11), nullptr);
}
