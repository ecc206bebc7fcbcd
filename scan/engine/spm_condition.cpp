#include "scan/engine/spm_condition.h"

#include <cstring>

#include "base/strings.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/interface/option_flags.h"

SPMCondition qvSTM;
SPMCondition SavedSPMConditions[kSavedSPMConditions];
char HeaterLabel[16] = "Heater";
char ShutterLabel[16] = "Shutter";
f64 SPMConditionSharedSetting = 0.0;

namespace {
bool (*g_lmc_points_left)() = nullptr;

// Bias values are kept in volts; the setters take whole millivolts.
i32 Millivolts(f64 volts) { return static_cast<i32>(volts * 1000.0); }
}  // namespace

void SetLMCPointsLeftQuery(bool (*points_left)()) { g_lmc_points_left = points_left; }

void CaptureSPMCondition() {
  if (NoSpmFlag.load()) return;
  SPMCondition& c = qvSTM;
  c.valid = 1;
  c.ampGain = getHAgain();
  c.current = stm_getCurrent();
  c.scanAngle = stm_getScanAngle();
  c.scanSize = static_cast<f32>(stm_getScanSize());
  c.xOffset = stm_getXOffset();
  c.yOffset = stm_getYOffset();
  c.clockIndex = stm_getClockIndex();
  c.fbFilter = stm_getFBfilter();
  c.misc1Bit0 = static_cast<u32>(stm_getMisc1Bit0());
  c.spsBit4 = static_cast<u32>(stm_getSPSBit4());
  c.spsBit5 = static_cast<u32>(stm_getSPSBit5());
  c.approachBit7 = static_cast<u32>(stm_getApproachBit7());
  c.biasSelect = static_cast<u32>(stm_getBiasSelect());
  c.outputSource = static_cast<u32>(stm_getOutputSource());
  std::memcpy(static_cast<void*>(&c.adc), &ADCChannels, sizeof(CADCChannel));
  c.step1ApproachSpeed = static_cast<u32>(stm_getStep1ApproachSpeed());
  c.step2ApproachSpeed = static_cast<u32>(stm_getStep2ApproachSpeed());
  c.liftHeight = stm_getLiftHeight();
  c.bias = stm_getbias() / 1000.0;
  c.backBias = stm_getBackBias() / 1000.0;
  c.bias2 = stm_getBias2() / 1000.0;
  if (!(g_lmc_points_left && g_lmc_points_left())) c.acqMode = stm_getAcqMode();
  c.tiltX = stm_getTiltX();
  c.tiltY = stm_getTiltY();
  c.contrast = stm_getContrast();
  c.brightness = stm_getBrightness();
  c.displayMode = stm_getDisplayMode();
  c.stageFlag = stm_getStageFlag();
  c.driveBit1 = static_cast<u16>(stm_getDriveBit1());
  c.driveBit0 = static_cast<u16>(stm_getDriveBit0());
  strncpy0(c.heaterLabel, "Heater", static_cast<int>(sizeof c.heaterLabel));
  strncpy0(c.shutterLabel, "Shutter", static_cast<int>(sizeof c.shutterLabel));
  c.stageMode = static_cast<u32>(StageMode.load());
  c.afmMode = static_cast<u32>(stm_getAFMMode());
  c.spmScanMode = stm_getSPMScanMode();
  c.mainSampleHold = static_cast<u16>(stm_getMainSampleHold());
  c.loopGain = getLoopGain();
  c.sharedSetting = SPMConditionSharedSetting;
  c.driveSpeed = static_cast<u16>(stm_getdrivespeed());
  c.scanFilter = static_cast<u32>(stm_getScanFilter());
  c.approachCurrent = stm_getApproachCurrent();
  c.tipBias = stm_getTipBias() / 1000.0;
}

void ApplySPMCondition(const SPMCondition* condition) {
  if (!condition) return;
  // Work on a copy: the record may be qvSTM itself, which the setters'
  // neighbours refresh while they run.
  SPMCondition c;
  std::memcpy(static_cast<void*>(&c), condition, sizeof c);

  StageMode = static_cast<i32>(c.stageMode);
  stm_setAFMMode(static_cast<i32>(c.afmMode));
  stm_setSPMScanMode(c.spmScanMode);

  ADCChannels.ApplyAll();
  stm_setLiftAmp(KOLTParam.GetAmpV(-1, 1));
  stm_setLiftHeight(qvSTM.liftHeight);

  setAcqMode(c.acqMode);
  setClock(static_cast<u8>(c.clockIndex), 1);
  stm_setCurrentAmpGain(static_cast<u16>(c.ampGain));
  stm_setScanAngle(c.scanAngle);
  stm_setMisc1Bit0(static_cast<i16>(c.misc1Bit0));
  stm_setSPSBit4(static_cast<i16>(c.spsBit4));
  stm_setSPSBit5(static_cast<i16>(c.spsBit5));
  stm_setApproachBit7(static_cast<i16>(c.approachBit7 & 0xFFFF));
  stm_setBiasSelect(static_cast<i32>(c.biasSelect));
  stm_setOutputSource(static_cast<i32>(c.outputSource));
  stm_setScanSize(c.scanSize);
  stm_setfinexy(c.xOffset, c.yOffset);

  std::memcpy(static_cast<void*>(&ADCChannels), &c.adc, sizeof(CADCChannel));

  stm_setFBfile(c.fbFilter);
  stm_setCurrent(c.current);
  stm_setApproachCurrent(c.approachCurrent);
  stm_setbias_check(Millivolts(c.bias));
  SetBackBias(Millivolts(c.backBias));
  stm_setBias2(Millivolts(c.bias2));
  stm_setTipBias(Millivolts(c.tipBias));
  stm_setTiltX(c.tiltX);
  stm_setTiltY(c.tiltY);
  stm_setBrightness(c.brightness);
  stm_setContrast(c.contrast);
  stm_setLoopGain(c.loopGain);
  stm_setMainSampleHold(c.mainSampleHold);
  stm_setDisplayMode(c.displayMode);
  stm_setDriveBit1(static_cast<i16>(c.driveBit1));
  stm_setDriveBit0(static_cast<i16>(c.driveBit0));
  std::memcpy(HeaterLabel, c.heaterLabel, sizeof HeaterLabel);
  HeaterLabel[sizeof HeaterLabel - 1] = '\0';
  std::memcpy(ShutterLabel, c.shutterLabel, sizeof ShutterLabel);
  ShutterLabel[sizeof ShutterLabel - 1] = '\0';
  stm_setdrivespeed(static_cast<i16>(c.driveSpeed));
  stm_setScanFilter(static_cast<i32>(c.scanFilter));
  stm_setStep1ApproachSpeed(static_cast<i32>(c.step1ApproachSpeed));
  stm_setStep2ApproachSpeed(static_cast<i32>(c.step2ApproachSpeed));
  stm_setCoarseType(c.coarseType);
  stm_setStageFlag(c.stageFlag);
  SPMConditionSharedSetting = c.sharedSetting;
}
