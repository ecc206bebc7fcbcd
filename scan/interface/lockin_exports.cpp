/*
 * Connects the host's lock-in controls with the instrument and with the settings the library
 * stores. One table entry per signal-control index holds the signal switch and two modes; the get
 * export fills it from the controller, the set export writes it back, and the host can edit it in
 * place through a pointer. Whether the amplifier answered is kept in an enable flag in the first
 * parameter block. The Install and Fill functions hand these operations to the hardware layer as
 * callbacks.
 */
#include "scan/interface/lockin_exports.h"

#include <cstdio>
#include <utility>

#include "base/afm_modes.h"
#include "base/messages.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/scan_option_exports.h"
#include "scan/interface/skpm_param.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "vorlan/scanlib_instrument.h"

namespace {

// Returns a reference into the shared table, not a copy. dl_GetLIASignalControlPtr gives out the
// same address, so what the host writes there is what dl_SetLIASignalControl sends next.
LIA_SignalControlType& Entry(u32 spm_scan_mode) {
  return LIASignalControl[LIASignalControlIndex(spm_scan_mode)];
}

// The lock-in's enable flag the library keeps: the first lock-in of the
// first stored parameter block.
i16& LockInEnableFlag() { return LIAParams.pair[0][0].enabled; }

void RecognizeComPorts() {
  ap_ShowStatusMessage("Recognizing the COM ports");
  dl_CheckComPort(false);
  ap_CloseStatusMessage();
}

}  // namespace

i16 AFMModeForSKPM() {
  // The stage is tested first, so in STM the controller's AFM mode is not consulted.
  if (StageMode.load() == kStageSTM) return 0;
  switch (stm_getAFMMode()) {
    case 2: return 1;
    case 4: return 2;
    default: return 0;
  }
}

void dl_pb_SetupLockInAmp7265() {
  const bool open = OpenLockInAmp() != 0;
  // The flag is updated before the early return, so a failed opening also clears an enable flag
  // left from before.
  LockInEnableFlag() = open ? 1 : 0;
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

std::int32_t dl_lia_check() {
  // The port is closed first so that the answer comes from a new opening and not from an earlier
  // one. The result goes into both the option flag and the enable flag, which keeps the two in
  // agreement.
  CloseLockInPortQuietly();
  const i16 present = OpenLockInAmp() != 0 ? 1 : 0;
  OptionFlag.LockInOnCom = static_cast<u32>(present);
  LockInEnableFlag() = present;
  return present;
}

void dl_lia_light(std::int16_t on) { lia_setLights(on != 0 ? 1 : 0); }

void dl_InitializeLIAParams() { InitialiseLIAParams(); }

std::int32_t dl_IsEnableLIA() { return LockInEnableFlag() == 1 ? 1 : 0; }

void dl_GetLIASignalControl(std::uint32_t spm_scan_mode) {
  LIA_SignalControlType& e = Entry(spm_scan_mode);
  e.signalOn = static_cast<u16>(stm_getLIASignalOn());
  e.mode = static_cast<u32>(stm_getLockInAmpMode());
  // In this case dl_SetLIASignalControl sends a fixed 2 for the second mode. Reading it back would
  // replace the stored choice with that 2, so the entry is left alone.
  if (spm_scan_mode != spmscan::kSkpm || AFMModeForSKPM() != 1)
    e.secondMode = static_cast<u32>(stm_getLockInAmpModeB());
}

void dl_SetLIASignalControl(std::uint32_t spm_scan_mode) {
  const LIA_SignalControlType& e = Entry(spm_scan_mode);
  stm_setLIASignalOn(static_cast<i16>(e.signalOn));
  stm_setLockInAmpMode(static_cast<i32>(e.mode));
  // In Kelvin-probe mode the stored second mode is sent only when AFMModeForSKPM gives 2;
  // otherwise the controller gets 2 and the entry keeps its own value.
  const bool kelvin = spm_scan_mode == spmscan::kSkpm && AFMModeForSKPM() != 2;
  stm_setLockInAmpModeB(kelvin ? 2 : static_cast<i32>(e.secondMode));
}

LIA_SignalControlType* dl_GetLIASignalControlPtr(std::uint32_t spm_scan_mode) {
  return &Entry(spm_scan_mode);
}

void dl_ChangeCOMPortSetting(OptionflagType options) {
  // Only these four fields are taken from the host's options, and they must be stored before the
  // ports are recognised.
  OptionFlag.LockInOnCom = options.LockInOnCom;
  OptionFlag.TempCtrlOnCom = options.TempCtrlOnCom;
  OptionFlag.LockInComPort = options.LockInComPort;
  OptionFlag.TempCtrlComPort = options.TempCtrlComPort;
  RecognizeComPorts();
}

void dl_GetCOMPortStatus(OptionflagType* options) {
  // Recognition runs even for a null record, so the call can serve just to refresh the library's
  // port flags. Ports are indexed by their number, 1 to 4, and element 0 is not written.
  RecognizeComPorts();
  if (options == nullptr) return;
  options->LockInComPort = OptionFlag.LockInComPort;
  options->TempCtrlComPort = OptionFlag.TempCtrlComPort;
  for (int port = 1; port <= 4; ++port) {
    options->ComPortPresent[port] = OptionFlag.ComPortPresent[port];
    options->ComPortDevice[port] = OptionFlag.ComPortDevice[port];
  }
}

void FillLockInControllerLinks(ControllerLinks& links) {
  links.set_lia_signal_control = [](u32 spm_scan_mode) { dl_SetLIASignalControl(spm_scan_mode); };
  // Passing the library's own record is fine, as dl_GetKFMParam builds its result in a local copy
  // before storing it.
  links.refresh_kfm_param = [] { dl_GetKFMParam(&KFMParam); };
}

void InstallLockInSignalLinks() {
  LockInSignalLinks links;
  // With LockInOnCom at zero the port is not opened at all.
  links.open = [] { return OptionFlag.LockInOnCom != 0 && OpenLockInAmp() != 0; };
  links.send_stored_settings = SendStoredLockInSettings;
  // This link and the two level and setpoint links below return addresses of live settings, so a
  // write through them changes the library's stored value.
  links.mode_block_level = [](u32 spm_scan_mode) {
    return &LIAParams.pair[LIASignalControlIndex(spm_scan_mode)][0].oscLevel;
  };
  links.current_level = [] { return &LIAOptions.lockIn[0].oscLevel; };
  links.condition_setpoint = [] { return &qvSTM.current; };
  links.skpm_amplitude = GetSKPMAmplitude;
  links.set_osc_level = [](f64 level) { lia_setOscLevel(0, level); };
  SetLockInSignalLinks(links);
}
