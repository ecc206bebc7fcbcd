// The cantilever dialogue's record: kept as a user setting and copied into
// the cantilever section of every scanner's calibration, where the force
// and amplitude calculators read it.
#include "scan/interface/cantilever_exports.h"

#include <cstring>

#include "base/strings.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/settings_store.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/interface/param_values.h"
#include "vorlan/scanlib_calibration.h"

namespace {

// Default friction divisors: SPMType 1 takes 27.8, every other type 40.
constexpr f64 kDivisorType0 = 40.0;
constexpr f64 kDivisorType1 = 27.8;

// Copies the calibration numbers and their valid flags; the name and the autotune settings stay
// out of the scanner records.
void CopyIntoScanner(wint_SPMCalType& cal, const wint_CantileverParamType& c) {
  CopyForceAndFriction(cal, c);
  cal.rmsCalValid = c.rmsCalValid;
  cal.rmsSensitivity = c.rmsSensitivity;
  cal.fmdCalValid = c.fmdCalValid;
  cal.fmdOrigin = c.fmdOrigin;
}

}  // namespace

int dl_SetDefaultCantiParam(wint_CantileverParamType* record) {
  TraceParamExport("dl_SetDefaultCantiParam");
  if (!record) return 0;
  // Zeroing leaves the valid flags at 0, so with these defaults dl_CalcV2Force and its neighbours
  // return 0 despite the non-zero sensitivities.
  wint_CantileverParamType c{};
  strncpy0(c.name, "No Name", sizeof c.name);
  c.springConstant = 1.0;
  c.deflectionSensitivity = 1.0;
  c.zeroDeflectionVoltage = 2.0;
  c.frictionFactor1 = 1e-6;
  c.frictionFactor2 = 0.001;
  c.frictionDivisor = OptionFlag.SPMType == 1 ? kDivisorType1 : kDivisorType0;
  c.rmsSensitivity = 1.0;
  c.autotune = DefaultAutotuneSetting(OptionFlag.SPMType);
  // Taken from the autotune defaults, so it must follow their assignment.
  c.fmdOrigin = c.autotune.fmThreshold;
  *record = c;
  return 0;
}

void dl_GetCantiParam(wint_CantileverParamType* record) {
  TraceParamExport("dl_GetCantiParam");
  if (!record) return;
  wint_CantileverParamType stored;
  // A load result of 0 falls back to the defaults, and the uninitialised local is not read.
  if (LoadSettingStruct(0, kCantileverSetting, &stored, sizeof stored) == 0) {
    dl_SetDefaultCantiParam(record);
    return;
  }
  stored.name[sizeof stored.name - 1] = '\0';
  *record = stored;
}

void dl_SetCantiParam(const wint_CantileverParamType* record) {
  TraceParamExport("dl_SetCantiParam");
  if (!record) return;
  wint_CantileverParamType c;
  std::memcpy(&c, record, sizeof c);
  // Terminated in a local copy, since the host's record is const.
  c.name[sizeof c.name - 1] = '\0';
  (void)SaveSettingStruct(0, kCantileverSetting, &c, sizeof c);
  // Every scanner gets the numbers, so changing scanner keeps the cantilever. This happens even if
  // the save fails.
  for (wint_SPMCalType& cal : SPMCalParam) CopyIntoScanner(cal, c);
  SetAutotuneSettings(c.autotune);
}
