/*
 * Gathers the controller settings into qvSTM, field by field, through the modules' getters. Fields
 * that capture does not assign, such as approachKind and coarseType, keep what other code put
 * there, so a capture refreshes the record without replacing it. One query, installed at run time,
 * decides whether the acquisition mode is refreshed too. The saved sets are only defined here, not
 * filled.
 */
#include "scan/hardware/spm_condition_record.h"

#include <cstring>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "platform/keys.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"

// Static storage starts zeroed, so valid reads 0 until something fills the record.
SPMCondition qvSTM;
SPMCondition SavedSPMConditions[kSavedSPMConditions];
char HeaterLabel[16] = "Heater";
char ShutterLabel[16] = "Shutter";
f64 SPMConditionSharedSetting = 0.0;

namespace {
// Null stands for no mapping, so capture tests the pointer before calling it.
bool (*g_lmc_points_left)() = nullptr;
}  // namespace

void SetLMCPointsLeftQuery(bool (*points_left)()) { g_lmc_points_left = points_left; }

void CaptureSPMCondition() {
  // Leaves the whole record as it was, valid included.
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
  // adc sits at the odd offset 67 of the packed record; a byte copy needs no alignment there.
  std::memcpy(static_cast<void*>(&c.adc), &ADCChannels, sizeof(CADCChannel));
  c.step1ApproachSpeed = static_cast<u32>(stm_getStep1ApproachSpeed());
  c.step2ApproachSpeed = static_cast<u32>(stm_getStep2ApproachSpeed());
  c.liftHeight = stm_getLiftHeight();
  // The getters' values are divided by 1000 to give volts, so 1500 is stored as 1.5.
  c.bias = stm_getbias() / 1000.0;
  c.backBias = stm_getBackBias() / 1000.0;
  c.bias2 = stm_getBias2() / 1000.0;
  // With points left the record keeps its earlier mode; without an installed query the mode is
  // refreshed on each capture.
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
