#include "scan/hardware/controller_defaults.h"

#include <algorithm>
#include <cstring>

#include "base/afm_modes.h"
#include "base/errors.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/controller_port.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/lia_signal_control.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_offsets.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/spm_condition_record.h"

namespace {

constexpr u32 kNoLockInMode = 2147483647;

bool Offline() { return AllInternalFlag.load() != 0; }
bool SPMType1() { return OptionFlag.SPMType == 1; }

// The amplifier unit writes its own registers through the controller's port
// under the same lock; while the controller is closed it gets neither.
void InitialiseAmplifierUnit() {
  const bool open = ControllerOpen.load() != 0 && !Offline();
  KOLTParam.InitKOLTControl(SecondGenerationKolt() ? 1 : 0, open ? ControllerPortLock() : nullptr,
                            open ? DAQBoard.dout : 0, static_cast<i16>(Offline() ? 1 : 0));
}

// Lock-in signal control of every SPM scan mode; the normal mode's entry
// goes to the controller through the lock-in module's export (straight to
// the registers while no lock-in module is linked, as in the hardware
// layer's own tests). A mode of 2147483647 leaves its field alone.
void SetLockInSignalDefaults() {
  static constexpr LIA_SignalControlType kDefaults[kLIASignalControlEntries] = {
      {1, kNoLockInMode, kNoLockInMode}, {1, 2, 2}, {1, 1, 3}, {0, 3, 1}, {1, 3, 2}};
  std::copy(std::begin(kDefaults), std::end(kDefaults), LIASignalControl);
  if (const auto apply = GetControllerLinks().set_lia_signal_control) {
    apply(1);
    return;
  }
  const LIA_SignalControlType& normal = LIASignalControl[LIASignalControlIndex(1)];
  stm_setLIASignalOn(static_cast<i16>(normal.signalOn));
  stm_setLockInAmpMode(static_cast<i32>(normal.mode));
  stm_setLockInAmpModeB(static_cast<i32>(normal.secondMode));
}

void SetCurve(CSPSCurveParam& c, u32 points, f64 start, f64 end, u32 direction, u32 gain_or_flag,
              u32 source) {
  c.nPoints = points;
  c.rampStart = start;
  c.rampEnd = end;
  c.directionIndex = direction;
  c.curveCount = 1;
  c.gainOrFlag = gain_or_flag;
  c.dataSource = source;
}

void SetSpectroscopyDefaults() {
  CSPSParamBlock& s = sts_param;
  for (CClockTable* t : {&s.iv.clock, &s.sv.clock, &s.is.clock, &s.fc.clock, &s.ffc.clock})
    t->SetNearest(1000.0);
  SetCurve(s.iv, 128, -1.0, 1.0, 2, 100, 4);
  s.sv.nPoints = 128;
  s.sv.rampStart = 0.1;
  s.sv.rampEnd = 1.0;
  s.sv.directionIndex = 2;
  s.sv.curveCount = 1;
  s.sv.dataSource = 1;
  SetCurve(s.is, 128, 1.0, -1.0, 1, 100, 4);
  SetCurve(s.fc, 128, 10.0, -10.0, 1, 1, 16);  // Z-limit flag 1
  SetCurve(s.ffc, 128, 10.0, -10.0, 0, 100, 32);
}

void SetSpectroscopyCommonDefaults() {
  CSPSParamBlock& s = sts_param;
  s.mappingPoints = 128;
  const u32 points = 128;
  std::memcpy(s.reserved17203, &points, sizeof points);
  s.SPSAcqMode = 12;
  s.hostSetting = 0;
  s.psps.on = 1;
  s.psps.usable = 1;
  s.psps.PSPSImageSize = 8;
  s.psps.pointMode = 1;
  std::fill(std::begin(s.psps.rect), std::end(s.psps.rect), 0);
  PSPS_RemoveAll(&s.psps);
}

// An over-scan of the calibration table as a mask count; the table comes
// from the settings file, so a value out of the registers' reach is clamped.
i32 MaskCount(f64 over_scan, f64 most) {
  return over_scan >= 0.0 ? static_cast<i32>(std::min(over_scan, most)) : 0;
}

}  // namespace

void PSPS_RemoveAll(CSPSDisplay* psps) {
  if (!psps) {
    ReportError(kInternalError, "%s", "PSPS_RemoveAll p = NULL");
    return;
  }
  std::fill(std::begin(psps->x), std::end(psps->x), -1);
  std::fill(std::begin(psps->y), std::end(psps->y), -1);
  psps->nPoints = 0;
}

void SendControllerDefaults() {
  const wint_SPMCalType& cal = CurrentSPMCal();

  stm_sendPowerReset();
  stm_setDspDebugBit7(0);
  stm_setPiezoVoltage(150);
  stm_sendAccessMode(1);
  stm_setreg(0, 0);

  stm_setScanEnable(0);
  stm_setspotx(0);
  stm_setspoty(0);

  setAcqMode(3);
  setSpecMode(12);
  stm_setScanModeBit2(0);
  stm_setPause(0);
  stm_resetScan(1);
  stm_resetScan(0);
  stm_resetScan(1);

  ADCChannels.Init();
  stm_setOutputSource(1);

  InitialiseAmplifierUnit();
  stm_setAFMMode(2);

  SetLockInSignalDefaults();
  stm_setSPMScanMode(spmscan::kNormal);

  stm_setPSPS(0);
  stm_setSPSBit3(0);
  stm_setScanFilter(8);
  stm_setSPSBit4(0);
  stm_setSPSBit5(0);

  stm_setApproachBit7(0);
  stm_setStep1ApproachSpeed(4);
  stm_setStep2ApproachSpeed(1);

  // The rest level of the sweep table is the stored bias; a controller reset
  // has just forgotten it, and a bias no setter could have stored rests at 0.
  const i32 bias = BiasValues.bias;
  const f64 rest = bias >= -10000 && bias <= 10000 ? bias / 1000.0 : 0.0;
  stm_setLargeSTSBiasScanValues(12, -1.0, 1.0, rest, 1024);

  stm_setHighBias(0);
  stm_setBiasSelect(SPMType1() ? 1 : 2);

  stm_setbias_check(1000);
  stm_setBiasOffset(0);
  SetBackBias(1000);
  stm_setBias2(1000);
  stm_setTipBias(1000);

  qvSTM.approachFBFilter = 2.0;
  qvSTM.approachWord = 8;  // the 32-bit value 8 over the word and the drive bit after it
  qvSTM.driveBit1 = 0;

  stm_setBiasScanOffset(0);
  stm_setBiasScanAmp(12, 2000.0);
  stm_setBiasControlBit4(0);
  stm_setHold(1);
  stm_setPause(1);
  qvSTM.approachKind = 1;
  stm_setControlBit2(0);

  stm_setScanAngle(0.0);
  stm_setExtOffset(0);
  // A scanner without a stored calibration (a first start) has no Z
  // sensitivity yet: the register takes its lowest code, 0.01 nm/V, without
  // the range error that a wrong value gets.
  stm_setZSensitivity(cal.zSensitivity > 0.0 ? cal.zSensitivity : 0.01);
  stm_setLiftHeight(0.0);

  stm_setLoopGain(16);
  stm_setMainSampleHold(0);
  stm_setDisplayMode(0);
  stm_setCurrentAmpGain(100);
  stm_setIGain(100);
  stm_setCurrent(1.0);
  stm_setdrivespeed(4);

  qvSTM.startupWord = SPMType1() ? 0 : 1;

  stm_setFBfile(1.0);
  setClock(9, 1);
  stm_setpixelno(28);
  setbiasno(128);
  stm_setMisc1Bit0(0);
  stm_setTiltX(0.0);
  stm_setTiltY(0.0);
  stm_setContrast(static_cast<f64>(ZStepFromSpeed(8192.0)));
  stm_setBrightness(0);
  qvSTM.LevellingMode = (qvSTM.LevellingMode & ~0xFFu) | 1u;  // the record's byte 628
  stm_setStageFlag(0);
  stm_setDriveBit0(0);
  stm_setDriveBit1(0);

  SetSpectroscopyDefaults();
  stm_setSPSSampleHold(1);
  SetSpectroscopyCommonDefaults();

  stm_setKFMOffset(0.0f);
  stm_setKFMFilter(4);
  stm_setKFMgain(8);
  stm_setKFMControlBit5(0);
  stm_setKFMControlBit4(0);
  if (const auto refresh = GetControllerLinks().refresh_kfm_param) refresh();

  stm_updateScanRange();
  SetSPSDisplacementLimits(cal.piezoVoltage);

  stm_setfinexy(0.0, 0.0);
  stm_setADFilterSelect(1);
  stm_sethmask(MaskCount(cal.xOverScan, 499.0));
  stm_setvmask(MaskCount(cal.yOverScan, 254.0));

  qvSTM.AutoTitle = 1;
  qvSTM.RepeatScan = 0;
  CaptureSPMCondition();
}
