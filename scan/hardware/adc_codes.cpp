/*
 * Converts codes by flipping or subtracting the half-scale bit, with the board type or its A/D
 * resolution read afresh on each call that depends on it.
 */
#include "scan/hardware/adc_codes.h"

#include "base/errors.h"
#include "scan/hardware/daq_board.h"

u16 ADC2obin(u16 word) {
  switch (DAQBoard.type) {
    case kDT2821: return static_cast<u16>((word & 0xFFF) ^ 0x800);
    case kDT2827:
    case kDT3016:
    case kDT3034: return static_cast<u16>(word ^ 0x8000);
    default: ReportError(kInternalError, "ADC2obin %d", DAQBoard.type); return 0;
  }
}

u16 Signed2OffsetBinary16(i32 code) { return static_cast<u16>(code ^ 0x8000); }
i32 OffsetBinary2Signed16(i32 code) { return code - 32768; }
u16 Signed2OffsetBinary12(i32 code) { return static_cast<u16>((code & 0xFFF) ^ 0x800); }
i32 OffsetBinary2Signed12(i32 code) { return code - 2048; }

namespace {
// A resolution outside 1..31 counts as 16, which keeps the shifts below 32 bits, where they would
// be undefined.
i32 Resolution() {
  const i32 n = DAQBoard.ad_format.resolution;
  return n >= 1 && n <= 31 ? n : 16;
}
}  // namespace

// At 12 bits, -1 gives 0xFFF ^ 0x800 = 0x7FF; OffsetBinary2SignedN turns that back into 2047 -
// 2048 = -1.
u32 Signed2OffsetBinaryN(i32 code) {
  const i32 n = Resolution();
  const u32 half = 1u << (n - 1), mask = (1u << n) - 1u;
  return (static_cast<u32>(code) ^ half) & mask;
}

i32 OffsetBinary2SignedN(i32 code) {
  const i32 n = Resolution();
  const u32 mask = (1u << n) - 1u;
  return static_cast<i32>(static_cast<u32>(code) & mask) - (1 << (n - 1));
}
