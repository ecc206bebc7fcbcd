// The sampling-clock tables: the 64 sampling periods the controller offers
// (eight decades of eight steps from 1.66666666666667 us), each with the
// 6-bit clock code of the controller's clock register, a display label and
// selection flags; and the spectroscopy parameter block that keeps one table
// per curve mode. Both are stored byte for byte in the settings ("SPS
// Parameters"), so their layouts are fixed.
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)

class CClockTable {
 public:
  static constexpr int kEntries = 64;
  static constexpr int kLabelSize = 40;

  CClockTable();

  f64 GetClock_us(i32 index) const;  // 0x8003 "GetClock_us ind=%d" and 1000.0 outside
  f64 GetClock_ms(i32 index) const;
  f64 GetClock_s(i32 index) const;
  f64 GetCurrentClock_us() const;
  f64 GetCurrentClock_ms() const;
  f64 GetCurrentClock_s() const;
  u8 GetEntryFlag(i16 index) const;  // the entry's clock code
  i32 FindNearest(f64 period_us, u8 all_entries) const;
  i32 SetNearest(f64 period_us);
  i32 SetNearestCurrent(f64 period_us);
  f64 AbsValue(f64 v) const { return v < 0.0 ? -v : v; }

  // True when a table read from stored bytes can be used: 64 entries, the
  // current index in range, every label terminated.
  bool IsValid() const;

  i32 nEntries;
  i32 nCurrent;
  u8 code[kEntries];
  char label[kEntries][kLabelSize];
  f64 period_us[kEntries];
  u8 allowed[kEntries];
  u8 preferred[kEntries];
  u8 allowedNow[kEntries];
  u8 preferredNow[kEntries];
  u8 selector;  // 1: searches use the allowed flags, 0: the preferred ones
  u8 option1;   // meaning belongs to the embedding record
  u8 option2;

 private:
  // The candidate flag of entry i for a search.
  bool Candidate(int i, bool now) const;
};

static_assert(sizeof(CClockTable) == 3403);
static_assert(offsetof(CClockTable, nEntries) == 0 && offsetof(CClockTable, nCurrent) == 4 &&
              offsetof(CClockTable, code) == 8 && offsetof(CClockTable, label) == 72 &&
              offsetof(CClockTable, period_us) == 2632 && offsetof(CClockTable, allowed) == 3144 &&
              offsetof(CClockTable, preferred) == 3208 &&
              offsetof(CClockTable, allowedNow) == 3272 &&
              offsetof(CClockTable, preferredNow) == 3336 &&
              offsetof(CClockTable, selector) == 3400 && offsetof(CClockTable, option1) == 3401 &&
              offsetof(CClockTable, option2) == 3402);

// One spectroscopy curve's parameters (I-V, I-S, force and friction-force
// curves).
struct CSPSCurveParam {
  CClockTable clock;  // its current entry is the curve's clock
  u32 nPoints;
  f64 rampStart;
  f64 rampEnd;
  u32 directionIndex;  // 0..2
  u32 curveCount;
  u32 gainOrFlag;  // I-V, I-S: preamplifier gain; force curve: Z-limit flag
  u32 dataSource;  // a wint_SourceType bit
};
static_assert(sizeof(CSPSCurveParam) == 3439);
static_assert(offsetof(CSPSCurveParam, nPoints) == 3403 &&
              offsetof(CSPSCurveParam, rampStart) == 3407 &&
              offsetof(CSPSCurveParam, rampEnd) == 3415 &&
              offsetof(CSPSCurveParam, directionIndex) == 3423 &&
              offsetof(CSPSCurveParam, curveCount) == 3427 &&
              offsetof(CSPSCurveParam, gainOrFlag) == 3431 &&
              offsetof(CSPSCurveParam, dataSource) == 3435);

// The S-V curve: its data source stands where the others keep the gain.
struct CSPSSVParam {
  CClockTable clock;
  u32 nPoints;
  f64 rampStart;
  f64 rampEnd;
  u32 directionIndex;
  u32 curveCount;
  u32 dataSource;
};
static_assert(sizeof(CSPSSVParam) == 3435 && offsetof(CSPSSVParam, dataSource) == 3431);

// Point spectroscopy during a scan (`psps`).
class CSPSDisplay {
 public:
  CSPSDisplay();
  u8 on;
  u8 usable;
  u32 PSPSImageSize;  // 1, 2, 4 or 8: 64 .. 512 pixels a side
  u32 pointMode;      // 1 free list, 4: 4 x 4 grid, else 8 x 8 grid
  i32 rect[4];        // left, top, right, bottom
  i32 x[64];
  i32 y[64];
  i32 nPoints;
  u32 buttonState[5];
};
static_assert(sizeof(CSPSDisplay) == 562);
static_assert(offsetof(CSPSDisplay, PSPSImageSize) == 2 && offsetof(CSPSDisplay, pointMode) == 6 &&
              offsetof(CSPSDisplay, rect) == 10 && offsetof(CSPSDisplay, x) == 26 &&
              offsetof(CSPSDisplay, y) == 282 && offsetof(CSPSDisplay, nPoints) == 538 &&
              offsetof(CSPSDisplay, buttonState) == 542);

class CSPSParamBlock {
 public:
  CSPSParamBlock();

  // The clock table of a curve mode (12 I-V .. 16 friction force), or null.
  CClockTable* ClockOfMode(i32 mode);
  // True when every embedded table is usable (see CClockTable::IsValid).
  bool IsValid() const;

  CSPSCurveParam iv;   // mode 12
  CSPSSVParam sv;      // mode 13
  CSPSCurveParam is;   // mode 14
  CSPSCurveParam fc;   // mode 15
  CSPSCurveParam ffc;  // mode 16
  u16 invertedFlag;    // handed to the host inverted
  u32 mappingPoints;   // 128 by default
  u32 SPSAcqMode;
  u16 hostSetting;
  u8 reserved17203[4];
  CSPSDisplay psps;
};
static_assert(sizeof(CSPSParamBlock) == 17769);
static_assert(offsetof(CSPSParamBlock, iv) == 0 && offsetof(CSPSParamBlock, sv) == 3439 &&
              offsetof(CSPSParamBlock, is) == 6874 && offsetof(CSPSParamBlock, fc) == 10313 &&
              offsetof(CSPSParamBlock, ffc) == 13752 &&
              offsetof(CSPSParamBlock, invertedFlag) == 17191 &&
              offsetof(CSPSParamBlock, mappingPoints) == 17193 &&
              offsetof(CSPSParamBlock, SPSAcqMode) == 17197 &&
              offsetof(CSPSParamBlock, hostSetting) == 17201 &&
              offsetof(CSPSParamBlock, reserved17203) == 17203 &&
              offsetof(CSPSParamBlock, psps) == 17207);

#pragma pack(pop)

// The live clock table of the image scan and the live spectroscopy block.
extern CClockTable& ScanClockTable;
extern CSPSParamBlock& sts_param;

// Takes a spectroscopy block read from stored bytes: only a block of the
// right size whose tables are all usable replaces `target`; anything else
// leaves it as it was and reports 0x801A. True when taken.
bool LoadSPSParamBlock(CSPSParamBlock& target, const void* bytes, std::size_t size);
// A clock index read from stored bytes: 0..63 is taken into `index`; any
// other value leaves it and reports 0x801A. True when taken.
bool LoadClockIndex(u8& index, i32 stored);
