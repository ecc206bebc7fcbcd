// The scan and advanced-scan dialogues.
#include <cmath>
#include <cstring>

#include "base/acquisition_mode_codes.h"
#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "display/mode_texts.h"
#include "scan/engine/drift_points.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/status_line.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/param_dialogue.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_mode.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/interface/interface_conversions.h"
#include "scan/interface/param_values.h"
#include "scan/interface/parameter_sets.h"
#include "scan/interface/scan_option_blocks.h"
#include "vorlan/scanlib_params.h"

// FillClock copies a whole CClockTable into the record's byte field, and SelectClock reads
// nCurrent back at its offset there. A size mismatch would overrun the field or leave part of it
// unset.
static_assert(sizeof(CClockTable) == sizeof(wint_SPMParamScanType::clockTable));

namespace {

constexpr int kSizeLabels = 16;
constexpr int kSizeLabelBytes = 10;

// The scanner's largest scan size R (nm); a calibration that gives none
// offers 0.
f64 MaxScanRange() {
  // A NaN, infinite, zero or negative calibration value ends up as 0, so callers can use the
  // result as an upper limit without testing it again.
  const f64 range = ScanGeometry.maxScanSize;
  return std::isfinite(range) && range > 0.0 ? range : 0.0;
}

bool ScanRuns() {
  const i32 state = ScanMode.load();
  return state == kScanAllPoints || state == kScanScanning || state == kScanPaused ||
         state == kScanRepeat;
}

// An LMC mapping or point-spectroscopy object still measures.
bool ObjectMeasures() {
  // Either link may be unset, so each is tested before it is called.
  const ScanObjectLinks& objects = GetScanObjectLinks();
  if (objects.psps_points_left && objects.psps_points_left() > 0) return true;
  return objects.lmc_points_left && objects.lmc_points_left() > 0;
}

// A clock the host may choose in the present mode: one with whole samples
// per point, and while a scan runs one that keeps its pixel number.
bool UsableClock(i32 index, i32 mode) {
  // A negative pixel number rules the clock out at once. The second condition matters only during
  // a scan: when none runs, a clock that changes the pixel number is still usable.
  return stm_get_pix_no(index, mode) >= 0 &&
         (stm_pixNoChanged(mode, index) == 0 || stm_isScanning() == 0);
}

void RecomputeParamValue(CClockTable& table) {
  // Replaces the index with that of the table entry nearest to the current clock's period, so
  // nCurrent and selector must be set before this call.
  table.nCurrent = table.FindNearest(table.GetCurrentClock_us(), 1);
}

// Whole multiples of `step` not above x.
f64 FloorTo(f64 x, f64 step) { return std::floor(x / step) * step; }

// The preset scan sizes from 0 to R in fifteenths, as nm, um or mm, packed
// without repeats.
void FillScanSizeLabels(char labels[kSizeLabels][kSizeLabelBytes], f64 range) {
  // Clearing first leaves the slots after the last stored label as empty strings, since skipped
  // repeats make the list shorter than 16.
  std::memset(labels, 0, kSizeLabels * kSizeLabelBytes);
  int stored = 0;
  for (int i = 0; i < kSizeLabels; ++i) {
    const f64 x = i * range / 15.0;
    // This coarse value, in steps of 5 nm, only picks the unit; each branch then rounds x again
    // with its own step. With a range of 100000 nm, i = 1 gives x = 6666.7 and "6.5 um" from the
    // first branch, while i = 2 gives 13333.3 and "10.0 um" from the second.
    f64 v = FloorTo(x, 5.0);
    char label[kSizeLabelBytes];
    if (v < 10000.0) {
      v = FloorTo(x, 0.5);
      if (v > range) v -= 5.0;
      if (v <= 1000.0)
        PutHostText(label, sizeof label, "%d nm", TruncateToInt(v));
      else
        PutHostText(label, sizeof label, "%.1lf um", FloorTo(v / 1000.0, 0.5));
    } else if (v < 10000000.0) {
      // Worked out in um, so the step of 5 means 5 um here. Values stay below 10000 um, and the
      // longest label, "9995.0 um", just fills the ten bytes with its terminator.
      v = FloorTo(range / 1000.0 * i / 15.0, 5.0);
      if (v * 1000.0 > range) v -= 5.0;
      PutHostText(label, sizeof label, "%.1lf um", v);
    } else {
      v = FloorTo(range / 1000000.0 * i / 15.0, 5.0);
      if (v * 1000000.0 > range) v -= 5.0;
      PutHostText(label, sizeof label, "%d mm", TruncateToInt(v));
    }
    // Sizes rise with i, so equal labels are neighbours and comparing with the last stored one is
    // enough. For a range of 3000 nm, i = 6 (1200 nm) and i = 7 (1400 nm) both give "1.0 um" and
    // one is kept. A range of 0 leaves the single label "0 nm".
    if (stored > 0 && std::strcmp(label, labels[stored - 1]) == 0) continue;
    std::memcpy(labels[stored++], label, sizeof label);
  }
}

// "%.*f unit" with the scan library's decimals for the value.
void PutValue(char* field, std::size_t size, f64 value, const char* unit) {
  PutHostText(field, size, "%.*f %s", GetDecimalPlaces(value), value, unit);
}

// Reports the acquisition mode as a host code with a mask that has one bit per selectable code. It
// can also change the live mode, so it has to run before FillClock and FillVelocityAndTime, which
// both read AcqMode.
void FillAcquisitionMode(wint_SPMParamScanType& record, i32 dialogue) {
  u32 code = AcqMode2Wint(AcqMode.load());
  const ScanObjectLinks& objects = GetScanObjectLinks();
  if (ScanRuns() && objects.psps_points_left && objects.psps_points_left() > 0) code = 20;
  // In dialogue 1 these five codes are all shown as the one code 27; RequestedMode turns 27 back
  // into a concrete mode for the other dialogues.
  if (dialogue == 1 && (code == 10 || code == 11 || code == 12 || code == 14 || code == 15))
    code = 27;
  if (dialogue != 1 && code == 28) code = 16;
  // While a scan runs or an object still measures, the present code is the only one offered, so
  // the host cannot pick another.
  u32 valid = 1u << (code & 31);
  if (!ScanRuns() && !ObjectMeasures()) {
    valid = GetValidAcqModes(dialogue, 0);
    // A dialogue that offers nothing (none shown yet) leaves the mode alone.
    if (valid != 0 && (valid & (1u << (code & 31))) == 0) {
      // The present mode is not on offer, so the lowest offered code replaces it. With code 4 and
      // a mask of 0x30000 (bits 16 and 17), code 16 is chosen.
      setAcqMode(Wint2AcqMode(static_cast<u32>(LowestSetBitIndex(valid))));
      code = AcqMode2Wint(AcqMode.load());
      // The code read back may differ from the one requested, because it went through both
      // conversions. Adding its bit keeps the reported mode inside the mask.
      valid |= 1u << (code & 31);
    }
  }
  record.acqMode = static_cast<i32>(code);
  record.validAcqModes = valid;
}

void FillClock(wint_SPMParamScanType& record) {
  // Works on a copy: the selector, nCurrent and the flags set below go to the host and leave
  // ScanClockTable as it is.
  CClockTable table = ScanClockTable;
  const i32 mode = static_cast<i32>(AcqMode.load());
  table.nCurrent = stm_getClockIndex();
  if (table.selector == 0 && table.nCurrent > 19) table.selector = 1;
  RecomputeParamValue(table);
  if (ParamDialogue.ActiveDialogueFlag.load() != 0)
    record.clockType = Index2ClockTypeNearest(table.nCurrent);
  // Clock types are single-bit codes, so type 1 << i is asked for its table index and answers in
  // bit i of the mask. A type without an index (negative) leaves its bit clear.
  u32 types = 0;
  for (int i = 0; i <= 15; ++i) {
    const i32 index = ClockType2Index(1 << i);
    if (index >= 0 && UsableClock(index, mode)) types |= 1u << i;
  }
  record.validClockTypes = types;
  // An entry count outside 0 to kEntries is replaced by kEntries, which keeps the loop below
  // inside the table's arrays.
  const int count = table.nEntries >= 0 && table.nEntries <= CClockTable::kEntries
                        ? table.nEntries
                        : CClockTable::kEntries;
  for (int i = 0; i < count; ++i) {
    const bool usable = UsableClock(i, mode);
    // The table's own flag and the present mode must both agree. The "Now" arrays are therefore
    // never wider than allowed and preferred.
    table.allowedNow[i] = usable && table.allowed[i] ? 1 : 0;
    table.preferredNow[i] = usable && table.preferred[i] ? 1 : 0;
  }
  table.option1 = 0;
  std::memcpy(record.clockTable, &table, sizeof table);
}

void FillVelocityAndTime(wint_SPMParamScanType& record) {
  const i32 mode = static_cast<i32>(AcqMode.load());
  f64 seconds = 0.0;
  // TipVelocity returns nm/s and also fills in the scan time through `seconds`. The unit is chosen
  // by size, so 2500 becomes 2.5 with "um/s".
  const f64 v = TipVelocity(mode, ScanClockTable.GetClock_ms(stm_getClockIndex()),
                            stm_getScanSize(), static_cast<i16>(GetSPSModeSetting(mode)), &seconds,
                            static_cast<i32>(sts_param.mappingPoints));
  if (v < 1000.0)
    PutValue(record.tipVelocity, sizeof record.tipVelocity, v, "nm/s");
  else if (v < 1000000.0)
    PutValue(record.tipVelocity, sizeof record.tipVelocity, v / 1000.0, "um/s");
  else
    PutValue(record.tipVelocity, sizeof record.tipVelocity, v / 1000000.0, "mm/s");
  // An up-and-down scan covers the area twice, so the time shown doubles while the velocity stays
  // the same.
  if (qvSTM.upDownScan != 0) seconds *= 2.0;
  PutValue(record.scanTime, sizeof record.scanTime, seconds, "s");
}

i32 StageChoiceState(u16 spm_mode) {
  switch (spm_mode) {
    case 0: return 2;
    case 3: return 3;
  }
  return 1;
}

bool KnownSpmScanMode(i32 mode) {
  using namespace spmscan;
  // Values from the host are compared unsigned against a fixed list, so a mode added to spmscan is
  // refused by dl_SetSPMParam_Scan until it is listed here too.
  const u32 m = static_cast<u32>(mode);
  return m == kNormal || m == kVeAfm || m == kLmFfm || m == kSkpm || m == kMfmPP || m == kMfmLL ||
         m == kScfm;
}

bool KnownAfmMode(i32 mode) {
  using namespace afm;
  const u32 m = static_cast<u32>(mode);
  return m == 0 || m == kContact || m == kAc || m == kNcAfm || m == kFms || m == kPhase;
}

// The host's acquisition code as the scan will run it.
u32 RequestedMode(i32 code, i32 dialogue) {
  if (dialogue != 1) {
    // Codes 4 and 17 are swapped to suit channel 1: with a signal source there 4 becomes 17, and
    // without one 17 becomes 4. Dialogue 1 skips this and also leaves 27 unresolved.
    const bool no_signal = ADCChannels.GetSrc(1) == src::kNoSignal;
    if (code == 4 && !no_signal)
      code = 17;
    else if (code == 17 && no_signal)
      code = 4;
    if (code == 27) code = static_cast<i32>(AcqMode2Wint(sts_param.SPSAcqMode));
  }
  u32 mode = Wint2AcqMode(static_cast<u32>(code));
  // The STM stage has no force curve; the request runs as an IV curve instead.
  if (StageMode.load() == kStageSTM && mode == u32(acq::kForceCurve)) mode = acq::kIVCurve;
  return mode;
}

// The requested clock, or the next one up that gives whole samples in the
// present mode; a clock that would change the pixel number of a running
// scan is not taken.
void SelectClock(const wint_SPMParamScanType& record) {
  // The index comes from the clock type while a dialogue is active, otherwise from nCurrent in the
  // table the host sends back. FillClock writes clockType under the same condition.
  i32 index;
  if (ParamDialogue.ActiveDialogueFlag.load() != 0) {
    index = ClockType2Index(record.clockType);
  } else {
    std::memcpy(&index, record.clockTable + offsetof(CClockTable, nCurrent), sizeof index);
  }
  // Must come before the search and setClock: ClockType2Index can give a negative index, and the
  // host's bytes can hold any number. The clock then stays unchanged.
  if (index < 0 || index >= CClockTable::kEntries) {
    ReportError(kInternalError, "dl_SetSPMParam_Scan clock %d", index);
    return;
  }
  // The search depends on the live mode, so the caller sets the acquisition mode before it calls
  // this function. The bound stops the search at the last table entry.
  const i32 mode = static_cast<i32>(AcqMode.load());
  while (index < CClockTable::kEntries - 1 && stm_get_pix_no(index, mode) == -1) ++index;
  if (stm_isScanning() != 0 && stm_pixNoChanged(mode, index) != 0) return;
  setClock(static_cast<u8>(index), 1);
}

}  // namespace

extern "C" {

// Fills the host's record from the live settings. The order matters: the acquisition mode is
// settled first, then the clock, the times and the two choices derived from its code. The status
// line is updated even without a record.
i16 dl_GetSPMParam_Scan(wint_SPMParamScanType* record) {
  TraceParamExport("dl_GetSPMParam_Scan");
  if (record) {
    const i32 dialogue = ParamDialogue.ActiveDialogue.load();
    const u16 spm_mode = SPMModeSetting.SPMMode;
    const i32 stage = StageMode.load();
    record->ScanOptionFlag = ParamDialogue.ScanOptionFlag.load();
    record->stageMode = stage;
    record->scanning = stm_isScanning() != 0 ? 2 : 1;
    record->stageChoiceState = StageChoiceState(spm_mode);
    record->afmMode = stage == kStageSTM ? 0 : stm_getAFMMode();
    record->spmScanMode = static_cast<i32>(stm_getSPMScanMode());
    record->validSubModes = GetValidSubModes(static_cast<i16>(spm_mode));
    record->subModeCode = static_cast<i32>(SubModeToCode(spm_mode));
    record->stmChoiceState = spm_mode == 3 ? 1 : 3;
    record->always1 = 1;
    FillAcquisitionMode(*record, dialogue);
    FillClock(*record);
    FillVelocityAndTime(*record);
    const f64 range = MaxScanRange();
    FillScanSizeLabels(record->scanSizeLabels, range);
    const f64 size = stm_getScanSize();
    // Only the reported size is cut to the range; the live scan size is not touched.
    record->scanSize = size > range ? range : size;
    record->xOffset = stm_getXOffset();
    record->yOffset = stm_getYOffset();
    // By host code: 16 and 10 scan both ways, 15 is the force curve.
    const i32 host_code = record->acqMode;
    // Uses the code as reported, after FillAcquisitionMode has merged some. In dialogue 1 a 10 or
    // 15 has already become 27, so both choices read 2.
    record->directionChoice = host_code == 16 || host_code == 10 ? 1 : 2;
    record->forceCurveChoice = host_code == 15 ? 1 : 2;
    record->scanOptionFlags[0] = qvSTM.upDownScan;
    record->scanOptionFlags[1] = qvSTM.preScanEnabled;
    record->scanOptionFlags[2] = qvSTM.hostScanOption;
    record->scanOptionFlags[3] = qvSTM.AutoTitle;
    record->scanOptionFlags[4] = qvSTM.RepeatScan;
  }
  (void)UpdateStatusLine();
  return 0;
}

// Applies the host's record in dependent steps: parameter set, acquisition mode, clock, geometry,
// SPM scan mode, flags. Values the library does not know are reported and replaced or skipped, and
// the rest is still applied. Every path ends with CaptureSPMCondition.
i16 dl_SetSPMParam_Scan(wint_SPMParamScanType* record) {
  TraceParamExport("dl_SetSPMParam_Scan");
  if (!record) {
    CaptureSPMCondition();
    return 0;
  }
  ParamDialogue.ScanOptionFlag = record->ScanOptionFlag;
  const i32 dialogue = ParamDialogue.ActiveDialogue.load();
  i32 stage = record->stageMode;
  if (stage != kStageAFM && stage != kStageSTM) {
    ReportError(kInternalError, "dl_SetSPMParam_Scan %d", stage);
    // An unknown stage falls back to the present one, so a bad code does not switch stages.
    stage = StageMode.load();
  }
  i32 afm = stage == kStageSTM ? 0 : record->afmMode;
  if (!KnownAfmMode(afm)) {
    ReportError(kInternalError, "dl_SetSPMParam_Scan afm=%d", afm);
    afm = 0;
  }
  // A nonzero result ends the call early: apart from ScanOptionFlag, set above, this function
  // applies nothing more from the record.
  if (SwitchParameterSet(static_cast<u32>(stage), static_cast<u32>(afm),
                         static_cast<u32>(dialogue)) != 0) {
    CaptureSPMCondition();
    return 0;
  }
  stm_setCurrent(stm_getCurrent());
  const u32 mode = RequestedMode(record->acqMode, dialogue);
  const i32 state = ScanMode.load();
  // In these three states the running scan keeps its acquisition mode, but the settings further
  // down are still processed.
  if (state != kScanAllPoints && state != kScanScanning && state != kScanPaused) {
    setAcqMode(mode);
    if (LinkedLMCMappingExists()) SetBackBias(stm_getbias());
  }
  SelectClock(*record);

  const f64 range = MaxScanRange();
  const f64 size = ClampHostValue(record->scanSize, 0.0, range, stm_getScanSize());
  stm_setScanSize(size);
  // Offsets may reach half the range to either side, so a range of 3000 nm allows -1500 to 1500.
  const f64 x = ClampHostValue(record->xOffset, -range / 2.0, range / 2.0, stm_getXOffset());
  const f64 y = ClampHostValue(record->yOffset, -range / 2.0, range / 2.0, stm_getYOffset());
  stm_setfinexy(x, y);
  // The limited values go back into the record, so the host sees what was applied and not what it
  // asked for.
  record->scanSize = size;
  record->xOffset = x;
  record->yOffset = y;

  if (dialogue == 1) {
    if (KnownSpmScanMode(record->spmScanMode)) {
      // The save has to come before the mode change, because it files the live lock-in pair under
      // the mode then in force. Done afterwards, it would overwrite the new mode's block with the
      // old mode's settings. The restore then compares with the index just saved and does nothing
      // if both modes share a block.
      SaveScanOptionBlock();
      stm_setSPMScanMode(static_cast<u32>(record->spmScanMode));
      RestoreScanOptionBlock();
    } else {
      ReportError(kInternalError, "dl_SetSPMParam_Scan mode=%d", record->spmScanMode);
    }
  }
  // The five positions must match those dl_GetSPMParam_Scan fills, or the host's switches would
  // land on the wrong options.
  qvSTM.upDownScan = record->scanOptionFlags[0];
  qvSTM.preScanEnabled = record->scanOptionFlags[1];
  qvSTM.hostScanOption = record->scanOptionFlags[2];
  qvSTM.AutoTitle = record->scanOptionFlags[3];
  qvSTM.RepeatScan = record->scanOptionFlags[4];
  CaptureSPMCondition();
  return 0;
}

i16 dl_GetSPMParam_AdvScan(wint_SPMParamAdvScanType* record) {
  TraceParamExport("dl_GetSPMParam_AdvScan");
  if (!record) return 0;
  record->scanAngle = static_cast<f32>(stm_getScanAngle());
  record->misc1Bit0 = static_cast<u16>(stm_getMisc1Bit0());
  record->spsBit4 = static_cast<u16>(stm_getSPSBit4());
  record->spsBit5 = static_cast<u16>(stm_getSPSBit5());
  record->approachBit7 = static_cast<u16>(stm_getApproachBit7());
  record->always1 = record->always1b = 1;
  // A reference, not a copy, so the Reset below shows through it. The point texts and any_point
  // are taken before that reset, the velocity after it.
  const DriftPoints& drift = DriftPointData;
  bool any_point = false;
  for (int i = 0; i < 3; ++i) {
    DriftPointText(i, record->driftPoint[i], sizeof record->driftPoint[i]);
    any_point = any_point || drift.slot[i].used != 0;
  }
  record->driftCorrection = static_cast<i32>(drift.correctionOn);
  if (drift.correctionOn == 0) DriftPointData.Reset();
  // Without a valid velocity the fields show 0 and the two drift states are 2, which lets the host
  // tell "unknown" from a measured zero.
  const bool known = drift.velocityValid != 0;
  PutValue(record->driftVelocityX, sizeof record->driftVelocityX, known ? drift.velocityX : 0.0,
           "nm/s");
  PutValue(record->driftVelocityY, sizeof record->driftVelocityY, known ? drift.velocityY : 0.0,
           "nm/s");
  record->driftXState = record->driftYState = known ? 1 : 2;
  record->driftPointsState = any_point ? 1 : 2;
  return 0;
}

i16 dl_SetSPMParam_AdvScan(wint_SPMParamAdvScanType* record) {
  TraceParamExport("dl_SetSPMParam_AdvScan");
  if (record) {
    const f64 angle = ClampHostValue(record->scanAngle, -180.0, 180.0, stm_getScanAngle());
    stm_setScanAngle(angle);
    stm_setMisc1Bit0(static_cast<i16>(record->misc1Bit0 != 0));
    stm_setSPSBit4(static_cast<i16>(record->spsBit4 != 0));
    stm_setSPSBit5(static_cast<i16>(record->spsBit5 != 0));
    stm_setApproachBit7(static_cast<i16>(record->approachBit7 != 0));
    // Read back from the library, so the host gets the angle in force after limiting.
    record->scanAngle = static_cast<f32>(stm_getScanAngle());
    // Switching the correction off here does not clear the points; the next dl_GetSPMParam_AdvScan
    // call with a record resets them.
    DriftPointData.correctionOn = record->driftCorrection != 0 ? 1 : 0;
  }
  CaptureSPMCondition();
  return 0;
}

}  // extern "C"
