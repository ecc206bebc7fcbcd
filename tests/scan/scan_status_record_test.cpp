// The status record of the scan tick: its bytes after idle and scanning
// ticks for every scan state, the further bits, and the indicator reading.
#include <gtest/gtest.h>

#include <cstring>

#include "base/afm_modes.h"
#include "scan/hardware/scan_control.h"
#include "scan_tick_support.h"

namespace {

using StatusRecord = ScanTickTest;

constexpr u32 kAlways = 0x80;  // the host's scan option word is 0

// Runs one tick per row and compares the whole control mask, so that a bit too many fails as
// surely as a missing one. The added terms separate the causes: 0x800 follows StopAtEndOfScan, and
// 0x20 is there while scanning in mode 3 but not in mode 20.
TEST_F(StatusRecord, MaskAndWordsByState) {
  qvSTM.stageMode = 1;
  qvSTM.afmMode = 1;
  struct Case {
    i32 state;
    u32 acq;
    i32 grab;
    i16 single;
    u32 mask;
    i32 word23;
  } cases[] = {
      {kScanIdle, 3, 0, 0, 0x80800039u | kAlways, 1},
      {kScanIdle, 12, 0, 0, 0x80800039u | kAlways, 2},
      {kScanClosed, 29, 0, 0, 0x80800039u | kAlways, 1},
      {kScanFinished, 3, 0, 1, 0x80800039u | kAlways | 0x800u, 1},
      {kScanScanning, 3, 0, 0, 0x80C301C6u | 0x00237600u | kAlways | 0x20u, 2},
      {kScanScanning, 3, 3, 1, 0x80C301D7u | 0x00237600u | kAlways | 0x20u | 0x800u, 2},
      {kScanScanning, 20, 0, 0, 0x80C301C6u | 0x00237600u | kAlways, 2},
      {kScanAllPoints, 3, 0, 0, 0x80C301C6u | kAlways | 0x20u, 2},
      {kScanPaused, 3, 0, 0, 0x80C301D1u | 0x00237600u | kAlways | 0x20u, 2},
      {kScanPaused, 3, 2, 0, 0x80C301D7u | 0x00237600u | kAlways | 0x20u, 1},
      {kScanNoise, 3, 0, 0, 0x80C301F7u | 0x00237600u | kAlways | 0x20u, 2},
      {kScanVectorLitho, 3, 0, 0, 0x80C30039u | kAlways | 0x20u, 2},
      {kScanRepeat, 3, 1, 0, 0x80C300B7u | 0x00237600u | kAlways | 0x20u, 2},
      {kScanRepeat, 20, 0, 0, 0x80C300B6u | 0x00237600u | kAlways, 2},
  };
  for (const Case& c : cases) {
    // A row sets all four globals, so that it doesn't depend on the one before.
    ScanMode = c.state;
    AcqMode = c.acq;
    GrabRepeatCount = c.grab;
    StopAtEndOfScan = c.single;
    const auto r = Tick();
    SCOPED_TRACE(testing::Message() << "state " << c.state << " acq " << c.acq);
    // The mask is a signed field with its top bit set; the cast compares bit patterns instead of
    // negative numbers.
    EXPECT_EQ(static_cast<u32>(r.ControlMask), c.mask) << std::hex << r.ControlMask;
    EXPECT_EQ(r.ControlState23, c.word23);
    for (int w = 1; w <= 22; ++w) {
      // Words count from 1 and the array from 0. Word 18 is 3 in all these states, and word 23 has
      // a field of its own.
      const i32 want = w == 18 ? 3 : 1;
      EXPECT_EQ(r.ControlState[w - 1], want) << "word " << w;
    }
    const i32 lmc = stm_isScanning() ? 2 : 1;
    for (i32 s : r.LMCState) EXPECT_EQ(s, lmc);
    EXPECT_EQ(r.SPMScanModeState, 2);
  }
  GrabRepeatCount = 0;
  StopAtEndOfScan = 0;
}

TEST_F(StatusRecord, FurtherBitsAndWords) {
  qvSTM.stageMode = 2;  // STM stage: the AFM-only control goes
  qvSTM.afmMode = 1;
  ScanMode = kScanScanning;
  AcqMode = 13;  // a curve mode
  auto r = Tick();
  EXPECT_EQ(r.ControlState[20], 2) << "word 21 while a curve runs";
  EXPECT_EQ(static_cast<u32>(r.ControlMask) & 0x400u, 0x400u);
  AcqMode = 27;
  r = Tick();
  // None of the masks in the table above has this bit, so it comes from mode 27.
  EXPECT_EQ(static_cast<u32>(r.ControlMask) & 0x00100000u, 0x00100000u);
  ScanMode = kScanIdle;
  stm_setSPMScanMode(spmscan::kSkpm);
  r = Tick();
  // In the normal mode of the table this field was 2.
  EXPECT_EQ(r.SPMScanModeState, 1);
  stm_setSPMScanMode(spmscan::kNormal);
}

TEST_F(StatusRecord, CurrentReadingFreshOrRepeated) {
  ScanMode = kScanIdle;
  // A value no tick has read: finding it in the record proves that the last reading is repeated,
  // which state 2 marks. State 1 marks a fresh reading, and that is also stored as the last one.
  LastCurrentReading = -999.0;
  auto r = Tick();  // no controller: no reading
  EXPECT_EQ(r.CurrentReadingState, 2);
  EXPECT_EQ(r.CurrentReading, -999.0);
  Open("DT3016");
  r = Tick();
  EXPECT_EQ(r.CurrentReadingState, 1);
  EXPECT_EQ(LastCurrentReading, r.CurrentReading);
  stm_close();
  const f64 kept = LastCurrentReading;
  r = Tick();
  EXPECT_EQ(r.CurrentReadingState, 2);
  EXPECT_EQ(r.CurrentReading, kept);
}

TEST_F(StatusRecord, RecordLayout) {
  ScanMode = kScanIdle;
  wint_MainScanFunctionType r;
  // Filled with a pattern, so that a checked field the call leaves out doesn't pass as a plausible
  // 0.
  std::memset(&r, 0xAB, sizeof r);
  const std::int32_t result = dl_MainScanFunction1(&r);
  u8 bytes[124];
  std::memcpy(bytes, &r, sizeof bytes);
  // Read by byte offset, since a moved field would go unnoticed by name. Word 18 lies at 4 + 17 x
  // 4 = 72. The array of 22 words ends at 92, but word 23 only follows at 104.
  std::int32_t mask, w18, w23;
  std::memcpy(&mask, bytes + 0, 4);
  std::memcpy(&w18, bytes + 4 + 17 * 4, 4);
  std::memcpy(&w23, bytes + 104, 4);
  // The call returns the mask as well as storing it at the start of the record.
  EXPECT_EQ(mask, result);
  EXPECT_EQ(w18, 3);
  EXPECT_EQ(w23, 1);
}

}  // namespace
