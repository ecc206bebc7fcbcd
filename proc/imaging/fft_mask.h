// The FFT filter's mask: one w x h block of bytes (0 outside the mask) held
// from its making until it is freed; w = h = 0 while there is none.
#pragma once
#include "base/types.h"

// Makes a cleared mask; sizes outside 32..4096 are reported (0x8003) and
// become 128 x 128; an existing mask is reported and kept. Returns whether
// a mask exists afterwards.
bool GetMaskMem(i32 w, i32 h);
void FreeMaskMem();
bool IsMaskAllocated();
// The mask's bytes and size (null and 0 x 0 without one).
u8* MaskData();
i32 MaskWidth();
i32 MaskHeight();
