// The run of a macro: Run checks it and starts it, the scan tick calls
// MainProcessing once per tick, which works on the current record only. A
// setting is applied through the library's own Get and Set exports (the
// ones the host's dialogues use) and the macro moves on at once; a delay or
// a scan step stays on its record across ticks until it is done.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_sources.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/timers.h"
#include "scan/engine/lmc.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/scan_actions.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/scan_mode.h"
#include "scan/lifecycle/macro_engine.h"
#include "vorlan/scanlib_calibration.h"
#include "vorlan/scanlib_macro.h"
#include "vorlan/scanlib_params.h"
#include "vorlan/scanlib_spectroscopy.h"
#include "vorlan/scanlib_stage.h"

namespace {

// Control types the steps name.
enum : e_control_type {
  // The code does arithmetic and range tests on these numbers, so the runs 15 to 18, 22 to 35 and
  // 43 to 77 must stay unbroken and in order. Values without a name, such as 16, 17 and 34, are
  // still reached through those ranges.
  kAcquisition = 1,
  kAdcGainZ = 2,
  kBias = 3,
  kClock = 4,
  kDelay = 5,
  kDelayAfterScan = 6,
  kFilter = 7,
  kLoopGain = 8,
  kOffsetX = 9,
  kOffsetY = 10,
  kReference = 11,
  kScanAngle = 12,
  kScanMultiple = 13,
  kScanSize = 14,
  kSource1 = 15,
  kSource4 = 18,
  kSpmScanMode = 19,
  kStmAfm = 20,
  kTipRetract = 21,
  kMapMode = 22,
  kMapClockTopo = 23,
  kMapImageSize = 24,
  kMapSpsClock = 25,
  kMapSpsMode = 26,
  kMapLowVoltage = 27,
  kMapHighVoltage = 28,
  kMapTipDisplacement = 29,
  kMapTipOffset = 30,
  kMapPoints = 31,
  kMapAverage = 32,
  kMapSource1 = 33,
  kMapSource3 = 35,
  kMapScanMultiple = 36,
  kMontageShiftX = 37,
  kMontageShiftY = 38,
  kMontageScansX = 39,
  kMontageScansY = 40,
  kMontageOrder = 41,
  kMontageScanMultiple = 42,
  kFirstSps = 43,
  kLastSpsCurve = 77,
  kSpsMode = 78,
};

// The spectroscopy controls of one curve, in the order of the table.
enum SpsField { kSpsLow, kSpsHigh, kSpsAverage, kSpsPoints, kSpsRamp, kSpsSource, kSpsClock };
// Five curves of seven fields fill the types 43 to 77. Type 60, for example, is 17 past the first:
// 17 / 7 = 2 picks kIS and 17 % 7 = 3 picks kSpsPoints. A new field or curve shifts this split and
// the end of the range.
constexpr int kSpsFieldsPerCurve = 7;
enum SpsCurve { kIV, kSV, kIS, kFC, kFFC };
// Ramp directions of the curve blocks.
constexpr u32 kRampUp = 1, kRampDown = 2, kRampAuto = 4, kRampFirst = 8, kRampSecond = 16;
// Clock indices above this one select the table's allowed entries.
constexpr i32 kSelectorIndex = 19;
// The acquisition code of an LMC measurement.
constexpr i32 kLmcAcqCode = 26;
// How long a nested call of MainProcessing sleeps before it returns without doing any work.
constexpr u32 kNestedWaitMs = 200;
// The limit holds for each axis on its own, so a montage may have up to 20 x 20 = 400 scans.
constexpr u32 kMaxMontageScans = 20;

// The parameter records of the steps: each step reads the whole record with
// its Get export, changes one field and writes it back with the Set export.
wint_SPMParamScanType g_scan{};
wint_SPMParamBiasType g_bias{};
wint_SPMParamFbackFilterType g_fback{};
wint_SPMParamFbackFilterAdvType g_fback_adv{};
wint_SPMParamSourceType g_source{};
wint_SPSParamType g_sps{};
wint_LMCantileverType g_lmc{};
wint_TipParamType g_tip{};

// Depth of the MainProcessing calls now in progress, counted over all macro objects. The records
// above are shared, so a nested tick that ran a step could overwrite one between its Get and its
// Set.
int g_nesting = 0;

// Needed before parsing because atoi and atof stop at a comma: "1,024" would read as 1, and here
// becomes "1024". A comma meant as a decimal sign is dropped too, so "1,5" becomes 15.
std::string NoCommas(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != ',') out += c;
  return out;
}

// Reads the leading number and ignores what follows, so a unit after it does no harm. Text that
// does not start with a number gives 0, with no error; Integer below behaves the same way and cuts
// "12.7" to 12.
f64 Number(const std::string& value) { return std::atof(value.c_str()); }
i32 Integer(const std::string& value) { return std::atoi(value.c_str()); }

// 2 to the power of a list index (the index is 0 or more).
u32 Bit(int index) { return index < 32 ? 1u << index : 0u; }

// The nearest entry of a stored clock table over all its entries; with
// `clear_selector` the selector byte also goes back to 0 below the limit.
i32 SetNearestClock(u8* stored, f64 period_us, bool clear_selector) {
  // Works on a typed copy because the records hold the table as plain bytes; nothing reaches the
  // record until the copy goes back at the end.
  CClockTable table;
  std::memcpy(&table, stored, sizeof table);
  table.nCurrent = table.FindNearest(period_us, 1);
  // Index 20 sets the selector to 1. Index 19 or lower leaves it as it was, unless the caller
  // asked for it to be cleared.
  if (table.nCurrent > kSelectorIndex)
    table.selector = 1;
  else if (clear_selector)
    table.selector = 0;
  std::memcpy(stored, &table, sizeof table);
  return table.nCurrent;
}

void SetNearestClock(CClockTable& table, f64 period_us, bool clear_selector) {
  SetNearestClock(reinterpret_cast<u8*>(&table), period_us, clear_selector);
}

// A delay start of 0 means that no delay is being timed.
u32 StampNow() {
  // If the timer itself happens to read 0, 1 is stored instead; otherwise WaitOut would take the
  // running delay for one not yet started and begin it again.
  u32 stamp = 0;
  StartTimer(&stamp);
  return stamp != 0 ? stamp : 1;
}

// One tick of a timed wait of `period` ms: the first tick starts it, the
// following ones show the time left on the status line ("Delay after scan
// 0:00:03", or with the scan's number "Delay after scan #1 - 0:00:10")
// until it has run out; then the line is cleared and the result is true.
bool WaitOut(u32 period, i32 scan_number, u32& delay_start, u8& message_shown) {
  // The starting tick returns false whatever the period, so even a wait of 0 ms takes two ticks.
  if (delay_start == 0) {
    delay_start = StampNow();
    return false;
  }
  const u32 elapsed = ElapsedTime(delay_start);
  if (elapsed < period) {
    // The subtraction cannot wrap because elapsed is below period here. Adding 1 keeps the display
    // from reaching 0 while time is left: with 9500 ms to go it shows 9 + 1 = 10 seconds, with 400
    // ms it shows 1.
    const u32 left = (period - elapsed) / 1000 + 1;
    char number[24] = "";
    if (scan_number > 0) std::snprintf(number, sizeof number, "#%d - ", scan_number);
    char text[96];
    std::snprintf(text, sizeof text, "Delay after scan %s%u:%02u:%02u", number, left / 3600,
                  (left % 3600) / 60, left % 60);
    ap_ShowStatusMessage(text);
    message_shown = 1;
    return false;
  }
  // Clearing the start stamp along with the line lets the next wait, which may use the same
  // variable, begin from its own first tick.
  ap_CloseStatusMessage();
  message_shown = 0;
  delay_start = 0;
  return true;
}

// Writes only when the debug flag is set. The ranges without a text of their own print the raw
// type number, so the first source appears as source15. The multiple-scan steps and the montage
// settings match no branch and leave no trace.
void TraceStep(e_control_type type) {
  if (!DebugFlag.load()) return;
  const char* name = nullptr;
  switch (type) {
    case kAcquisition: name = "e_macro_control_acquisition"; break;
    case kAdcGainZ: name = "e_macro_control_adc_gain_z"; break;
    case kBias: name = "e_macro_control_bias"; break;
    case kClock: name = "e_macro_control_clock"; break;
    case kDelay: name = "e_macro_control_delay"; break;
    case kDelayAfterScan: name = "e_macro_control_delay_after_scan"; break;
    case kFilter: name = "e_macro_control_filter"; break;
    case kLoopGain: name = "e_macro_control_loopgain"; break;
    case kOffsetX: name = "e_macro_control_offsetx"; break;
    case kOffsetY: name = "e_macro_control_offsety"; break;
    case kReference: name = "e_macro_control_feeback filter"; break;
    case kScanAngle: name = "e_macro_control_scanangle"; break;
    case kScanSize: name = "e_macro_control_scansize"; break;
    case kSpmScanMode: name = "e_macro_control_spmscanmode"; break;
    case kStmAfm: name = "e_macro_control_stmafmmode"; break;
    case kTipRetract: name = "e_macro_control_tipretract"; break;
    default: break;
  }
  if (name != nullptr)
    TracePrintf("CMacro_DataModel::MainProcessing %s\n", name);
  else if (type >= kSource1 && type <= kSource4)
    TracePrintf("CMacro_DataModel::MainProcessing e_macro_control_source%d\n", type);
  else if (type >= kMapMode && type <= kMapSource3)
    TracePrintf("CMacro_DataModel::MainProcessing e_macro_control_map_source %d\n", type);
  else if (type >= kFirstSps && type <= kSpsMode)
    TracePrintf("CMacro_DataModel::MainProcessing e_macro_control_sps %d\n", type);
  else if (type <= 0)
    TracePrintf("CMacro_DataModel::MainProcessing %d\n", type);
}

// True for the types whose field is derived from the value's list index.
bool AppliedByIndex(e_control_type type) {
  // The map mode, the montage order and the curve ramps also look at the index, but they compare
  // it with fixed entries and have a branch for the rest, so they are not listed here.
  switch (type) {
    case kAcquisition:
    case kFilter:
    case kSpmScanMode:
    case kStmAfm:
    case kMapSpsMode:
    case kSpsMode: return true;
    default:
      if (type >= kSource1 && type <= kSource4) return true;
      if (type >= kMapSource1 && type <= kMapSource3) return true;
      return type >= kFirstSps && type <= kLastSpsCurve &&
             (type - kFirstSps) % kSpsFieldsPerCurve == kSpsSource;
  }
}

// Writes back the whole of g_scan, so the caller must have read it just before; stale fields would
// otherwise overwrite the current settings.
void ApplyScan() {
  dl_SetSPMParam_Scan(&g_scan);
  ap_RefreshParamDisplays();
}

// The fields of one spectroscopy curve block, whatever its layout.
struct CurveFields {
  // The pointers lead into g_sps, so a write through them changes the record that dl_SetSPSParam
  // then sends. This lets one switch over the fields serve all five curves.
  u8* clock;
  f64* low;
  f64* high;
  u16* average;
  u16* points;
  u32* ramp;
  u32* source;
};

// Low and high are the start and end voltage for the first three curves. For kFC and kFFC the same
// two places hold the half range and the centre, so their meaning depends on the curve.
CurveFields FieldsOf(SpsCurve curve) {
  switch (curve) {
    case kIV: {
      auto& b = g_sps.iv;
      return {b.clockTable, &b.startVoltage,  &b.endVoltage, &b.curveCount,
              &b.nPoints,   &b.rampDirection, &b.dataSource};
    }
    case kSV: {
      auto& b = g_sps.sv;
      return {b.clockTable, &b.startVoltage,  &b.endVoltage, &b.curveCount,
              &b.nPoints,   &b.rampDirection, &b.dataSource};
    }
    case kIS: {
      auto& b = g_sps.is;
      return {b.clockTable, &b.startVoltage,  &b.endVoltage, &b.curveCount,
              &b.nPoints,   &b.rampDirection, &b.dataSource};
    }
    case kFC: {
      auto& b = g_sps.fc;
      return {b.clockTable, &b.halfRange,     &b.centre,    &b.curveCount,
              &b.nPoints,   &b.rampDirection, &b.dataSource};
    }
    default: {
      auto& b = g_sps.ffc;
      return {b.clockTable, &b.halfRange,     &b.centre,    &b.curveCount,
              &b.nPoints,   &b.rampDirection, &b.dataSource};
    }
  }
}

// Returns a reference to the table in sts_param, not to the copy in g_sps; a clock step updates
// both.
CClockTable& LiveClockOf(SpsCurve curve) {
  switch (curve) {
    case kIV: return sts_param.iv.clock;
    case kSV: return sts_param.sv.clock;
    case kIS: return sts_param.is.clock;
    case kFC: return sts_param.fc.clock;
    default: return sts_param.ffc.clock;
  }
}

}  // namespace

// An index of -1 is normal for types whose value is a free number, and is passed back quietly. For
// types that compute a field from the index it is reported as an error, and ApplySetting then
// leaves the setting alone.
int CMacro_DataModel::SettingIndex(e_control_type type, const std::string& value) {
  const int index = GetValueIndex(type, value, false);
  if (index >= 0 || !AppliedByIndex(type)) return index;
  // A value that is not in the list would set a field derived from -1.
  if (DebugFlag.load()) TracePrintf("CMacro_DataModel::MainProcessing index %d\n", index);
  ReportError(kInternalError, "CMacro_DataModel::MainProcessing index %d", index);
  return -1;
}

// Handles the steps that finish within one tick. When a needed index is missing it returns without
// touching the instrument, and the macro still goes on to the next record.
void CMacro_DataModel::ApplySetting(e_control_type type, const std::string& value) {
  const int index = SettingIndex(type, value);
  if (index < 0 && AppliedByIndex(type)) return;
  const std::string plain = NoCommas(value);
  switch (type) {
    case kAcquisition:
      dl_GetSPMParam_Scan(&g_scan);
      g_scan.acqMode = index;
      ApplyScan();
      // Reads both records back after the change, so they hold what the library now reports rather
      // than what was asked for.
      dl_GetSPMParamSource(&g_source, nullptr);
      dl_GetSPMParam_Scan(&g_scan);
      return;
    case kAdcGainZ:
      ADCChannels.SetGain(static_cast<u32>(Integer(value)), src::kTopography);
      ap_RefreshParamDisplays();
      return;
    case kBias:
      dl_GetSPMParam_Bias(&g_bias);
      g_bias.bias = Number(value);
      dl_SetSPMParam_Bias(&g_bias);
      ap_RefreshParamDisplays();
      return;
    case kClock: {
      dl_GetSPMParam_Scan(&g_scan);
      // The table and the clock type describe the same choice and must go out together: the type
      // is derived from the index found here, before ApplyScan sends the record. The selector is
      // not cleared, unlike for the map clocks.
      const i32 nearest = SetNearestClock(g_scan.clockTable, Number(plain), false);
      g_scan.clockType = Index2ClockTypeNearest(nearest);
      ApplyScan();
      return;
    }
    // Seconds become milliseconds: "2.5" gives 2500. Nothing waits here; ScanStep uses the value
    // after each scan of the steps that follow, until another such step, Run or Stop changes it.
    case kDelayAfterScan: delayAfterScanMs = static_cast<u32>(Number(value) * 1000.0); return;
    case kFilter:
      dl_GetSPMParam_FBack(&g_fback);
      g_fback.filter = static_cast<u16>(index);
      dl_SetSPMParam_FBack(&g_fback);
      ap_RefreshParamDisplays();
      return;
    case kLoopGain:
      dl_GetSPMParam_FBackAdv(&g_fback_adv);
      g_fback_adv.loopGain = static_cast<u16>(Integer(value));
      dl_SetSPMParam_FBackAdv(&g_fback_adv);
      ap_RefreshParamDisplays();
      return;
    case kOffsetX:
    case kOffsetY:
      dl_GetSPMParam_Scan(&g_scan);
      (type == kOffsetX ? g_scan.xOffset : g_scan.yOffset) = Number(value);
      ApplyScan();
      return;
    case kReference:
      dl_GetSPMParam_FBack(&g_fback);
      g_fback.setpoint = Number(value);
      dl_SetSPMParam_FBack(&g_fback);
      ap_RefreshParamDisplays();
      return;
    case kScanAngle:
      stm_setScanAngle(Number(value));
      ap_RefreshParamDisplays();
      return;
    case kScanSize:
      dl_GetSPMParam_Scan(&g_scan);
      g_scan.scanSize = Number(value);
      ApplyScan();
      return;
    case kSpmScanMode:
      dl_GetSPMParam_Scan(&g_scan);
      // The mode is stored as one bit per list entry, so entry 3 becomes 8.
      g_scan.spmScanMode = static_cast<i32>(Bit(index));
      ApplyScan();
      return;
    case kStmAfm: {
      dl_GetSPMParam_Scan(&g_scan);
      // Halving the bit makes the first entry 0: entries 0, 1, 2 and 3 give 0, 1, 2 and 4. Only
      // the result 0 selects stage mode 2; the others select 1.
      const i32 afm = static_cast<i32>(Bit(index) / 2);
      g_scan.afmMode = afm;
      g_scan.stageMode = afm == 0 ? 2 : 1;
      ApplyScan();
      return;
    }
    case kTipRetract:
      dl_GetTipParam(&g_tip);
      // Case does not matter, but a text other than "On" counts as off.
      g_tip.hold = ::strcasecmp(value.c_str(), "On") == 0 ? 1 : 0;
      dl_SetTipParam(&g_tip);
      ap_RefreshParamDisplays();
      return;
    // The montage settings are only kept in the object, so they must come before the montage scan
    // step that reads them. Run puts them back to a single scan without shift.
    case kMontageShiftX: montageShiftX = Number(value); return;
    case kMontageShiftY: montageShiftY = Number(value); return;
    case kMontageScansX: montageScansX = Integer(value); return;
    case kMontageScansY: montageScansY = Integer(value); return;
    case kMontageOrder: montageScanOrder = index == 0 ? 1 : 2; return;
    case kSpsMode:
      dl_GetSPSParam(&g_sps);
      g_sps.SPSAcqMode = static_cast<u32>(index);
      dl_SetSPSParam(&g_sps);
      ap_RefreshParamDisplays();
      return;
    default: break;
  }
  if (type >= kSource1 && type <= kSource4) {
    dl_GetSPMParamSource(&g_source, nullptr);
    // Type 16 with list entry 4 writes 1 << 4 = 16 to source[1].
    g_source.source[type - kSource1] = Bit(index);
    dl_SetSPMParamSource(&g_source);
    ap_RefreshParamDisplays();
    return;
  }
  if (type >= kMapMode && type <= kMapSource3) {
    ap_RefreshMapParamDisplays();
    dl_GetLMCantileverParam(&g_lmc);
    const f64 number = Number(plain);
    const i32 integer = Integer(plain);
    switch (type) {
      case kMapMode: g_lmc.LMCMode = index == 0 ? 1 : 8; break;
      case kMapClockTopo: SetNearestClock(g_lmc.topoClock, number, true); break;
      case kMapImageSize: g_lmc.imageSize = static_cast<i16>(integer); break;
      case kMapSpsClock: SetNearestClock(g_lmc.lmcClock, number, true); break;
      // Counted from 1 here, so the first entry is stored as 1, while the kSpsMode step stores the
      // index as it is.
      case kMapSpsMode: g_lmc.spsAcqMode = static_cast<u32>(index + 1); break;
      case kMapLowVoltage: g_lmc.biasStart = number; break;
      case kMapHighVoltage: g_lmc.biasEnd = number; break;
      case kMapTipDisplacement: g_lmc.zHalfRange = number; break;
      case kMapTipOffset: g_lmc.zCentre = number; break;
      case kMapPoints: g_lmc.pointsPerSweep = static_cast<u32>(integer); break;
      case kMapAverage: g_lmc.sweepsToAverage = static_cast<u32>(integer); break;
      // Types 33 to 35 arrive here; the middle one has no name of its own and falls through to
      // source2.
      default:
        (type == kMapSource1   ? g_lmc.source1
         : type == kMapSource3 ? g_lmc.source3
                               : g_lmc.source2) = Bit(index);
        break;
    }
    dl_SetLMCantileverParam(&g_lmc);
    ap_RefreshParamDisplays();
    return;
  }
  if (type >= kFirstSps && type <= kLastSpsCurve) {
    dl_GetSPSParam(&g_sps);
    const auto curve = static_cast<SpsCurve>((type - kFirstSps) / kSpsFieldsPerCurve);
    const auto field = static_cast<SpsField>((type - kFirstSps) % kSpsFieldsPerCurve);
    const CurveFields f = FieldsOf(curve);
    switch (field) {
      case kSpsLow: *f.low = Number(plain); break;
      case kSpsHigh: *f.high = Number(plain); break;
      case kSpsAverage: *f.average = static_cast<u16>(Integer(plain)); break;
      case kSpsPoints: *f.points = static_cast<u16>(Integer(plain)); break;
      case kSpsRamp:
        // The same list position means different directions: entry 1 is up for kIV and kSV but
        // down for kFFC. Entries not named take the last branch, so entry 0 gives automatic for
        // kIV and kSV and up for kFFC.
        if (curve == kIV || curve == kSV)
          *f.ramp = index == 1 ? kRampUp : index == 2 ? kRampDown : kRampAuto;
        else if (curve == kFFC)
          *f.ramp = index == 1 ? kRampDown : kRampUp;
        else
          *f.ramp = index == 0 ? kRampFirst : kRampSecond;
        break;
      case kSpsSource: *f.source = Bit(index); break;
      case kSpsClock: {
        CClockTable& live = LiveClockOf(curve);
        CClockTable block;
        std::memcpy(&block, f.clock, sizeof block);
        // The two speed texts are not numbers, so they must be caught before the parse. They
        // switch option2 and leave the current entry as it is; other values pick the nearest entry
        // and leave option2 alone.
        if (value == slow_ || value == fast_) {
          block.option2 = live.option2 = value == fast_ ? 1 : 0;
        } else {
          block.nCurrent = block.FindNearest(Number(plain), 1);
          // The index is found in the block's table and copied to the live one, so both point to
          // the same entry number.
          live.nCurrent = block.nCurrent;
        }
        if (block.nCurrent > kSelectorIndex) block.selector = 1;
        std::memcpy(f.clock, &block, sizeof block);
        break;
      }
    }
    dl_SetSPSParam(&g_sps);
    ap_RefreshParamDisplays();
  }
}

bool CMacro_DataModel::DelayStep(const std::string& value) {
  // The value is in seconds, so "0.5" waits 500 ms. The scan number 0 leaves the "#" part out of
  // the status text.
  return WaitOut(static_cast<u32>(Number(value) * 1000.0), 0, delayStart, statusMessageShown);
}

// Works as a small state machine over many ticks: one tick sets the counts, one starts a scan,
// later ones wait for its end and the delay, then the next scan starts. It returns true only when
// the step is over, which lets MainProcessing move on.
bool CMacro_DataModel::ScanStep(e_control_type type, const std::string& value) {
  if (!multiScanStepEntered) {
    const std::string plain = NoCommas(value);
    multiScanStepEntered = 1;
    if (type == kMontageScanMultiple) {
      // Both counts are checked before they are multiplied: 3 by 2 gives 6 scans, while 21 by 1
      // gives 0 and ends the step through the error below.
      const bool grid = montageScansX >= 1 && montageScansY >= 1 &&
                        montageScansX <= static_cast<i32>(kMaxMontageScans) &&
                        montageScansY <= static_cast<i32>(kMaxMontageScans);
      scansRemaining = scansInStep = grid ? montageScansX * montageScansY : 0;
      // Kept so that the last scan of the montage can be followed by a move back to where it
      // began.
      startXOffset = stm_getXOffset();
      startYOffset = stm_getYOffset();
      montageId = CalcUniqueID();
    } else {
      scansRemaining = scansInStep = Integer(plain);
      if (type == kMapScanMultiple) ap_RefreshMapParamDisplays();
    }
    if (scansInStep < 1) {
      // A count that went round CheckValue (0, negative or no number) would
      // never end the step.
      ReportError(kInternalError, "CMacro_DataModel::MainProcessing count %d", scansInStep);
      multiScanStepEntered = 0;
      scansRemaining = scansInStep = 0;
      return true;
    }
    return false;
  }
  const MacroLinks& links = GetMacroLinks();
  if (scansRemaining != 0 && !scanStarted) {
    // The offset is set anew for each scan of the grid, and before the start, so the scan runs at
    // its own place.
    if (type == kMontageScanMultiple) {
      SetMontageOffset();
      ap_RefreshParamDisplays();
    }
    // Read again for each scan, because the windows are opened from the current sources and
    // acquisition mode.
    dl_GetSPMParamSource(&g_source, nullptr);
    dl_GetSPMParam_Scan(&g_scan);
    if (type == kMapScanMultiple) {
      if (links.open_multi_vfs_window) links.open_multi_vfs_window(&g_source, kLmcAcqCode);
      if (!LinkedLMCMappingExists()) (void)StartLMCThread();
    } else {
      if (links.open_multi_vfs_window) links.open_multi_vfs_window(&g_source, g_scan.acqMode);
      StartOneScan();
    }
    // From the next tick on this flag sends the step to the waiting part; without it each tick
    // would start the scan again.
    scanStarted = 1;
    return false;
  }
  // A scan whose points are all in is not over until its lines are drawn,
  // processed and saved (state 128, over several ticks of a slow host): the
  // image takes its number in the grid from this step when it is saved.
  if (scansRemaining == 0 || !scanStarted || stm_isScanning() ||
      ScanMode.load() == kScanAllPoints || LinkedLMCMappingExists())
    return false;
  // The number counts from 1: with 5 scans in the step and 2 remaining, the one just done is 5 - 2
  // + 1 = 4. The flag and the count stay unchanged during the delay, so later ticks return to this
  // point. The delay also follows the last scan.
  if (delayAfterScanMs != 0 &&
      !WaitOut(delayAfterScanMs, scansInStep - scansRemaining + 1, delayStart, statusMessageShown))
    return false;
  scanStarted = 0;
  if (--scansRemaining != 0) return false;
  multiScanStepEntered = 0;
  scansInStep = 0;
  if (type == kMontageScanMultiple) {
    stm_setfinexy_slow(startXOffset, startYOffset);
    ap_RefreshParamDisplays();
  }
  return true;
}

int CMacro_DataModel::Run() {
  // Returns 1 when a run is already under way. The result 0 covers both a start and a failed
  // check, so running is what tells whether the macro started.
  if (running || currentStep != -1) return 1;
  // The state of the last run is cleared before the checks, so they and the first step begin from
  // defaults: a grid of 1 by 1, no shift and no delay.
  startXOffset = stm_getXOffset();
  startYOffset = stm_getYOffset();
  montageScansY = montageScansX = 1;
  montageShiftY = montageShiftX = 0.0;
  montageScanOrder = 1;
  montageId = 0;
  multiScanStepEntered = scanStarted = statusMessageShown = 0;
  scansRemaining = scansInStep = 0;
  delayAfterScanMs = delayStart = 0;
  if (MontageCheckLimits() == 0) return 0;
  if (CheckMacroParamAtRun() == 0) return 0;
  // MainProcessing needs both a valid step and the running flag, and they are set only after both
  // checks have passed.
  currentStep = 0;
  running = 1;
  return 0;
}

// Returns 1 if no run is active. It resets the macro's own state only: a scan that a step has
// already started is not halted from here.
int CMacro_DataModel::Stop() {
  if (!running || currentStep < 0) return 1;
  currentStep = -1;
  running = 0;
  multiScanStepEntered = scanStarted = 0;
  scansRemaining = scansInStep = 0;
  delayAfterScanMs = 0;
  if (statusMessageShown) ap_CloseStatusMessage();
  statusMessageShown = 0;
  delayStart = 0;
  return 0;
}

int CMacro_DataModel::MainProcessing() {
  // The destructor lowers the count on each way out of the function, the early returns included; a
  // missed decrement would turn all later ticks into nested ones.
  struct Nesting {
    Nesting() { ++g_nesting; }
    ~Nesting() { --g_nesting; }
  } nesting;
  // A tick that arrives while a step is still at work must not run the same record a second time,
  // so it sleeps briefly and reports 1.
  if (g_nesting > 1) {
    Delay_ms(kNestedWaitMs);
    return 1;
  }
  if (!running || currentStep < 0) return 1;
  // The end is noticed on the tick after the last record, where Stop resets the state. An empty
  // macro ends this way on its first tick.
  if (static_cast<unsigned>(currentStep) >= GetSize()) {
    Stop();
    return 0;
  }
  const CMacro_DataRecord& record = GetRecords()[static_cast<std::size_t>(currentStep)];
  const e_control_type type = GetControlTypeFromStr(record.control.c_str());
  // A copy, so the step's text stays the same even if the records change while it is at work.
  const std::string value = record.value;
  TraceStep(type);
  // Settings, and controls whose type is 0 or less, finish at once; only the delay and scan steps
  // can hold the macro on their record.
  bool next = true;
  if (type == kDelay)
    next = DelayStep(value);
  else if (type == kScanMultiple || type == kMapScanMultiple || type == kMontageScanMultiple)
    next = ScanStep(type, value);
  else if (type > 0)
    ApplySetting(type, value);
  if (next) ++currentStep;
  return 0;
}
