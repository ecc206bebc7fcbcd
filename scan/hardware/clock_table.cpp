/*
 * Builds the table of 64 sampling periods, finds the entry nearest to a wanted period, and checks
 * tables and parameter blocks read from stored bytes before they are used. The constructor
 * computes the entries in clock-code order and then sorts them by period, so an index is a
 * position in the sorted table and `code` leads back to the controller's number. Searches pick
 * their flag column through Candidate, and the Set methods leave their result in nCurrent, which
 * the GetCurrentClock methods read.
 */
#include "scan/hardware/clock_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "base/acquisition_modes.h"
#include "base/errors.h"

// LoadSPSParamBlock fills the block with memcpy, which is defined only for trivially copyable
// types.
static_assert(std::is_trivially_copyable_v<CSPSParamBlock>);

namespace {

constexpr f64 kBasePeriod = 1.66666666666667;
// Step factors; step 1 has no real period and sorts to the end.
constexpr f64 kStepFactor[8] = {1, 1e9, 2, 3, 4, 5, 6, 12};
constexpr f64 kPreferred[18] = {5,  6.67, 8.3, 10,  16.7, 20,  33,     50,  67,
                                83, 100,  167, 200, 333,  500, 666.67, 833, 1000};

void MakeLabel(char (&out)[CClockTable::kLabelSize], f64 period_us) {
  char text[96];
  if (period_us < 1000.0)
    std::snprintf(text, sizeof text, "%.2f us", period_us);
  else if (period_us < 1e6)
    std::snprintf(text, sizeof text, "%.2f ms", period_us / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.2f s", period_us / 1e6);
  std::memcpy(out, text, sizeof out);
  out[CClockTable::kLabelSize - 1] = '\0';
}

}  // namespace

// Entry 8 * d + s has the period of step s in decade d: code 19 is d = 2, s = 3, or 1.667 * 3 *
// 100 = 500 us. The memset leaves allowedNow and preferredNow at zero, so SetNearestCurrent has no
// candidates until they are filled.
CClockTable::CClockTable() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  nEntries = kEntries;
  nCurrent = 0;
  f64 factor = 1.0;
  for (int d = 0; d < 8; ++d) {
    for (int s = 0; s < 8; ++s) {
      const int i = 8 * d + s;
      period_us[i] = (kBasePeriod * kStepFactor[s]) * factor;
      MakeLabel(label[i], period_us[i]);
    }
    factor *= 10.0;
  }
  for (int i = 0; i < kEntries; ++i) {
    preferred[i] = 0;
    allowed[i] = i % 8 == 1 ? 0 : 1;
  }
  // Each listed period is rounded, so its nearest entry is marked; 8.3 finds 8.33 us. Passing 1
  // ignores the flags, which are still being set.
  for (f64 p : kPreferred) preferred[FindNearest(p, 1)] = 1;
  for (int i = 0; i < kEntries; ++i) code[i] = static_cast<u8>(i);
  // Straight insertion by period; each entry's code, flags and label move
  // with it.
  for (int i = 1; i < nEntries; ++i) {
    // Sorting is needed because the decades overlap: code 7 is 20 us but code 8 is 16.67 us. The
    // eight entries of step 1 end up at positions 56 to 63. A new per-entry column has to be
    // swapped here too.
    for (int j = i; j >= 1 && period_us[j - 1] > period_us[j]; --j) {
      const f64 p = period_us[j - 1];
      period_us[j - 1] = period_us[j];
      period_us[j] = p;
      for (u8* column : {code, allowed, preferred, allowedNow, preferredNow}) {
        const u8 t = column[j - 1];
        column[j - 1] = column[j];
        column[j] = t;
      }
      char t[kLabelSize];
      std::memcpy(t, label[j - 1], kLabelSize);
      std::memcpy(label[j - 1], label[j], kLabelSize);
      std::memcpy(label[j], t, kLabelSize);
    }
  }
  selector = 0;
  option1 = 0;
  option2 = 1;
}

f64 CClockTable::GetClock_us(i32 index) const {
  // Both limits are tested, since nEntries is a public field and could exceed the arrays.
  if (index < 0 || index >= nEntries || index >= kEntries) {
    ReportError(kInternalError, "GetClock_us ind=%d", index);
    return 1000.0;
  }
  return period_us[index];
}
f64 CClockTable::GetClock_ms(i32 index) const { return GetClock_us(index) / 1000.0; }
f64 CClockTable::GetClock_s(i32 index) const { return GetClock_us(index) / 1e6; }

// The current index comes from settings and from direct writes of the macro
// engine; one outside the table is reported rather than read past the end.
f64 CClockTable::GetCurrentClock_us() const { return GetClock_us(nCurrent); }
f64 CClockTable::GetCurrentClock_ms() const { return GetCurrentClock_us() / 1000.0; }
f64 CClockTable::GetCurrentClock_s() const { return GetCurrentClock_us() / 1e6; }

// Translates a sorted position into the clock code; position 1 is 3.33 us and returns code 2.
u8 CClockTable::GetEntryFlag(i16 index) const {
  if (index < 0 || index >= kEntries) {
    ReportError(kInternalError, "GetEntryFlag ind=%d", index);
    return 0;
  }
  return code[index];
}

bool CClockTable::Candidate(int i, bool now) const {
  if (selector) return (now ? allowedNow[i] : allowed[i]) != 0;
  return (now ? preferredNow[i] : preferred[i]) != 0;
}

// Compares relative distances, each divided by the entry's own period. For 26 us, 33.33 us is off
// by 0.22 and 20 us by 0.3, so 33.33 us wins although 20 us is closer in microseconds. On a tie
// the earlier entry stays. If nothing matches, as with a period that is not a number, a flag
// search falls back to the first candidate, or to the last entry when there is none.
i32 CClockTable::FindNearest(f64 period, u8 all_entries) const {
  const int count = nEntries >= 1 && nEntries <= kEntries ? nEntries : kEntries;
  f64 best = 1e99;
  i32 found = -1;
  for (int i = 0; i < count; ++i) {
    if (!all_entries && !Candidate(i, false)) continue;
    const f64 d = AbsValue((period - period_us[i]) / period_us[i]);
    if (best > d) {
      best = d;
      found = i;
    }
  }
  if (found >= 0) return found;
  if (all_entries) return 0;
  for (int i = 0; i < count; ++i)
    if (Candidate(i, false)) return i;
  return count - 1;
}

i32 CClockTable::SetNearest(f64 period) {
  nCurrent = FindNearest(period, 0);
  return nCurrent;
}

// Does the same search over the Now flags. Without a match nCurrent keeps its value, unless that
// lies outside the table; then the first candidate is taken, or the last entry if there is none.
i32 CClockTable::SetNearestCurrent(f64 period) {
  const int count = nEntries >= 1 && nEntries <= kEntries ? nEntries : kEntries;
  f64 best = 1e99;
  for (int i = 0; i < count; ++i) {
    if (!Candidate(i, true)) continue;
    const f64 d = AbsValue((period - period_us[i]) / period_us[i]);
    if (best > d) {
      best = d;
      nCurrent = i;
    }
  }
  if (nCurrent < 0 || nCurrent >= count) {
    nCurrent = count - 1;
    for (int i = 0; i < count; ++i) {
      if (Candidate(i, true)) {
        nCurrent = i;
        break;
      }
    }
  }
  return nCurrent;
}

bool CClockTable::IsValid() const {
  if (nEntries != kEntries || nCurrent < 0 || nCurrent >= kEntries) return false;
  for (const auto& text : label)
    if (!std::memchr(text, '\0', kLabelSize)) return false;
  return true;
}

CSPSDisplay::CSPSDisplay() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

CSPSParamBlock::CSPSParamBlock() {
  // The tables are built by their constructors; every other byte is zero
  // until settings or the start-up defaults fill it.
  invertedFlag = 0;
  mappingPoints = 0;
  SPSAcqMode = 0;
  hostSetting = 0;
  std::memset(reserved17203, 0, sizeof reserved17203);
  for (CSPSCurveParam* c : {&iv, &is, &fc, &ffc}) {
    c->nPoints = 0;
    c->rampStart = c->rampEnd = 0.0;
    c->directionIndex = c->curveCount = c->gainOrFlag = c->dataSource = 0;
  }
  // Handled apart from the loop because the S-V record is a different type without gainOrFlag.
  sv.nPoints = 0;
  sv.rampStart = sv.rampEnd = 0.0;
  sv.directionIndex = sv.curveCount = sv.dataSource = 0;
}

// The pointer leads into this block, so changes through it change the block's own table. SPS
// mapping has no table of its own and gives null.
CClockTable* CSPSParamBlock::ClockOfMode(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return &iv.clock;
    case acq::kSVCurve: return &sv.clock;
    case acq::kISCurve: return &is.clock;
    case acq::kForceCurve: return &fc.clock;
    case acq::kFrictionForceCurve: return &ffc.clock;
    default: return nullptr;
  }
}

bool CSPSParamBlock::IsValid() const {
  return iv.clock.IsValid() && sv.clock.IsValid() && is.clock.IsValid() && fc.clock.IsValid() &&
         ffc.clock.IsValid();
}

bool LoadSPSParamBlock(CSPSParamBlock& target, const void* bytes, std::size_t size) {
  if (bytes && size == sizeof(CSPSParamBlock)) {
    // The bytes are checked in a separate copy, so a rejected block never touches `target`, which
    // may be the live one.
    auto* copy = new CSPSParamBlock;
    std::memcpy(static_cast<void*>(copy), bytes, size);
    const bool ok = copy->IsValid();
    if (ok) std::memcpy(static_cast<void*>(&target), copy, size);
    delete copy;
    if (ok) return true;
  }
  ReportError(err::kConfigurationRead);
  return false;
}

bool LoadClockIndex(u8& index, i32 stored) {
  if (stored < 0 || stored >= CClockTable::kEntries) {
    ReportError(err::kConfigurationRead);
    return false;
  }
  index = static_cast<u8>(stored);
  return true;
}
