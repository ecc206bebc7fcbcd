#include "scan/interface/controller_reset.h"

#include <cstdio>
#include <utility>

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
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"

namespace {

// The 7265 after the controller came back: its display and output set-up,
// with the outcome of opening it as the first lock-in's enable flag.
void SetUpLockInAmp7265() {
  const bool open = OpenLockInAmp() != 0;
  LIAParams.pair[0][0].enabled = open ? 1 : 0;
  if (!open) return;
  StatusPrintf("%s", "Initialize Lock-In-Amp");
  for (const char* command : {"IMODE 0", "LTS 0", "DISPMODE 0"}) lia_SendCommand(0, command);
  char text[32];
  for (const auto& d : {std::pair{1, 9}, std::pair{2, 10}, std::pair{3, 7}}) {
    std::snprintf(text, sizeof text, "DISP %d %d", d.first, d.second);
    lia_SendCommand(0, text);
  }
  for (const auto& d : {std::pair{0, 9}, std::pair{1, 5}, std::pair{2, 7}, std::pair{3, 10}}) {
    std::snprintf(text, sizeof text, "DISPOUT %d %d", d.first, d.second);
    lia_SendCommand(0, text);
  }
  lia_SendCommand(0, "FASTMAG 0");
  StatusClear();
}

}  // namespace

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

  if (OptionFlag.LockInOnCom != 0 && OptionFlag.LockInModel == 7265) SetUpLockInAmp7265();
  return 1;
}

std::int32_t dl_STMReset() {
  ShowMessageOrTrace(2, nullptr, "dl_STMReset", "", 0);
  return stm_resetController();
}
