/*
 * Hands the shared LMCantileverParam record to the host and takes it back. The get path first fits
 * the record to the instrument's present state through Normalise; the set path clamps the host's
 * values, stores the record whole and then sends the drive to the cantilever. Enable_LMCSoftFC_Dlg
 * selects between two sets of rules in both paths.
 */
#include "scan/engine/lmc_parameters.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/number_utils.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/feature_mask.h"
#include "scan/hardware/kfm_lockin_switches.h"
#include "scan/hardware/option_flags.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/spm_calibration.h"

namespace {

constexpr const char* kModule = "qvwint1";

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, kModule, 0); }

// Bias limit: 10 V, twenty times that in high-bias mode.
f64 BiasLimit() { return 10.0 * (stm_getHighBias() ? 20.0 : 1.0); }

// The Z reach of the current scanner (nm).
f64 ZLimit() { return CurrentSPMCal().piezoVoltage * CurrentSPMCal().zSensitivity; }

// Rebuilds which clock entries may be chosen. The present period is read before the flags change
// and handed back at the end, so the choice follows the time and not an old position.
void RefreshClockTable(CClockTable& table) {
  const f64 period = table.GetCurrentClock_us();
  const bool scanning = stm_isScanning() != 0;
  for (int i = 0; i < CClockTable::kEntries; ++i) {
    // An entry needs a non-negative pixel number; during a scan it must also leave that number
    // unchanged.
    const bool usable = stm_get_pix_no(i, 51) >= 0 && !(scanning && stm_pixNoChanged(15, i));
    table.allowed[i] = table.preferred[i] = usable;
    table.allowedNow[i] = table.preferredNow[i] = usable;
  }
  table.option1 = 0;
  table.SetNearestCurrent(period);
}

void Normalise(wint_LMCantileverType& p) {
  if (LMCFlag && !Enable_LMCSoftFC_Dlg) {
    p.imageSize = std::clamp<i16>(p.imageSize, 64, 128);
    p.pointsPerSweep = std::clamp<u32>(p.pointsPerSweep, 64, 2048);
    p.threshold.enabled1 = p.threshold.enabled2 = 0;
  }
  p.imageSize = MapSideForFile(p.imageSize);
  // From an image side of 512 upwards, a sweep is held to 1024 points.
  if (p.imageSize >= 512) p.pointsPerSweep = std::min<u32>(p.pointsPerSweep, 1024);
  // Bit 3 is taken out of the sources: a feature mask of 0x0F offers 0x07.
  const u32 sources = GetFeatureMask() & ~8u;
  for (u32& mask : p.sourceMask) mask = sources;
  RefreshClockTable(p.lmcClock);
  RefreshClockTable(p.topoClock);
  if (Enable_LMCSoftFC_Dlg) {
    p.spsAcqModeMask = 3;
    // An unknown mode becomes 1. Mode 1 allows the ramp bits 8 to 64 (sum 120), mode 2 the bits
    // 128 to 1024 (sum 1920).
    if (p.spsAcqMode != 1 && p.spsAcqMode != 2) p.spsAcqMode = 1;
    if (p.spsAcqMode == 1)
      p.rampMask = 120;
    else
      p.rampMask = 1920;
    // After a change of mode the old ramp code may lie outside the new mask; its lowest bit then
    // replaces it, so 8 turns into 128 on going to mode 2.
    if (!(p.rampCode & p.rampMask)) p.rampCode = LowestSetBitValue(p.rampMask);
  } else {
    p.spsAcqModeMask = 0xFFFFFFFFu;
    p.spsAcqMode = 1;
    p.rampMask = 96;
  }
  p.value6904 = 1;
  // The thresholds stay enabled in acquisition mode 1 alone.
  if (p.spsAcqMode != 1) p.threshold.enabled1 = p.threshold.enabled2 = 0;
  const f64 bias = BiasLimit();
  p.biasStart = std::clamp(p.biasStart, -bias, bias);
  p.biasEnd = std::clamp(p.biasEnd, -bias, bias);
}

// A start above the end is swapped with it.
void Order(f64& start, f64& end) {
  if (start > end) std::swap(start, end);
}

}  // namespace

i32 dl_GetLMCantileverParam(wint_LMCantileverType* record) {
  TraceExport("dl_GetLMCantileverParam");
  // The shared record is normalised even when the host passes null.
  Normalise(LMCantileverParam);
  if (record) std::memcpy(static_cast<void*>(record), &LMCantileverParam, sizeof *record);
  return 0;
}

i32 dl_SetLMCantileverParam(wint_LMCantileverType* r) {
  TraceExport("dl_SetLMCantileverParam");
  if (!r) return 0;
  // Mode 8 takes a single sweep, whatever average was asked for.
  if (r->LMCMode == 8) r->sweepsToAverage = 1;
  if (Enable_LMCSoftFC_Dlg) {
    // Here the drive comes from KOLTParam: start, end and drive value are made equal, which leaves
    // nothing to sweep.
    const f64 khz = KOLTParam.GetFrequency(-1);
    r->driveFrequency = r->freqSweepStart = r->freqSweepEnd = khz;
    const f64 amplitude = KOLTParam.GetAmpV(-1, 0);
    r->driveAmplitude = r->ampSweepStart = r->ampSweepEnd = amplitude;
  } else {
    for (f64* v : {&r->driveFrequency, &r->freqSweepStart, &r->freqSweepEnd})
      *v = std::clamp(*v, 0.01, 1e6);
    const f64 top = 10.0 * LMCantileverParam.vibrationSensitivity;
    // Written as a comparison so that a negative amplitude, or one that is not a number, ends as
    // 0.
    for (f64* v : {&r->driveAmplitude, &r->ampSweepStart, &r->ampSweepEnd})
      *v = *v > 0.0 ? std::min(*v, top) : 0.0;
  }
  Order(r->freqSweepStart, r->freqSweepEnd);
  Order(r->ampSweepStart, r->ampSweepEnd);
  const f64 z = ZLimit();
  r->zHalfRange = std::clamp(r->zHalfRange, -z, z);
  r->zCentre = std::clamp(r->zCentre, -z, z);
  const f64 bias = BiasLimit();
  r->biasStart = std::clamp(r->biasStart, -bias, bias);
  r->biasEnd = std::clamp(r->biasEnd, -bias, bias);
  r->imageSize = MapSideForFile(r->imageSize);
  r->hmask = std::clamp<i16>(r->hmask, 0, 32);
  r->vmask = std::clamp<i16>(r->vmask, 0, 32);

  // Copies the whole record, so the clock tables and masks are kept as the host sent them until
  // the next dl_GetLMCantileverParam rebuilds them.
  std::memcpy(static_cast<void*>(&LMCantileverParam), r, sizeof *r);
  if (!Enable_LMCSoftFC_Dlg) {
    stm_setCantileverOsc(LMCantileverParam.oscillatorOn);
    stm_setCantileverFreq(LMCantileverParam.driveFrequency * 1000.0);  // kHz to the setter's Hz
    const f64 sensitivity = LMCantileverParam.vibrationSensitivity;
    // A sensitivity that is not positive gives no drive, never a division
    // by zero or a negative drive sent to the amplifier.
    stm_setCantileverAmp(sensitivity > 0.0 ? LMCantileverParam.driveAmplitude / sensitivity : 0.0);
  }
  ap_KOLTDebugUpdate();
  return 0;
}

f64 dl_GetLMCCantiVibSens() { return LMCantileverParam.vibrationSensitivity; }
