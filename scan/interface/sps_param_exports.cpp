// dl_GetSPSParam and dl_SetSPSParam: the host's spectroscopy dialogue over
// the spectroscopy settings sts_param. The host's record is read once into
// the library's values, each clamped to what the controller can do, so a
// hostile record changes nothing but the settings it names.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/acquisition_mode_codes.h"
#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/messages.h"
#include "scan/engine/scan_state.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/controller_defaults.h"
#include "scan/hardware/controller_links.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/spm_condition_record.h"
#include "vorlan/scanlib_spectroscopy.h"

static_assert(sizeof(CClockTable) == sizeof(wint_SPSIVBlockType::clockTable));
static_assert(sizeof(CSPSDisplay) == sizeof(wint_PSPSType));

namespace {

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

// The current entry moves to the entry nearest its period among all.
void RecomputeParamValue(CClockTable& table) {
  table.nCurrent = table.FindNearest(table.GetCurrentClock_us(), 1);
}

// Points a side of the point-spectroscopy image of a size code.
i32 PSPSGetNp(u32 code) {
  switch (code) {
    case 1: return 64;
    case 2: return 128;
    case 4: return 256;
    case 8: return 512;
    default: ReportError(kInternalError, "PSPSGetNp PSPSImageSize=%d", code); return 128;
  }
}

// The points in row order, then column order (insertion sort).
void SortPSPSPoints(CSPSDisplay* p) {
  for (i32 i = 1; i < p->nPoints; ++i) {
    const i32 x = p->x[i], y = p->y[i];
    i32 j = i - 1;
    for (; j >= 0 && (p->y[j] > y || (p->y[j] == y && p->x[j] > x)); --j) {
      p->x[j + 1] = p->x[j];
      p->y[j + 1] = p->y[j];
    }
    p->x[j + 1] = x;
    p->y[j + 1] = y;
  }
}

bool PSPSRunning() {
  const ScanObjectLinks& links = GetScanObjectLinks();
  return links.psps_points_left && links.psps_points_left() > 0;
}

bool Scanning() {
  const i32 m = ScanMode.load();
  return m == kScanScanning || m == kScanPaused || m == kScanAllPoints;
}

// The host's copy of a curve's clock table: the table with the current
// entry nearest its period, and the now-flags of the entries the curve's
// mode can use at this moment.
void ClockToHost(const CClockTable& table, i32 mode, u8* out) {
  CClockTable copy = table;
  RecomputeParamValue(copy);
  const bool scanning = Scanning();
  for (i32 i = 0; i < copy.nEntries && i < CClockTable::kEntries; ++i) {
    const bool usable =
        stm_get_pix_no(i, mode) != -1 && !(scanning && stm_pixNoChanged(acq::kIVCurve, i) != 0);
    copy.allowedNow[i] = usable && copy.allowed[i] ? 1 : 0;
    copy.preferredNow[i] = usable && copy.preferred[i] ? 1 : 0;
  }
  std::memcpy(out, &copy, sizeof copy);
}

// The host's choice from its copy: a count below 256 keeps the fast option
// and the point-count byte, otherwise the clock entry; the selector always.
void ClockFromHost(const u8* in, CClockTable& table) {
  CClockTable copy;
  std::memcpy(static_cast<void*>(&copy), in, sizeof copy);
  table.option1 = copy.option1 != 0 ? 1 : 0;
  if (copy.option1)
    table.option2 = copy.option2;
  else if (copy.nCurrent >= 0 && copy.nCurrent < CClockTable::kEntries)
    table.nCurrent = copy.nCurrent;
  table.selector = copy.selector != 0 ? 1 : 0;
}

u32 PreampType(u32 gain) {
  switch (gain) {
    case 1: return 1;
    case 10: return 2;
    case 100: return 4;
    default: ReportError(kInternalError, "Int2PreampGainType %d", gain); return 2;
  }
}
u32 PreampGain(u32 type) {
  switch (type) {
    case 1: return 1;
    case 2: return 10;
    case 4: return 100;
    default: ReportError(kInternalError, "PreampGainType2Int %d", type); return 10;
  }
}

// Host direction codes: 1 or 8 down from the start, 2 or 16 up, 4 automatic.
u32 ConvertSPSRampDirecType2Int(u32 type) {
  switch (type) {
    case 1:
    case 8: return 0;
    case 2:
    case 16: return 1;
    case 4: return 2;
    default: ReportError(kInternalError, "ConvertSPSRampDirecType2Int %d", type); return 0;
  }
}
// A two-way direction (the Z ramps): the automatic choice is not offered.
u32 TwoWayDirection(u32 type) { return std::min<u32>(ConvertSPSRampDirecType2Int(type), 1); }

// A finite value within -limit .. limit; anything else becomes 0.
f64 Within(f64 v, f64 lo, f64 hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0; }

f64 HighBiasFactor() { return stm_getHighBias() ? 20.0 : 1.0; }
f64 BiasOffsetVolts() { return stm_getBiasOffset() / 1000.0; }

// Ends of a distance ramp from half range and centre, each clamped.
void DistanceFromHost(f64 half, f64 centre, f64 limit, f64* start, f64* end) {
  limit = std::isfinite(limit) ? std::fabs(limit) : 0.0;
  *start = Within(centre + half, -limit, limit);
  *end = Within(centre - half, -limit, limit);
}

struct Offer {
  u32 modes;
  bool known;
  u32 states[5];  // I-V, S-V, I-S, force, friction
};

// The SPS modes and blocks the instrument offers now; the stored SPS mode
// is moved to one of them where it is not.
Offer CurrentOffer() {
  const u16 setting = SPMModeSetting.SPMMode;
  if (setting == 3) return {0xDC00, true, {1, 1, 1, 1, 1}};
  if (StageMode.load() == kStageSTM) {
    if (sts_param.SPSAcqMode == acq::kForceCurve ||
        sts_param.SPSAcqMode == acq::kFrictionForceCurve)
      sts_param.SPSAcqMode = acq::kIVCurve;
    return {0x1C00, true, {1, 1, 1, 2, 2}};
  }
  if (sts_param.SPSAcqMode == acq::kISCurve) {
    sts_param.SPSAcqMode = acq::kForceCurve;
    sts_param.fc.gainOrFlag = 0;
  }
  if (setting == 1) return {0xC400, true, {1, 1, 2, 1, 1}};
  if (setting == 2 || setting == 5)
    return {0x8400, true, {1, 1, 2, 1, 1}};  // a mode mask, not an error code
  return {0, false, {1, 1, 2, 1, 1}};
}

// The point list as the host shows it: the grid put in, the states of the
// point buttons, the points in row order.
void PointListToHost(wint_PSPSType& out) {
  CSPSDisplay& p = sts_param.psps;
  std::fill(std::begin(p.buttonState), std::end(p.buttonState), 2u);
  const i32 side = PSPSGetNp(p.PSPSImageSize);
  p.rect[0] = p.rect[1] = 0;
  p.rect[2] = p.rect[3] = side;
  if (p.pointMode != 1) {
    PSPS_RemoveAll(&p);
    const i32 n = p.pointMode == 4 ? 4 : 8;
    for (i32 k = 0; k < n; ++k)
      for (i32 j = 0; j < n; ++j) {
        p.x[k * n + j] = (k + 1) * side / (n + 1);
        p.y[k * n + j] = (j + 1) * side / (n + 1);
      }
    p.nPoints = n * n;
    p.buttonState[3] = p.buttonState[4] = 1;
  } else {
    p.nPoints = std::clamp(p.nPoints, 0, 64);
    p.buttonState[0] = p.nPoints < 64 ? 1 : 2;
    p.buttonState[1] = p.buttonState[2] = p.nPoints >= 1 ? 1 : 2;
    p.buttonState[3] = p.buttonState[4] = 1;
  }
  SortPSPSPoints(&p);
  p.usable = p.on && (qvSTM.acqMode == acq::kPrepareForSps || PSPSRunning()) ? 1 : 0;
  std::memcpy(&out, &p, sizeof out);
}

void PointListFromHost(const wint_PSPSType& in) {
  CSPSDisplay& p = sts_param.psps;
  const bool other_points = in.gridCode != p.pointMode || in.PSPSImageSize != p.PSPSImageSize;
  std::memcpy(static_cast<void*>(&p), &in, sizeof in);
  // Points of another grid or image size do not belong to the new one.
  if (other_points) PSPS_RemoveAll(&p);
  // The count and the points come from the host: a count beyond the list
  // or a point off the image would send the tip out of the scan area.
  p.nPoints = std::clamp(p.nPoints, 0, 64);
  const i32 side = PSPSGetNp(p.PSPSImageSize);
  for (i32 i = 0; i < 64; ++i) {
    if (i >= p.nPoints) {
      p.x[i] = p.y[i] = -1;
    } else {
      p.x[i] = std::clamp(p.x[i], 0, side - 1);
      p.y[i] = std::clamp(p.y[i], 0, side - 1);
    }
  }
}

}  // namespace

i16 dl_GetSPSParam(wint_SPSParamType* r) {
  TraceExport("dl_GetSPSParam");
  if (!r) return 0;
  const CSPSParamBlock& s = sts_param;
  const u32 features = GetFeatureMask();
  const bool preamp = PreampFlag.load() != 0;
  const f64 factor = HighBiasFactor(), bias_offset = BiasOffsetVolts();

  ClockToHost(s.iv.clock, acq::kIVCurve, r->iv.clockTable);
  r->iv.startVoltage = (s.iv.rampStart - bias_offset) * factor;
  r->iv.endVoltage = (s.iv.rampEnd - bias_offset) * factor;
  r->iv.rampDirection = 1u << std::min<u32>(s.iv.directionIndex, 2);
  r->iv.curveCount = static_cast<u16>(s.iv.curveCount);
  r->iv.dataSource = s.iv.dataSource;
  r->iv.allowedSources = features;
  r->iv.preampGainType = PreampType(preamp ? s.iv.gainOrFlag : getHAgain());
  r->iv.seven = 7;
  r->iv.nPoints = static_cast<u16>(s.iv.nPoints);

  ClockToHost(s.sv.clock, acq::kSVCurve, r->sv.clockTable);
  r->sv.startVoltage = s.sv.rampStart;
  r->sv.endVoltage = s.sv.rampEnd;
  r->sv.rampDirection = 1u << std::min<u32>(s.sv.directionIndex, 2);
  r->sv.curveCount = static_cast<u16>(s.sv.curveCount);
  r->sv.allowedSources = features;
  r->sv.dataSource = (s.sv.dataSource & features) != 0 ? s.sv.dataSource : 1;
  r->sv.nPoints = static_cast<u16>(s.sv.nPoints);

  ClockToHost(s.is.clock, acq::kISCurve, r->is.clockTable);
  r->is.startVoltage = (s.is.rampStart - s.is.rampEnd) / 2.0;
  r->is.endVoltage = (s.is.rampStart + s.is.rampEnd) / 2.0;
  r->is.rampDirection = 8u << std::min<u32>(s.is.directionIndex, 1);
  r->is.curveCount = static_cast<u16>(s.is.curveCount);
  r->is.dataSource = s.is.dataSource;
  r->is.allowedSources = features;
  r->is.preampGainType = PreampType(preamp ? s.is.gainOrFlag : getHAgain());
  r->is.seven = 7;
  r->is.nPoints = static_cast<u16>(s.is.nPoints);

  ClockToHost(s.fc.clock, acq::kForceCurve, r->fc.clockTable);
  const i32 dialogue = LinkedActiveDialogue();
  r->fc.dataSource =
      dialogue == 4 || dialogue == 8 || dialogue == 4096 ? src::kForce : s.fc.dataSource;
  r->fc.allowedSources = features;
  r->fc.halfRange = (s.fc.rampStart - s.fc.rampEnd) / 2.0;
  r->fc.centre = (s.fc.rampStart + s.fc.rampEnd) / 2.0;
  r->fc.rampDirection = 8u << std::min<u32>(s.fc.directionIndex, 1);
  r->fc.curveCount = static_cast<u16>(s.fc.curveCount);
  r->fc.nPoints = static_cast<u16>(s.fc.nPoints);

  ClockToHost(s.ffc.clock, acq::kFrictionForceCurve, r->ffc.clockTable);
  r->ffc.dataSource = s.ffc.dataSource;
  r->ffc.allowedSources = features;
  r->ffc.halfRange = (s.ffc.rampStart - s.ffc.rampEnd) / 2.0;
  r->ffc.centre = (s.ffc.rampStart + s.ffc.rampEnd) / 2.0;
  r->ffc.rampDirection = 1u << std::min<u32>(s.ffc.directionIndex, 1);
  r->ffc.curveCount = static_cast<u16>(s.ffc.curveCount);
  r->ffc.inverted = s.invertedFlag ? 0 : 1;
  r->ffc.nPoints = static_cast<u16>(s.ffc.nPoints);

  const Offer offer = CurrentOffer();
  if (offer.known) r->allowedSPSModes = offer.modes;
  r->iv.blockState = offer.states[0];
  r->sv.blockState = offer.states[1];
  r->is.blockState = offer.states[2];
  r->fc.blockState = offer.states[3];
  r->ffc.blockState = offer.states[4];

  if (stm_isCurveAcqMode(static_cast<i32>(stm_getAcqMode()))) {
    qvSTM.acqMode = sts_param.SPSAcqMode;
    if (dialogue == 1) setAcqMode(sts_param.SPSAcqMode);
  }
  r->SPSAcqMode = AcqMode2Wint(sts_param.SPSAcqMode);
  r->one = 1;
  r->mappingBiasCount = static_cast<u16>(std::min<u32>(sts_param.mappingPoints, 0xFFFF));
  r->hostSetting = sts_param.hostSetting;
  PointListToHost(r->psps);
  r->forceExtendedRange = sts_param.fc.gainOrFlag;
  return 0;
}

i16 dl_SetSPSParam(const wint_SPSParamType* r) {
  TraceExport("dl_SetSPSParam");
  if (!r) return 0;
  CSPSParamBlock& s = sts_param;
  const bool preamp = PreampFlag.load() != 0;
  const f64 factor = HighBiasFactor(), bias_offset = BiasOffsetVolts();

  ClockFromHost(r->iv.clockTable, s.iv.clock);
  s.iv.rampStart = Within(bias_offset + r->iv.startVoltage / factor, -10.0, 0.0);
  s.iv.rampEnd = Within(bias_offset + r->iv.endVoltage / factor, 0.0, 10.0);
  s.iv.directionIndex = ConvertSPSRampDirecType2Int(r->iv.rampDirection);
  s.iv.curveCount = r->iv.curveCount;
  s.iv.dataSource = r->iv.dataSource;
  s.iv.gainOrFlag = preamp ? PreampGain(r->iv.preampGainType) : getHAgain();
  s.iv.nPoints = static_cast<u32>(r->iv.nPoints);

  ClockFromHost(r->sv.clockTable, s.sv.clock);
  s.sv.rampStart = Within(r->sv.startVoltage, -10.0, 10.0);
  s.sv.rampEnd = Within(r->sv.endVoltage, -10.0, 10.0);
  s.sv.directionIndex = ConvertSPSRampDirecType2Int(r->sv.rampDirection);
  s.sv.curveCount = r->sv.curveCount;
  s.sv.dataSource = r->sv.dataSource;
  s.sv.nPoints = static_cast<u32>(r->sv.nPoints);

  ClockFromHost(r->is.clockTable, s.is.clock);
  DistanceFromHost(r->is.startVoltage, r->is.endVoltage, SPSZLimit1, &s.is.rampStart,
                   &s.is.rampEnd);
  s.is.directionIndex = TwoWayDirection(r->is.rampDirection);
  s.is.curveCount = r->is.curveCount;
  s.is.dataSource = r->is.dataSource;
  s.is.gainOrFlag = preamp ? PreampGain(r->is.preampGainType) : getHAgain();
  s.is.nPoints = static_cast<u32>(r->is.nPoints);

  ClockFromHost(r->fc.clockTable, s.fc.clock);
  s.fc.gainOrFlag = r->forceExtendedRange != 0 ? 1 : 0;
  DistanceFromHost(r->fc.halfRange, r->fc.centre, s.fc.gainOrFlag ? SPSZLimit2 : SPSZLimit1,
                   &s.fc.rampStart, &s.fc.rampEnd);
  s.fc.dataSource = r->fc.dataSource;
  s.fc.directionIndex = TwoWayDirection(r->fc.rampDirection);
  s.fc.curveCount = r->fc.curveCount;
  s.fc.nPoints = static_cast<u32>(r->fc.nPoints);

  ClockFromHost(r->ffc.clockTable, s.ffc.clock);
  DistanceFromHost(r->ffc.halfRange, r->ffc.centre, ScanGeometry.maxScanSize / 2.0,
                   &s.ffc.rampStart, &s.ffc.rampEnd);
  s.ffc.dataSource = r->ffc.dataSource;
  s.ffc.directionIndex = TwoWayDirection(r->ffc.rampDirection);
  s.ffc.curveCount = r->ffc.curveCount;
  s.invertedFlag = r->ffc.inverted ? 0 : 1;
  s.ffc.nPoints = static_cast<u32>(r->ffc.nPoints);

  s.SPSAcqMode = Wint2AcqMode(r->SPSAcqMode);
  s.mappingPoints = r->mappingBiasCount;
  s.hostSetting = r->hostSetting;
  PointListFromHost(r->psps);
  return 0;
}
