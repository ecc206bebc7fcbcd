// The Kelvin-probe (SKPM) autotune's parameter record, the host's and the
// library's copy of it, and the SKPM exports.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
struct wint_SKPMAutotuneParamType {
  std::int16_t mode;               // 0: 1 or 2, the oscillation set-up
  std::uint32_t kfmFilter;         // 2: KFM filter code
  std::uint32_t kfmGain;           // 6: KFM gain code
  std::uint32_t secondLockInMode;  // 10: of the SKPM lock-in signal control
  std::uint32_t sweepSource;       // 14: wint_SourceType bit read in the sweep
  float amplitude1;                // 18: set-point lowering in mode 1
  float amplitude2;                // 22: set-point lowering in mode 2
  float forceThreshold;            // 26
  float voltageWidth;              // 30: V
  float levelFactor1;              // 34
  float levelFactor2;              // 38
  float sweepCentre;               // 42: V
};
#pragma pack(pop)
static_assert(sizeof(wint_SKPMAutotuneParamType) == 46);
static_assert(offsetof(wint_SKPMAutotuneParamType, kfmFilter) == 2 &&
              offsetof(wint_SKPMAutotuneParamType, kfmGain) == 6 &&
              offsetof(wint_SKPMAutotuneParamType, secondLockInMode) == 10 &&
              offsetof(wint_SKPMAutotuneParamType, sweepSource) == 14 &&
              offsetof(wint_SKPMAutotuneParamType, amplitude1) == 18 &&
              offsetof(wint_SKPMAutotuneParamType, amplitude2) == 22 &&
              offsetof(wint_SKPMAutotuneParamType, forceThreshold) == 26 &&
              offsetof(wint_SKPMAutotuneParamType, voltageWidth) == 30 &&
              offsetof(wint_SKPMAutotuneParamType, levelFactor1) == 34 &&
              offsetof(wint_SKPMAutotuneParamType, levelFactor2) == 38 &&
              offsetof(wint_SKPMAutotuneParamType, sweepCentre) == 42);

// Fills the record with the defaults (and the library's copy with them).
VORLAN_EXPORT void dl_InitSKPMAutotuneParam(wint_SKPMAutotuneParamType* record);
// Copies the record into the library; with run, runs the SKPM autotune in
// its measurement window; then copies the library's record back (the bias
// found as the sweep centre, the voltage width).
VORLAN_EXPORT void dl_SKPMAutotune(wint_SKPMAutotuneParamType* record, bool run);
// 1 in the Kelvin-probe SPM scan mode, else 0.
VORLAN_EXPORT std::int32_t dl_IsSKPMMode();
// 0 in STM; in AFM 1 for the AC mode, 2 for the NC mode, 0 for the others.
VORLAN_EXPORT std::int16_t dl_GetAFMModeForSKPM();
