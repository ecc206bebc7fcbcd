// The KFM parameter record the host's Kelvin-probe dialogue exchanges: the
// controller's KFM fields in register 97 and the offset of register 96, the
// bias-source mode the library keeps, and the check that decides whether
// the lock-in signal control of the Kelvin-probe mode must be written again.
#include "base/afm_modes.h"
#include "base/types.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/scan_control.h"
#include "scan/interface/lockin_exports.h"

wint_KFMParamType KFMParam{};

namespace {

constexpr u32 kModeOff = 0x7FFFFFFF;  // leaves the register-73 field alone
constexpr u32 kSelectable = 1;
constexpr u32 kNotSelectable = 3;
// Entry of the option flags that makes the KFM polarity selectable.
constexpr int kOptionKfmPolarity = 2;

bool PolaritySelectable() { return dl_GetOptionFlagParamPtr()->flag[kOptionKfmPolarity] != 0; }

}  // namespace

std::int32_t dl_GetKFMParam(wint_KFMParamType* record) {
  wint_KFMParamType r = KFMParam;
  r.kfmOn = static_cast<u16>(stm_getKFMControlBit5());
  const bool selectable = PolaritySelectable();
  r.polarityState = selectable ? kSelectable : kNotSelectable;
  r.polarity = selectable ? static_cast<u16>(stm_getKFMControlBit4()) : 0;
  r.filter = static_cast<u32>(stm_getKFMFilter());
  r.gain = static_cast<u32>(stm_getKFMGain());
  r.offset = static_cast<f32>(stm_getKFMOffset());
  KFMParam = r;
  if (record != nullptr) *record = r;
  return 0;
}

std::int32_t dl_CheckKFMParam(wint_KFMParamType* record) {
  if (record == nullptr) return 0;
  LIA_SignalControlType& e = LIASignalControl[LIASignalControlIndex(spmscan::kSkpm)];
  bool reapply =
      static_cast<i16>(e.signalOn) != stm_getLIASignalOn() ||
      static_cast<i32>(e.mode) != stm_getLockInAmpMode() ||
      (AFMModeForSKPM() == 2 && static_cast<i32>(e.secondMode) != stm_getLockInAmpModeB());
  if (e.signalOn == 0) record->kfmOn = 0;
  if (stm_getBiasSelect() == 1) {
    if (record->biasSourceMode == 1) {
      record->polarity = 1;
      record->biasSourceMode = 2;
      e.mode = 3;
      reapply = true;
    } else if (record->biasSourceMode == 2) {
      record->polarity = 1;
      if (e.mode == kModeOff) {
        e.mode = 3;
        reapply = true;
      }
    }
  } else if (stm_getBiasSelect() == 2) {
    if (record->biasSourceMode == 1) {
      record->polarity = 0;
      if (e.mode == kModeOff) {
        e.mode = 3;
        reapply = true;
      }
    } else if (record->biasSourceMode == 2) {
      record->polarity = 1;
      if (e.mode == 3) {  // register 73 lock-in mode: not an acquisition mode
        e.mode = kModeOff;
        reapply = true;
      }
    }
  }
  return reapply && stm_getSPMScanMode() == spmscan::kSkpm ? 1 : 0;
}

std::int32_t dl_SetKFMParam(wint_KFMParamType* record) {
  if (record == nullptr) return 0;
  const std::int32_t reapply = dl_CheckKFMParam(record);
  if (reapply != 0) dl_SetLIASignalControl(spmscan::kSkpm);
  stm_setKFMOffset(record->offset);
  record->offset = static_cast<f32>(stm_getKFMOffset());
  stm_setKFMFilter(static_cast<i32>(record->filter));
  stm_setKFMgain(static_cast<i32>(record->gain));
  if (PolaritySelectable()) stm_setKFMControlBit4(static_cast<i16>(record->polarity));
  stm_setKFMControlBit5(static_cast<i16>(record->kfmOn));
  KFMParam = *record;
  return reapply;
}
