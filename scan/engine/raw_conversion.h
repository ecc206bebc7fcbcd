// Conversions between the instrument's raw codes and values.
#pragma once
#include "base/types.h"

// One A/D code as a signed value: offset-binary codes (board encoding 200)
// through OffsetBinary2SignedN, others unchanged.
i32 ConvertADCEncoding(i32 code);
