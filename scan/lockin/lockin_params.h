// The lock-in amplifier's parameter blocks, kept per model in the user
// settings file: the scan-option block (its live pair of LockInSettings)
// as "Opt7265" / "Opt5110" and the five stored pairs, one per scan-option
// mode, as "LIA7265" / "LIA5110". The lock-in link reads them when it opens
// (LoadLIAParams) and writes them back when it closes (SaveLIAParams).
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
// The library's copy of one lock-in's settings (134 bytes).
struct LockInSettings {
  i16 enabled;          // 0: configured and answering
  u8 carried2[4];       // 2
  f64 sensitivity;      // 6, V
  f64 timeConstant;     // 14, s
  f64 referencePhase;   // 22, degrees
  f64 oscFrequency;     // 30, kHz
  f64 oscLevel;         // 38, V
  u32 outputType;       // 46: 1 or 2
  u32 filterType;       // 50: 1..3
  f64 filterFrequency;  // 54, kHz
  u32 lineRejection;    // 62: 1..4
  u16 autoTracking;     // 66
  u32 referenceSource;  // 68: 1..3
  u16 mode2F;           // 72
  u16 slope12dB;        // 74
  u16 expand;           // 76
  u32 dynamicReserve;   // 78: 1..3
  u16 offsetOn;         // 82
  f64 offset1;          // 84, fraction of full scale
  f64 offset2;          // 92
  // Six settings the host edits with the scan options.
  f64 hostValue1;  // 100
  f64 hostValue2;  // 108
  f64 hostValue3;  // 116
  u16 hostWord;    // 124
  u32 hostFlag1;   // 126
  u32 hostFlag2;   // 130
};
static_assert(sizeof(LockInSettings) == 134);
static_assert(
    offsetof(LockInSettings, carried2) == 2 && offsetof(LockInSettings, sensitivity) == 6 &&
    offsetof(LockInSettings, timeConstant) == 14 &&
    offsetof(LockInSettings, referencePhase) == 22 &&
    offsetof(LockInSettings, oscFrequency) == 30 && offsetof(LockInSettings, oscLevel) == 38 &&
    offsetof(LockInSettings, outputType) == 46 && offsetof(LockInSettings, filterType) == 50 &&
    offsetof(LockInSettings, filterFrequency) == 54 &&
    offsetof(LockInSettings, lineRejection) == 62 && offsetof(LockInSettings, autoTracking) == 66 &&
    offsetof(LockInSettings, referenceSource) == 68 && offsetof(LockInSettings, mode2F) == 72 &&
    offsetof(LockInSettings, slope12dB) == 74 && offsetof(LockInSettings, expand) == 76 &&
    offsetof(LockInSettings, dynamicReserve) == 78 && offsetof(LockInSettings, offsetOn) == 82 &&
    offsetof(LockInSettings, offset1) == 84 && offsetof(LockInSettings, offset2) == 92 &&
    offsetof(LockInSettings, hostValue1) == 100 && offsetof(LockInSettings, hostValue2) == 108 &&
    offsetof(LockInSettings, hostValue3) == 116 && offsetof(LockInSettings, hostWord) == 124 &&
    offsetof(LockInSettings, hostFlag1) == 126 && offsetof(LockInSettings, hostFlag2) == 130);

// The scan-option block: a 36-byte head, the live pair, 10 further bytes.
struct LIAOptionBlock {
  u8 head[36];
  LockInSettings live[2];
  u8 tail[10];
};
static_assert(sizeof(LIAOptionBlock) == 314);
static_assert(offsetof(LIAOptionBlock, live) == 36 && offsetof(LIAOptionBlock, tail) == 304);

// The five stored pairs.
inline constexpr int kLIAStoredPairs = 5;
struct LIAParamBlock {
  LockInSettings pair[kLIAStoredPairs][2];
};
static_assert(sizeof(LIAParamBlock) == 1340);
#pragma pack(pop)

// The current blocks (of the model the device options select).
extern LIAOptionBlock LIAOptions;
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
