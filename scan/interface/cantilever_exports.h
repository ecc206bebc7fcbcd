// scanlib's cantilever record: the cantilever numbers of the scanner
// calibration records with a name and the autotune settings, stored as the
// user setting "Cantilever Parameters" (440 bytes). proclib keeps a
// different record of the same name (vorlan/proclib.h).
#pragma once
#include <cstddef>

#include "base/types.h"
#include "vorlan/scanlib_settings.h"

#pragma pack(push, 1)
struct wint_CantileverParamType {
  char name[260];
  u16 forceCalValid;
  f64 springConstant;
  f64 deflectionSensitivity;
  f64 zeroDeflectionVoltage;  // V
  u16 frictionCalValid;
  f64 frictionZeroOffset;
  f64 frictionFactor1;
  f64 frictionFactor2;
  f64 frictionDivisor;
  u16 rmsCalValid;
  f64 rmsSensitivity;  // nm/V
  u16 fmdCalValid;
  f64 fmdOrigin;  // V
  AutotuneSettingParam autotune;
};
#pragma pack(pop)
static_assert(sizeof(wint_CantileverParamType) == 440);
static_assert(offsetof(wint_CantileverParamType, forceCalValid) == 260 &&
              offsetof(wint_CantileverParamType, springConstant) == 262 &&
              offsetof(wint_CantileverParamType, deflectionSensitivity) == 270 &&
              offsetof(wint_CantileverParamType, zeroDeflectionVoltage) == 278 &&
              offsetof(wint_CantileverParamType, frictionCalValid) == 286 &&
              offsetof(wint_CantileverParamType, frictionZeroOffset) == 288 &&
              offsetof(wint_CantileverParamType, frictionFactor1) == 296 &&
              offsetof(wint_CantileverParamType, frictionFactor2) == 304 &&
              offsetof(wint_CantileverParamType, frictionDivisor) == 312 &&
              offsetof(wint_CantileverParamType, rmsCalValid) == 320 &&
              offsetof(wint_CantileverParamType, rmsSensitivity) == 322 &&
              offsetof(wint_CantileverParamType, fmdCalValid) == 330 &&
              offsetof(wint_CantileverParamType, fmdOrigin) == 332 &&
              offsetof(wint_CantileverParamType, autotune) == 340);

inline constexpr const char* kCantileverSetting = "Cantilever Parameters";
