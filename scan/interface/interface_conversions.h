// Translations between the host's interface codes and the library's own:
// preamplifier gain types, the signal-source indices of the host's source
// record, ramp directions, lock-in parameter blocks, sub-mode codes, bit
// indices of masks; the masks of the sub-modes and acquisition codes a
// dialogue may offer; and the coarse stage's millimetres and volts. A code
// outside a table is reported as a program error and gives the default the
// comment names.
#pragma once
#include <optional>

#include "base/types.h"

// Preamplifier gain 1, 10, 100 -> type 1, 2, 4 (else "Int2PreampGainType
// %d", 2) and back (else "PreampGainType2Int %d", 10).
u32 Int2PreampGainType(i32 gain);
i32 PreampGainType2Int(u32 type);

// The data-source bit of source index 0..10 of the host's source record:
// 1, 16, 32, 128, 256, 512, 4, 8, 1024, 2048, 4096; with "/KOLT2" index 4
// is 256 only in the amplifier unit's FM mode (else 512) and index 5 is
// 0x400000. Another index reports "SPMParamSource_n2Src n=%d" and gives 1.
inline constexpr int kSourceIndexCount = 11;
u32 SPMParamSource_n2Src(i32 n);

// Ramp direction type 1 or 8 -> 0, 2 or 16 -> 1, 4 -> 2; another reports
// "ConvertSPSRampDirecType2Int %d" and gives 0.
i32 ConvertSPSRampDirecType2Int(i32 type);

// The lock-in parameter block of an SPM scan mode: 1, 64, 128 -> 0, 2 -> 1,
// 4 -> 2, 8 -> 3, 256 -> 4; another reports "LockInAmpParamIndex %d" and
// gives 0. (The lock-in signal control's own index, which reports nothing,
// is LIASignalControlIndex.)
i32 LockInAmpParamIndex(u32 spm_scan_mode);

// The palette entry of the host's overlay colour choice 0..18: 16, 17, 18,
// 21, 22, 23, 26, 27, 30, 32, 0, 7, 8, ... 14; another reports
// "GetColurLUTIndex (%d)" and gives 0.
i16 GetColurLUTIndex(i16 choice);

// The sub-mode code of an SPM mode setting: 0 -> 0, 1 -> 1, 2 and 4 -> 2,
// 3 -> 23, 5 -> 4, others 0.
u32 SubModeToCode(u32 spm_mode_setting);

// Index of the lowest / highest set bit of a mask; 0 for an empty mask.
i32 LowestSetBitIndex(u32 mask);
i32 HighestSetBitIndex(u32 mask);

// The sub-modes an SPM mode setting 0..5 offers (0 for another): the lock-in
// adds sub-modes when it is on a COM port, the extended sub-mode option
// adds 128.
u32 GetValidSubModes(i16 spm_mode_setting);

// The host acquisition codes (bit n = code n) the dialogue may offer, after
// the filter: 1 keeps the imaging codes, 2 only the spectroscopy ones, other
// values change nothing. An unknown dialogue reports "GetValidAcqModes
// ad=%d" and gives 0.
u32 GetValidAcqModes(i32 active_dialogue, i16 filter);

// The coarse stage's calibrated sensor range of an axis (0 X, 1 Y, 2 Z):
// millimetres to the displayed -10..+10 V (negated for X) and volts to
// millimetres. Nothing when the axis's two limits are equal or either
// value is not finite: the caller shows the position as unknown.
std::optional<f64> CoarseStageMmToV(f64 mm, i16 stage);
std::optional<f64> CoarseStageVToMm(f64 volts, i16 stage);
