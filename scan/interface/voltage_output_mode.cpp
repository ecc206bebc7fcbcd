/*
 * Switches the bias output between its two ranges and rescales the four bias values read
 * beforehand. The order keeps the output low: values shrink before the high range goes on and grow
 * after it goes off.
 */
#include "scan/interface/voltage_output_mode.h"

#include "base/message_boxes.h"
#include "base/timers.h"
#include "scan/engine/scan_state.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/scan_control.h"

namespace {

// A normal-mode value of a high-mode one: 20 times as much, or the end of
// the range when that does not fit.
i32 ToNormal(i32 mv) {
  // 499 becomes 9980, while 500 and above give 10000 and -500 and below give -10000.
  if (mv > -500 && mv < 500) return mv * 20;
  return mv < 1 ? -10000 : 10000;
}

}  // namespace

void ChangeVoltageOutputMode(i16 high_bias) {
  if (stm_isScanning()) return;
  const ScanObjectLinks& objects = GetScanObjectLinks();
  if (objects.lmc_points_left && objects.lmc_points_left() > 0) return;
  const i32 bias = stm_getbias();
  const i32 back = stm_getBackBias();
  const i32 offset = stm_getBiasOffset();
  const i32 bias2 = stm_getBias2();
  const bool held = stm_getHold() != 0;
  const bool high_now = stm_getHighBias() != 0;
  if ((high_bias != 0) != high_now) {
    const char* question =
        "Change the voltage output mode. The software will temporarily retract the tip to "
        "prevent collision. Do you want to proceed?";
    if (AskYesNo(question, false, true)) {
      // A hold that was already on is left on at the end.
      if (!held) stm_setHold(1);
      if (high_now) {
        stm_setHighBias(0);
        Delay_ms(1000);
        stm_setbias_check(ToNormal(bias));
        SetBackBias(ToNormal(back));
        stm_setBiasOffset(ToNormal(offset));
        stm_setBias2(ToNormal(bias2));
      } else {
        // Integer division drops the remainder: 1010 becomes 50, which ToNormal later returns as
        // 1000.
        stm_setbias_check(bias / 20);
        SetBackBias(back / 20);
        stm_setBiasOffset(offset / 20);
        stm_setBias2(bias2 / 20);
        stm_setHighBias(1);
        Delay_ms(1000);
      }
      if (!held) stm_setHold(0);
    }
  }
  // Also reached when the user declines, so the displays return to the mode in force.
  ap_RefreshParamDisplays();
}
