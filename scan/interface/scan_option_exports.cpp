// The scan-option dialogue: the coarse stage's two drive bits with their
// labels, and the settings of the two lock-ins. The library's copy of the
// record (LIAOptions) holds the lock-in settings every lock-in command
// stores, so that copy is what the amplifier was last told.
#include "scan/interface/scan_option_exports.h"

#include <cstring>

#include "base/messages.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/param_values.h"
#include "scan/lockin/lockin_commands.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "vorlan/scanlib_params.h"

namespace {

constexpr f64 kFastTimeConstantMax = 0.00064;
constexpr f64 kTimeConstantMin = 0.005;
constexpr u32 kStateEnabled = 1, kStateDisabled = 2;

bool Is5110() { return LockInModelFlag.load() == 5110; }
bool HasPort(int n) { return LockInLink.port[n] != kLiaPortClosed; }

// The lock-ins the dialogue drives: each one with a port on the 5110, the
// first alone on the 7265.
bool Reachable(int n) { return LockInLink.open != 0 && HasPort(n) && (n == 0 || Is5110()); }

// Sends `want` to lock-in n: every setting, or with `have` those that differ
// from it. The 7265 takes the seven settings its dialogue shows.
void SendSettings(i16 n, const LockInSettings& want, const LockInSettings* have) {
  const bool all = have == nullptr;
  if (all || want.timeConstant != have->timeConstant) lia_setTimeConstant(n, want.timeConstant);
  if (all || want.sensitivity != have->sensitivity) lia_setSensitivity(n, want.sensitivity);
  if (all || want.referencePhase != have->referencePhase) lia_setRefPhase(n, want.referencePhase);
  if (all || want.oscFrequency != have->oscFrequency) lia_setOscFreq(n, want.oscFrequency);
  if (all || want.oscLevel != have->oscLevel) lia_setOscLevel(n, want.oscLevel);
  if (all || want.outputType != have->outputType)
    lia_setOutputType(n, static_cast<i32>(want.outputType));
  if (all || want.mode2F != have->mode2F) lia_setMode_2F(n, want.mode2F);
  if (!Is5110()) return;
  if (all || want.filterType != have->filterType)
    lia_setFilterType(n, static_cast<i32>(want.filterType));
  if (all || want.filterFrequency != have->filterFrequency)
    lia_setFilterFreq(n, want.filterFrequency);
  if (all || want.lineRejection != have->lineRejection)
    lia_setLineReject(n, static_cast<i32>(want.lineRejection));
  if (all || want.autoTracking != have->autoTracking)
    lia_setTrack(n, static_cast<i16>(want.autoTracking));
  if (all || want.referenceSource != have->referenceSource)
    lia_setRefInternal(n, static_cast<i32>(want.referenceSource));
  if (all || want.slope12dB != have->slope12dB)
    lia_setSlope12DB(n, static_cast<i16>(want.slope12dB));
  if (all || want.expand != have->expand) lia_setExpand(n, static_cast<i16>(want.expand));
  if (all || want.dynamicReserve != have->dynamicReserve)
    lia_setDynamicRes(n, static_cast<i32>(want.dynamicReserve));
  const bool switched = all || want.offsetOn != have->offsetOn;
  const i16 on = static_cast<i16>(want.offsetOn);
  if (switched || want.offset1 != have->offset1) lia_setOffsetCh1(n, on, want.offset1);
  if (switched || want.offset2 != have->offset2) lia_setOffsetCh2(n, on, want.offset2);
}

// What the amplifier has of lock-in n, asked setting by setting.
void AskSettings(i16 n, LockInSettings& out) {
  out.timeConstant = lia_getTimeConstant(n, 1);
  out.sensitivity = lia_getSensitivity(n, 1);
  out.referencePhase = lia_getRefPhase(n, 1);
  out.oscFrequency = lia_getOscFreq(n, 1);
  out.oscLevel = lia_getOscLevel(n, 1);
  out.outputType = static_cast<u32>(lia_getOutputType(n, 1));
  out.mode2F = static_cast<u16>(lia_getMode_2F(n, 1));
  if (!Is5110()) return;
  out.filterType = static_cast<u32>(lia_getFilterType(n, 1));
  out.filterFrequency = lia_getFilterFreq(n, 1);
  out.lineRejection = static_cast<u32>(lia_getLineReject(n, 1));
  out.autoTracking = static_cast<u16>(lia_getTrack(n, 1));
  out.referenceSource = static_cast<u32>(lia_getRefInternal(n, 1));
  out.slope12dB = static_cast<u16>(lia_getSlope12DB(n, 1));
  out.expand = static_cast<u16>(lia_getExpand(n, 1));
  out.dynamicReserve = static_cast<u32>(lia_getDynamicRes(n, 1));
  out.offsetOn = static_cast<u16>(lia_getOffset(n, 1));
  out.offset1 = lia_getOffsetCh1(n, 1);
  out.offset2 = lia_getOffsetCh2(n, 1);
}

// The 7265's time constant kept within what its fast option allows.
void LimitTimeConstant(LockInSettings& s) {
  const bool fast = OptionFlag.Option7265 != 0;
  if (fast && s.timeConstant > kFastTimeConstantMax)
    s.timeConstant = lia_setTimeConstant(0, kFastTimeConstantMax);
  else if (!fast && s.timeConstant < kTimeConstantMin)
    s.timeConstant = lia_setTimeConstant(0, kTimeConstantMin);
}

// A label of the host's 16-byte field, terminated within it.
void TakeLabel(char (&to)[16], const char (&from)[16]) {
  std::memcpy(to, from, sizeof to);
  to[sizeof to - 1] = '\0';
}

// Lock-in n of the host's record: a reachable lock-in the host enables gets
// every setting (unless it is simulated), an enabled one those that changed;
// one out of reach keeps the host's settings for its next opening. The
// 7265's extra settings are kept, never sent.
void ApplyLockIn(i16 n, const LockInSettings& want) {
  LockInSettings& stored = LIAOptions.lockIn[n];
  if (!Reachable(n)) {
    const i16 enabled = stored.enabled;
    const u32 state = stored.state;
    stored = want;
    stored.enabled = enabled;
    stored.state = state;
    return;
  }
  const LockInSettings before = stored;
  if (want.enabled != 0 && before.enabled == 0 && IntLiaFlag.load() == 0) {
    stored.enabled = 1;
    SendSettings(n, want, nullptr);
  } else {
    stored.enabled = want.enabled;
    if (stored.enabled != 0) SendSettings(n, want, &before);
  }
  if (Is5110()) return;
  stored.hostValue1 = want.hostValue1;
  stored.hostValue2 = want.hostValue2;
  stored.hostValue3 = want.hostValue3;
  stored.hostWord = want.hostWord;
  stored.hostFlag1 = want.hostFlag1;
  stored.hostFlag2 = want.hostFlag2;
}

}  // namespace

void SendStoredLockInSettings() {
  for (i16 n = 0; n < 2; ++n) {
    if (n == 1 && !Is5110()) break;
    const LockInSettings stored = LIAOptions.lockIn[n];
    SendSettings(n, stored, nullptr);
  }
}

extern "C" {

i16 dl_GetSPMParam_ScanOption(wint_SPMParamScanOptionType* record) {
  TraceParamExport("dl_GetSPMParam_ScanOption");
  if (!record) return 0;
  record->driveBit0 = static_cast<u16>(stm_getDriveBit0() != 0 ? 1 : 0);
  record->driveBit1 = static_cast<u16>(stm_getDriveBit1() != 0 ? 1 : 0);
  TakeLabel(record->heaterLabel, HeaterLabel);
  TakeLabel(record->shutterLabel, ShutterLabel);
  for (int n = 0; n < 2; ++n) {
    record->lockIn[n] = LIAOptions.lockIn[n];
    record->lockIn[n].state = kStateDisabled;
  }
  for (i16 n = 0; n < 2; ++n) {
    if (LockInLink.open == 0 || (n == 1 && !Is5110())) break;
    LockInSettings& s = record->lockIn[n];
    if (!HasPort(n)) {
      s.enabled = 0;
      continue;
    }
    AskSettings(n, s);
    if (!Is5110()) LimitTimeConstant(s);
    s.state = s.enabled != 0 ? kStateEnabled : kStateDisabled;
  }
  record->status = 0;
  return 0;
}

i16 dl_SetSPMParam_ScanOption(wint_SPMParamScanOptionType* record) {
  TraceParamExport("dl_SetSPMParam_ScanOption");
  if (record) {
    stm_setDriveBit0(static_cast<i16>(record->driveBit0 != 0));
    stm_setDriveBit1(static_cast<i16>(record->driveBit1 != 0));
    TakeLabel(HeaterLabel, record->heaterLabel);
    TakeLabel(ShutterLabel, record->shutterLabel);
    TakeLabel(LIAOptions.heaterLabel, HeaterLabel);
    TakeLabel(LIAOptions.shutterLabel, ShutterLabel);
    for (i16 n = 0; n < 2; ++n) ApplyLockIn(n, record->lockIn[n]);
    record->driveBit0 = static_cast<u16>(stm_getDriveBit0() != 0 ? 1 : 0);
    record->driveBit1 = static_cast<u16>(stm_getDriveBit1() != 0 ? 1 : 0);
    TakeLabel(record->heaterLabel, HeaterLabel);
    TakeLabel(record->shutterLabel, ShutterLabel);
    for (int n = 0; n < 2; ++n) {
      const u32 state = record->lockIn[n].state;
      record->lockIn[n] = LIAOptions.lockIn[n];
      record->lockIn[n].state = state;
    }
  }
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParam_ScanOption_Initialise() {
  TraceParamExport("dl_GetSPMParam_ScanOption_Initialise");
  if (IntLiaFlag.load() != 0 || LockInModelFlag.load() == 0 || OptionFlag.LockInOnCom == 0)
    return 0;
  if (OpenLockInAmp() != 0) {
    StatusPrintf("%s", "Now communicating");
    SendStoredLockInSettings();
    for (LockInSettings& s : LIAOptions.lockIn) s.enabled = 1;
    StatusClear();
  } else {
    for (LockInSettings& s : LIAOptions.lockIn) s.enabled = 0;
  }
  return 0;
}

i16 dl_GetSPMParam_ScanOption_Finish() {
  TraceParamExport("dl_GetSPMParam_ScanOption_Finish");
  return LockInLink.open != 0 ? CloseLockInAmp() : 0;
}

}  // extern "C"
