// The data sources the user may select for a measurement on this
// instrument, as a mask of data-source bits.
#pragma once
#include "base/types.h"

// With "/KOLT2": 0x401DBD while the amplifier unit is in its FM mode, else
// 0x1EBD; without it 0x1FBD. "/MORE " adds the pre-scan source 0x40000.
u32 GetFeatureMask();
