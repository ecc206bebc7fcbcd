// AFM modes as stored in data headers (`afmMode`) and kept by the amplifier
// unit, and the controller's SPM scan modes (`scanModeWord`): one bit each.
// Code compares these names, never the numbers.
#pragma once
#include <cstdint>

namespace vorlan::afm {

inline constexpr std::uint32_t kContact = 1;  // "AFM Contact"
inline constexpr std::uint32_t kAc = 2;       // "AFM AC"
inline constexpr std::uint32_t kNcAfm = 4;    // "NC-AFM"
inline constexpr std::uint32_t kFms = 8;      // "AFM FMS"
inline constexpr std::uint32_t kPhase = 16;   // "AFM Phase"

}  // namespace vorlan::afm

// The SPM scan mode word the controller scans in (stm_setSPMScanMode, the
// data header's `scanModeWord`); a mask of them offers the modes a sub-mode
// setting allows. The data header knows two further MFM variants that the
// controller of this system never scans in.
namespace vorlan::spmscan {

inline constexpr std::uint32_t kNormal = 1;   // plain imaging
inline constexpr std::uint32_t kVeAfm = 2;    // "VE-AFM"
inline constexpr std::uint32_t kLmFfm = 4;    // "LM-FFM"
inline constexpr std::uint32_t kSkpm = 8;     // Kelvin probe, "SKPM"
inline constexpr std::uint32_t kMfm16 = 16;   // an MFM variant of older data
inline constexpr std::uint32_t kMfm32 = 32;   // an MFM variant of older data
inline constexpr std::uint32_t kMfmPP = 64;   // "MFM(P-P)"
inline constexpr std::uint32_t kMfmLL = 128;  // "MFM(L-L)", the lift scan
inline constexpr std::uint32_t kScfm = 256;   // "SCFM"

}  // namespace vorlan::spmscan

namespace afm = vorlan::afm;
namespace spmscan = vorlan::spmscan;
