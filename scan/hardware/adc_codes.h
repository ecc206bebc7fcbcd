// Conversions of A/D and D/A codes between offset binary and two's
// complement, at 16 and 12 bits and at the board's A/D resolution.
#pragma once
#include "base/types.h"

// Raw A/D word to offset binary by board type (12 bits on a DT2821);
// another type reports 0x8003 "ADC2obin %d" and gives 0.
u16 ADC2obin(u16 word);

u16 Signed2OffsetBinary16(i32 code);  // code XOR 0x8000
i32 OffsetBinary2Signed16(i32 code);  // code - 32768
u16 Signed2OffsetBinary12(i32 code);  // (code AND 0xFFF) XOR 0x800
i32 OffsetBinary2Signed12(i32 code);  // code - 2048
// The same at the A/D resolution n of the board.
u32 Signed2OffsetBinaryN(i32 code);
i32 OffsetBinary2SignedN(i32 code);
