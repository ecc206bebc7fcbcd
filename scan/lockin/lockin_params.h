// The lock-in amplifier's parameter blocks, kept per model in the user
// settings file: the scan-option block (its live pair of LockInSettings)
// as "Opt7265" / "Opt5110" and the five stored pairs, one per scan-option
// mode, as "LIA7265" / "LIA5110". The lock-in link reads them when it opens
// (LoadLIAParams) and writes them back when it closes (SaveLIAParams).
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/scanlib_params.h"

#pragma pack(push, 1)
// The five stored pairs.
inline constexpr int kLIAStoredPairs = 5;
struct LIAParamBlock {
  LockInSettings pair[kLIAStoredPairs][2];
};
static_assert(sizeof(LIAParamBlock) == 1340);
#pragma pack(pop)

// The current blocks (of the model the device options select): the
// library's copy of the scan-option record, whose two lock-in blocks are the
// live settings every lock-in command stores, and the stored pairs.
extern wint_SPMParamScanOptionType LIAOptions;
extern LIAParamBlock LIAParams;

// Reads both blocks of the selected model (nothing for a model other than
// 7265 and 5110) and returns how many were read (0 to 2). For the 7265 the
// time constant of every record is then limited: at most 0.00064 s with the
// fast option, at least 0.005 s without. Every stored record's enabled
// field gets the lock-in-on-COM option.
i32 LoadLIAParams();
// Writes both blocks of the selected model.
void SaveLIAParams();
// When nothing can be read: writes the current blocks as the 5110's and
// default blocks as the 7265's, then reads again.
void InitialiseLIAParams();
