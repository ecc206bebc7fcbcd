/*
 * Stops the oscilloscope, closes the controller, clears the remembered setpoint and bias, and then
 * runs the start-up and loads the software configuration again. The feedback hold is read before
 * the close and written back after both, since either could otherwise leave a different hold in
 * force.
 */
#include "scan/interface/controller_reset.h"

#include "base/errors.h"
#include "base/message_boxes.h"
#include "base/messages.h"
#include "scan/engine/oscilloscope.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/interface/software_configuration.h"
#include "vorlan/scanlib_lockin.h"

i16 stm_resetController() {
  if (NoSpmFlag.load()) {
    ReportError(err::kSpmNotPresent);
    return 0;
  }
  if (!AskOkCancel("Reset SPM Controller ?  ", true, false)) return 0;

  OscilStop();
  const i16 hold = stm_getHold();
  stm_close();
  // Forget what was last written, so that the start-up sends it again.
  STMSetpoint = -1.0;
  InvalidateStoredBias();
  ControllerOpen = 0;

  stm_init();
  RetrieveSoftwareConfiguration();
  stm_setScanEnable(stm_isCurveOrLMCMode(static_cast<i32>(AcqMode.load())) ? 1 : 0);
  stm_setHold(hold);

  // The lock-in amplifier is set up again only when it is on a COM port and its model is 7265.
  if (OptionFlag.LockInOnCom != 0 && OptionFlag.LockInModel == 7265) dl_pb_SetupLockInAmp7265();
  return 1;
}

std::int32_t dl_STMReset() {
  ShowMessageOrTrace(2, nullptr, "dl_STMReset", "", 0);
  return stm_resetController();
}
