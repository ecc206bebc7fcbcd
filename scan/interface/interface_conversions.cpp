/*
 * Turns codes and bit masks the host uses into the ones the library uses, and back, through
 * switches and small tables. A code outside a table is generally reported as an internal error and
 * answered with a usable default, so callers always get a value. The mask functions read shared
 * option flags and the current mode at the time of the call, so the same arguments can give
 * another answer once those change. The coarse-stage pair shares one span check and returns
 * nothing instead of a default when no position can be worked out.
 */
#include "scan/interface/interface_conversions.h"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "base/afm_modes.h"
#include "base/errors.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/stored_blocks.h"

namespace {

// Each code must lie in 0..31, since it is used as a shift count on a 32-bit value. Codes({17, 18,
// 19}) gives 0xE0000.
constexpr u32 Codes(std::initializer_list<int> codes) {
  u32 mask = 0;
  for (int code : codes) mask |= 1u << code;
  return mask;
}

// Both ends are included: CodeRange(5, 9) sets bits 5 to 9, which is 0x3E0. A first above last
// gives an empty mask.
constexpr u32 CodeRange(int first, int last) {
  u32 mask = 0;
  for (int code = first; code <= last; ++code) mask |= 1u << code;
  return mask;
}

}  // namespace

u32 Int2PreampGainType(i32 gain) {
  switch (gain) {
    case 1: return 1;
    case 10: return 2;
    case 100: return 4;
  }
  ReportError(kInternalError, "Int2PreampGainType %d", gain);
  return 2;
}

i32 PreampGainType2Int(u32 type) {
  switch (type) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
  }
  ReportError(kInternalError, "PreampGainType2Int %d", static_cast<int>(type));
  return 10;
}

u32 SPMParamSource_n2Src(i32 n) {
  static constexpr u32 kSources[kSourceIndexCount] = {1, 16, 32,   128,  256, 512,
                                                      4, 8,  1024, 2048, 4096};
  // The range check comes before both the KOLT2 cases and the table, so a bad index never reads
  // outside kSources.
  if (n < 0 || n >= kSourceIndexCount) {
    ReportError(kInternalError, "SPMParamSource_n2Src n=%d", n);
    return 1;
  }
  // Only indices 4 and 5 differ with this unit; the others fall through to the table. Outside FM
  // mode index 4 gives 512, the value that index 5 has in the table.
  if (Kolt2Flag.load() != 0) {
    if (n == 4) return KOLTParam.IsFMMode() ? 256 : 512;
    if (n == 5) return 0x400000;
  }
  return kSources[n];
}

i32 ConvertSPSRampDirecType2Int(i32 type) {
  switch (type) {
    case 1:
    case 8: return 0;
    case 2:
    case 16: return 1;
    case 4: return 2;
  }
  ReportError(kInternalError, "ConvertSPSRampDirecType2Int %d", type);
  return 0;
}

i32 LockInAmpParamIndex(u32 spm_scan_mode) {
  switch (spm_scan_mode) {
    case spmscan::kNormal:
    case spmscan::kMfmPP:
    case spmscan::kMfmLL: return 0;
    case spmscan::kVeAfm: return 1;
    case spmscan::kLmFfm: return 2;
    case spmscan::kSkpm: return 3;
    case spmscan::kScfm: return 4;
  }
  ReportError(kInternalError, "LockInAmpParamIndex %d", static_cast<int>(spm_scan_mode));
  return 0;
}

i16 GetColurLUTIndex(i16 choice) {
  static constexpr i16 kEntries[] = {16, 17, 18, 21, 22, 23, 26, 27, 30, 32,
                                     0,  7,  8,  9,  10, 11, 12, 13, 14};
  // The limit follows the size of the table, so entries may be appended without touching the
  // check. Choice 9 gives 32 and choice 10 gives 0.
  if (choice >= 0 && choice < static_cast<i16>(std::size(kEntries))) return kEntries[choice];
  ReportError(kInternalError, "GetColurLUTIndex (%d)", static_cast<int>(choice));
  return 0;
}

u32 SubModeToCode(u32 spm_mode_setting) {
  switch (spm_mode_setting) {
    case 1: return 1;
    case 2:
    case 4: return 2;
    case 3: return 23;
    case 5: return 4;
  }
  return 0;
}

// The empty mask is tested first because countr_zero(0) is 32, which is no bit index. A result of
// 0 therefore means either bit 0 or no bit at all.
i32 LowestSetBitIndex(u32 mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

// For 0x50 there are 25 leading zeros, so the result is 31 - 25 = 6. Without the test an empty
// mask would give -1.
i32 HighestSetBitIndex(u32 mask) { return mask == 0 ? 0 : 31 - std::countl_zero(mask); }

u32 GetValidSubModes(i16 spm_mode_setting) {
  const bool lockin = LockInOnComFlag.load() != 0;
  using namespace spmscan;
  // The MFM sub-modes do not depend on the lock-in: settings 2 to 5 offer them even when it is
  // absent.
  const u32 extended = OptionFlag.ExtSubModeOption != 0 ? kMfmPP | kMfmLL : kMfmPP;
  switch (spm_mode_setting) {
    case 0: return kNormal;
    case 1: return lockin ? kNormal | kVeAfm | kLmFfm : kNormal;
    case 2:
    case 4: return (lockin ? kNormal | kVeAfm | kSkpm : kNormal) | extended;
    case 3: return (lockin ? kNormal | kVeAfm | kLmFfm | kSkpm : kNormal) | extended;
    case 5: return (lockin ? kNormal | kSkpm : kNormal) | extended;
  }
  return 0;
}

u32 GetValidAcqModes(i32 active_dialogue, i16 filter) {
  const bool psps = PspsFlag.load() != 0;
  u32 mask = 0;
  switch (active_dialogue) {
    case 1:
      // In a scan mode other than normal, with SPMMode not 3, only codes 17 to 19 remain;
      // otherwise the wide list applies, with code 25 added when PspsFlag is set.
      if (stm_getSPMScanMode() != spmscan::kNormal && SPMModeSetting.SPMMode != 3) {
        mask = Codes({17, 18, 19});
      } else {
        mask = CodeRange(5, 9) | CodeRange(17, 23) | Codes({27, 28});
        if (psps) mask |= Codes({25});
      }
      break;
    case 2: mask = Codes({6, 10, 16, 17}); break;
    case 4:
    case 4096: mask = Codes({6, 17}); break;
    case 8: mask = Codes({6, 13, 15, 17}); break;
    case 32: mask = Codes({2}); break;
    case 64: mask = Codes({3, 31}); break;
    case 128: mask = Codes({0}); break;
    case 256: mask = Codes({1}); break;
    case 512: mask = Codes({30}); break;
    case 1024:
    case 2048: mask = Codes({6}); break;
    default: ReportError(kInternalError, "GetValidAcqModes ad=%d", active_dialogue); return 0;
  }
  // The two branches for filter 1 differ only in code 25, which survives when PspsFlag is set. For
  // dialogue 2, filter 1 leaves codes 6 and 17, and filter 2 leaves code 10.
  if (filter == 1) {
    if (psps)
      mask &= ~Codes({10, 11, 12, 14, 15, 16, 24, 26});
    else
      mask &= CodeRange(0, 9) | Codes({13}) | CodeRange(17, 23) | CodeRange(27, 31);
  } else if (filter == 2) {
    mask &= Codes({10, 11, 12, 14, 15, 27});
  }
  return mask;
}

namespace {

// The axis's sensor span, or nothing when the axis is unknown or its
// calibration gives no span to divide by.
std::optional<f64> CoarseStageSpan(i16 stage, f64* lower) {
  if (stage < 0 || stage > 2) {
    ReportError(kInternalError, "CoarseStage stage=%d", static_cast<int>(stage));
    return std::nullopt;
  }
  *lower = CoarseStageAdvParam.limit[stage][0];
  const f64 span = CoarseStageAdvParam.limit[stage][1] - *lower;
  if (!std::isfinite(span) || span == 0.0) return std::nullopt;
  return span;
}

}  // namespace

std::optional<f64> CoarseStageMmToV(f64 mm, i16 stage) {
  f64 lower = 0.0;
  const std::optional<f64> span = CoarseStageSpan(stage, &lower);
  if (!span || !std::isfinite(mm)) return std::nullopt;
  // The lower limit maps to -10 V and the upper one to +10 V. With limits 0 and 100, 25 mm gives
  // 0.25 * 20 - 10 = -5 V, or +5 V on axis 0, whose sign is turned.
  const f64 volts = (mm - lower) / *span * 20.0 - 10.0;
  return stage == 0 ? -volts : volts;
}

std::optional<f64> CoarseStageVToMm(f64 volts, i16 stage) {
  f64 lower = 0.0;
  const std::optional<f64> span = CoarseStageSpan(stage, &lower);
  if (!span || !std::isfinite(volts)) return std::nullopt;
  const f64 mm = volts / *span * CoarseStageAdvParam.travel[stage];
  // A finite voltage over a very small span can still overflow, so the result is checked as well
  // as the inputs.
  if (!std::isfinite(mm)) return std::nullopt;
  return mm;
}
