/*
 * Sends a stored condition to the controller, and runs the blocking pre-scan behind BiasDataTable.
 * GetBiasData first asks whether the last pre-scan still applies; if not, phase 1 of
 * GetBiasData_pre_post saves the settings and sets up the pre-scan, the scan is started and driven
 * from a local loop, and the other phase puts the settings back. BiasDataSaved links the two
 * phases. Together with BiasDataSPSParam, BiasDataMode and the table it also outlives them, as the
 * reference for the next check.
 */
#include "scan/engine/spm_condition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/acquisition_modes.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/daq_board.h"
#include "platform/keys.h"
#include "platform/kolt_unit.h"
#include "scan/engine/acquisition_buffers.h"
#include "scan/engine/main_scan.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/scan_module.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/start_scan.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/message_ring.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"

namespace {
// Bias values are kept in volts; the setters take whole millivolts. A
// stored value out of any register's reach (a damaged block) saturates
// instead of overflowing the conversion; NaN gives 0.
i32 Millivolts(f64 volts) {
  // The conversion cuts toward zero: 1.2345 V gives 1234 and -0.0015 V gives -1. NaN has to be
  // caught before the clamp, which would hand it on to a cast that is undefined for it.
  const f64 mv = volts * 1000.0;
  if (!(mv == mv)) return 0;
  return static_cast<i32>(std::clamp(mv, -2147483648.0, 2147483647.0));
}
}  // namespace

// Passes the record on setter by setter: modes first, then clock, geometry, feedback and bias, and
// finally labels and approach settings. A null record changes nothing.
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
  // The copy takes the whole destination size, and the last byte is then forced to zero so that a
  // label filling its field still ends.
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

namespace {

constexpr u32 kBiasDataMessageRecord = 28;

// What the pre-scan set-up changes and the restore puts back.
struct BiasDataSavedType {
  i16 misc1Bit0, spsBit4, spsBit5, approachBit7;
  i32 biasMv;
  // Gain and offset belong to the kPreScan source, while firstSource is whatever channel 0 was
  // reading.
  u32 gain;
  i32 offset;
  i32 firstSource;
  u16 spotX, spotY;
  i16 scanEnable;
  u32 acqMode;
};
// There is room for one set only: a second phase 1 before the restore would overwrite the values
// to put back. The bias stays in use after the restore, for IsSPMConditionUnchanged.
BiasDataSavedType BiasDataSaved{};
// The mode the last pre-scan was requested for; for a mapping this is the mapping mode itself, not
// the curve mode run in its place.
u32 BiasDataMode = 0;

// Gives null for kSVCurve, whose parameters are kept in sts_param.sv, so callers deal with that
// mode before asking here.
CSPSCurveParam* CurveParam(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return &sts_param.iv;
    case acq::kISCurve: return &sts_param.is;
    case acq::kForceCurve: return &sts_param.fc;
    case acq::kFrictionForceCurve: return &sts_param.ffc;
    default: return nullptr;
  }
}

// Points of one curve of a curve mode (12-16), or -1.
i32 CurvePoints(i32 mode) {
  if (mode == acq::kSVCurve) return static_cast<i32>(sts_param.sv.nPoints);
  const CSPSCurveParam* c = CurveParam(mode);
  return c ? static_cast<i32>(c->nPoints) : -1;
}

// A paused scan counts as running, so a pause does not end the wait in GetBiasData. States not
// listed, kScanRepeat among them, count as not scanning.
bool Scanning() {
  const i32 m = ScanMode.load();
  return m == kScanScanning || m == kScanPaused || m == kScanAllPoints;
}

// Blocks for as long as the key is held. Before the pre-scan loop this keeps an earlier key press
// from ending it at once; after the loop it waits out the press that ended it.
void WaitForEscapeRelease() {
  while (vorlan::platform::KeyDown(vorlan::platform::kKeyEscape)) Delay_ms(10);
}

// Handles at most one waiting message, and returns false when there is none, which is what ends
// the draining loop in GetBiasData.
bool TakeScanMessage() {
  u32 message = 0, wparam = 0, lparam = 0;
  if (!vorlan::platform::PeekHostMessage(ScanHostWindow, 1124, 1135, &message, &wparam, &lparam))
    return false;
  dl_DTScanMessages(static_cast<i32>(message), static_cast<i32>(wparam), static_cast<i32>(lparam));
  return true;
}

}  // namespace

// Tells whether the last pre-scan can be reused: parameters, bias and mode must match those kept
// by phase 1, and the table must have been written since.
i32 IsSPMConditionUnchanged() {
  if (std::memcmp(&sts_param, &BiasDataSPSParam, 17203) != 0) return 0;
  if (stm_getbias() != BiasDataSaved.biasMv) return 0;
  if (stm_getAcqMode() != BiasDataMode) return 0;
  // Phase 1 fills the table with the largest f32, so finding that value in entry 1 means no result
  // has arrived. A null table also gives 0.
  return BiasDataTable && BiasDataTable[1] < std::numeric_limits<f32>::max() ? 1 : 0;
}

// Phase 1 saves and sets up, any other value restores. The mode matters only in phase 1, since the
// restore works from BiasDataSaved.
void GetBiasData_pre_post(i32 phase, i32 mode) {
  BiasDataSavedType& s = BiasDataSaved;
  if (phase == 1) {
    s.misc1Bit0 = stm_getMisc1Bit0();
    s.spsBit4 = stm_getSPSBit4();
    s.spsBit5 = stm_getSPSBit5();
    s.approachBit7 = stm_getApproachBit7();
    stm_setMisc1Bit0(0);
    stm_setSPSBit4(0);
    stm_setSPSBit5(0);
    stm_setApproachBit7(0);
    // Must come before the edits to point count, source and curve count below. The copy serves
    // both the restore and the later comparison.
    std::memcpy(static_cast<void*>(&BiasDataSPSParam), &sts_param, sizeof BiasDataSPSParam);
    s.biasMv = stm_getbias();
    ADCChannels.GetGainOffset(&s.gain, &s.offset, src::kPreScan);
    s.firstSource = ADCChannels.GetSrc(0);
    s.spotX = stm_getspotx();
    s.spotY = stm_getspoty();
    s.scanEnable = stm_getScanEnable();
    s.acqMode = static_cast<u32>(mode);
    BiasDataMode = static_cast<u32>(mode);
    if (BiasDataTable) std::fill_n(BiasDataTable, kBiasDataValues, std::numeric_limits<f32>::max());

    i32 curve = mode, points = 0;
    // A mapping is pre-scanned as one of its curves, at spot 0,0 and with the mapping's own point
    // count. The saved mode remains the mapping mode, so the restore returns to it.
    if (mode == acq::kSpsMapping) {
      curve = static_cast<i32>(sts_param.SPSAcqMode);
      points = static_cast<i32>(sts_param.mappingPoints);
      setAcqMode(static_cast<u32>(curve));
      SlowSetSpot(0, 0, -1, -1, 1);
      stm_setScanEnable(1);
    } else if (acq::IsCurveMode(mode)) {
      points = CurvePoints(mode);
    } else {
      ReportError(kInternalError, "BiasData_pre_post m==%d", mode);
    }

    f64 range = 0.0;
    if (curve == acq::kSVCurve) {
      sts_param.sv.nPoints = static_cast<u32>(points);
      sts_param.sv.dataSource = src::kPreScan;
      sts_param.sv.curveCount = 4;
      range = std::max(std::fabs(sts_param.sv.rampStart), std::fabs(sts_param.sv.rampEnd));
    } else if (CSPSCurveParam* c = CurveParam(curve)) {
      c->nPoints = static_cast<u32>(points);
      c->dataSource = src::kPreScan;
      c->curveCount = 4;
      // The end farther from zero counts: a ramp from -2 to 1 gives 2. Distance ramps are then
      // converted below from nanometres, with gainOrFlag choosing the conversion for force curves.
      range = std::max(std::fabs(c->rampStart), std::fabs(c->rampEnd));
      if (curve == acq::kISCurve || (curve == acq::kForceCurve && c->gainOrFlag == 0))
        range = nm2ZCode(range);
      if ((curve == acq::kForceCurve && c->gainOrFlag != 0) || curve == acq::kFrictionForceCurve)
        range = nm2ZVolts(range);
    } else {
      ReportError(kInternalError, "%s", "GetBiasData_pre_post");
    }
    if (acq::IsCurveMode(curve)) {
      ADCChannels.SetSrc(src::kPreScan, 0);
      ADCChannels.SetOffset(0, src::kPreScan);
      if (curve <= acq::kSVCurve) {
        stm_setMisc1Bit1(0);
      } else {
        setAcqMode(static_cast<u32>(curve));
        stm_setMisc1Bit1(1);
      }
    }

    // The largest gain that keeps the ramp on the A/D range.
    u32 gain = 1;
    // On a DT2821, 64 points and a range of 0.5 give d = 1.25 * 4 * 0.5 = 2.5, so k is 4 and the
    // gain 2. Without points or range the gain stays 1.
    const f64 d = points > 0 ? (16.0 / points + 1.0) * 4.0 * range : 0.0;
    if (d > 0.0) {
      if (DAQBoard.type == kDT2821) {
        const i32 k = static_cast<i32>(10.0 / d);
        gain = k >= 9 ? 8 : k >= 5 ? 4 : k >= 3 ? 2 : 1;
      } else if (DAQBoard.type == kDT2827) {
        if (10.0 / d > 16.0) gain = 16;
      }
    }
    ADCChannels.SetGain(gain, src::kPreScan);
    // Keeps the scan start from touching the live display during the pre-scan; the restore clears
    // it.
    ScanDisplayDisabled = 1;
    return;
  }

  stm_setMisc1Bit0(s.misc1Bit0);
  stm_setSPSBit4(s.spsBit4);
  stm_setSPSBit5(s.spsBit5);
  stm_setApproachBit7(s.approachBit7);
  SlowSetSpot(static_cast<i16>(s.spotX), static_cast<i16>(s.spotY), -1, -1, 1);
  stm_setScanEnable(s.scanEnable);
  ADCChannels.SetSrc(s.firstSource, 0);
  ADCChannels.SetGainOffset(s.gain, s.offset, src::kPreScan);
  // GetBiasData takes its mode from qvSTM, so the record is set back along with the controller.
  qvSTM.acqMode = s.acqMode;
  setAcqMode(s.acqMode);
  // From here on the parameters equal the reference copy again, until someone edits them.
  std::memcpy(static_cast<void*>(&sts_param), &BiasDataSPSParam, sizeof sts_param);
  stm_setbias_check(s.biasMv);
  stm_setMisc1Bit1(0);
  ScanDisplayDisabled = 0;
}

// Returns 2 when no pre-scan was run, because the mode has no curves, there are 256 points or
// more, or the last result still applies. Returns 1 when the pre-scan produced a new spectroscopy
// item, and 0 otherwise, such as after a timeout or Escape.
i32 GetBiasData(i32 start_type) {
  const i32 mode = static_cast<i32>(qvSTM.acqMode);
  i32 points = 0;
  if (mode == acq::kSpsMapping)
    points = static_cast<i32>(sts_param.mappingPoints);
  else if (acq::IsCurveMode(mode))
    points = CurvePoints(mode);
  else {
    ReportError(kInternalError, "GetBiasData(qvSTM.mode=%d)", mode);
    return 2;
  }
  if (points >= 256) return 2;
  // A restart is run as a normal start and kStartSPS is kept; any other type is reported and
  // passed on unchanged.
  i32 type = start_type;
  if (type == kStartNormal || type == kStartRestart)
    type = kStartNormal;
  else if (type != kStartSPS)
    ReportError(kInternalError, "GetBiasData  mode=%d", type);

  std::unique_ptr<u8[]> message_record(new (std::nothrow) u8[kBiasDataMessageRecord]);
  if (!message_record) {
    ReportError(kInternalError, "%s", "Unable to allocate heap - GetBiasData");
    return 0;
  }
  // Has to precede phase 1, which overwrites the very values and table this check relies on.
  const i32 valid = IsSPMConditionUnchanged();
  if (DebugFlag.load()) TracePrintf("GetBiasData valid = %d\n", valid);
  if (valid) return 2;

  const i32 kept_mode = mode;
  GetBiasData_pre_post(1, mode);
  // Remembers which spectroscopy item was current, so that a new one can be told apart afterwards;
  // INT_MIN stands for none.
  const ImageHeaderType* before = GetCurrentData();
  const i64 before_id =
      before && CheckHeaderIsSpecType(before) ? static_cast<i64>(before->itemId) : INT_MIN;

  ImageHeaderType** slot = &ScanSlots[ScanSlotIndex];
  StartScan(slot, 0, 0, type);

  WaitForEscapeRelease();
  const ImageHeaderType* item = *slot;
  const f64 period = item ? static_cast<f64>(item->clockPeriod) : 0.0;
  // Twice the nominal scan time plus a second: a period of 0.05 ms with 256 by 4 points gives
  // 102.4 + 1000, cut to 1102 ms. Without an item the limit is 1000 ms.
  const u32 timeout = item ? static_cast<u32>(2.0 * period * item->nx * item->ny + 1000.0) : 1000;
  if (DebugFlag.load()) TracePrintf("SPS Prescan timeout = %u ms\n", timeout);
  u32 stopwatch = 0;
  StartTimer(&stopwatch);
  // This loop holds the calling thread, so it must pass on the board messages and call the scan
  // tick itself. Escape, the end of the scan or the timeout ends it.
  while (!vorlan::platform::KeyDown(vorlan::platform::kKeyEscape) && Scanning() &&
         ElapsedTime(stopwatch) < timeout) {
    TakeScanMessage();
    MainScanFunction(2, nullptr);
    // The host's message loop yields between rounds.
    Delay_ms(1);
  }
  WaitForEscapeRelease();

  i32 result = 0;
  // Still scanning here means that Escape or the timeout ended the loop. The table then gets
  // computed bias levels in place of measured ones, limited to its size, and the result stays 0.
  if (Scanning()) {
    ReportError(kInternalError,
                "TIMEOUT: Failed to complete pre scan. CurBufRecv=%d CurLineProc=%d "
                "CurPointRecv=%d ScanMode=%d\n",
                CurBufRecv, CurLineProc, CurPointRecv, ScanMode.load());
    if (*slot && BiasDataTable) {
      const i32 nx = std::min<i32>((*slot)->nx, kBiasDataValues);
      for (i32 k = 0; k < nx; ++k)
        BiasDataTable[k] =
            static_cast<f32>(stm_getBiasScanLevel(static_cast<u32>(kept_mode), k, nx));
    }
    // The scan is stopped before the restore, so that the settings do not change back under a
    // running pre-scan.
    StopScan();
    GetBiasData_pre_post(0, kept_mode);
  } else {
    // Messages still queued when the scan ends are worked off before looking for its item.
    Delay_ms(10);
    while (TakeScanMessage()) Delay_ms(10);
    ImageHeaderType* now = GetCurrentData();
    // The id check protects a spectroscopy item that was already current before the pre-scan from
    // being erased.
    if (now && CheckHeaderIsSpecType(now) && static_cast<i64>(now->itemId) != before_id) {
      // The pre-scan's own curves are not kept.
      EraseCurrentData(now);
      result = 1;
    }
    GetBiasData_pre_post(0, kept_mode);
  }
  if (DebugFlag.load()) LogAppend("done GetBiasData\n");
  return result;
}
