// AFM modes as stored in data headers (`afmMode`) and kept by the amplifier
// unit: one bit each. Code compares these names, never the numbers.
#pragma once
#include <cstdint>

namespace vorlan::afm {

inline constexpr std::uint32_t kContact = 1;  // "AFM Contact"
inline constexpr std::uint32_t kAc = 2;       // "AFM AC"
inline constexpr std::uint32_t kNcAfm = 4;    // "NC-AFM"
inline constexpr std::uint32_t kFms = 8;      // "AFM FMS"
inline constexpr std::uint32_t kPhase = 16;   // "AFM Phase"

}  // namespace vorlan::afm

namespace afm = vorlan::afm;
