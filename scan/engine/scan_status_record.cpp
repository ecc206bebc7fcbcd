/*
 * Builds the host's record for one call: a word per control, a bit mask and the current reading.
 * The defaults go in first, then ScanMode picks a base mask, and the macro, controller,
 * spectroscopy and mapping conditions change it in turn. Most steps only add bits, but the last
 * ones also clear some, so their order decides the result. LastCurrentReading is carried over from
 * call to call.
 */
#include "scan/engine/scan_status_record.h"

#include "scan/engine/lmc.h"
#include "scan/engine/psps.h"

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/errors.h"
#include "base/messages.h"
#include "scan/engine/scan_state.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/signal_sources.h"

f64 LastCurrentReading = -999.0;

namespace {

// ControlState words are numbered from 1 as the host numbers its controls;
// word 23 sits after the current reading.
void SetWord(wint_MainScanFunctionType* r, int word, i32 value) {
  // Word 1 lands in ControlState[0] and word 22 in ControlState[21]. The number is not checked, so
  // callers must stay within 1 to 23.
  if (word == 23)
    r->ControlState23 = value;
  else
    r->ControlState[word - 1] = value;
}

// Image acquisition modes (the single- and multi-channel rasters) keep the
// host's word-23 control while idle.
bool ImageAcqMode(u32 mode) {
  return (mode >= acq::kLine1024 && mode <= acq::kFourInputs) || mode == acq::kImage1024 ||
         mode == acq::kTwoInputs512;
}

}  // namespace

void FillMainScanDefaults(wint_MainScanFunctionType* r) {
  r->ControlMask = 0;
  for (int w = 1; w <= 22; ++w) SetWord(r, w, 1);
  const u32 acq = AcqMode.load();
  const bool scanning = stm_isScanning() != 0;
  SetWord(r, 21, scanning && stm_isCurveAcqMode(static_cast<i32>(acq)) ? 2 : 1);
  SetWord(r, 23, 1);
  r->SPMScanModeState = stm_getSPMScanMode() == spmscan::kSkpm ? 1 : 2;
  const CLMC* object = LMCObject();
  // An unfinished mapping with points left keeps the LMC words at 2 even at moments when no scan
  // is running.
  const bool measuring = object && object->IsPointsLeft() && !object->GetFinishFlag();
  const i32 lmc = scanning || measuring ? 2 : 1;
  for (auto& s : r->LMCState) s = lmc;
}

u32 FillMainScanRecord(wint_MainScanFunctionType* r) {
  FillMainScanDefaults(r);
  const i32 state = ScanMode.load();
  const u32 acq_mode = AcqMode.load();
  const ScanObjectLinks& objects = GetScanObjectLinks();
  const bool macro = objects.macro_running && objects.macro_running();
  // A running macro keeps the host's scan buttons to itself.
  const u32 start_bits = macro ? 0x00400000u : 0x00800000u;
  // Without a macro both 0x00800000 and 0x00400000 are set; a macro leaves 0x00800000 out. The
  // noise and vector lithography states set both regardless.
  const u32 busy_bits = macro ? 0x00400000u : 0x00C00000u;
  const bool repeating = GrabRepeatCount != 0;
  u32 mask = 0;
  switch (state) {
    case kScanClosed:
    case kScanIdle:
    case kScanAborted:
    case kScanFinished:
      mask = 0x80000039u | start_bits;
      if (!ImageAcqMode(acq_mode)) SetWord(r, 23, 2);
      break;
    case kScanScanning:
    case kScanAllPoints:
      // With a grab-and-repeat series 0x1C6 and 0x11 combine to 0x1D7 in the low bits.
      mask = 0x800301C6u | (repeating ? 0x11u : 0u) | busy_bits;
      SetWord(r, 23, 2);
      break;
    case kScanPaused:
      mask = 0x800301D1u | busy_bits;
      if (repeating) {
        mask |= 0x6u;
        SetWord(r, 23, 1);
      } else {
        SetWord(r, 23, 2);
      }
      break;
    case kScanNoise:
    case kScanNoiseAborting:
      mask = 0x800301F7u | 0x00C00000u;
      SetWord(r, 23, 2);
      break;
    case kScanVectorLitho:
      mask = 0x80030039u | 0x00C00000u;
      SetWord(r, 23, 2);
      break;
    case kScanRepeat:
      mask = 0x800300B6u | (repeating ? 0x1u : 0u) | busy_bits;
      SetWord(r, 23, 2);
      break;
    default:
      // An unknown state is reported but the record is still completed: the steps below add their
      // bits to the top one.
      ReportError(kInternalError, "MainScanFunction ScanMode=%d", state);
      mask = 0x80000000u;
      break;
  }

  if (macro) {
    mask |= 0x000007E3u | 0x000F9800u | 0x81300000u | 0x30000014u;
    SetWord(r, 23, 2);
    SetWord(r, 22, 2);
  }
  const bool hold = stm_getHold() != 0;
  const bool coarse_drive = stm_getCoarseZMode() != 0;
  if (acq_mode == acq::kFfm) mask |= 0x00100000u;
  if (hold) mask |= 0x300u;
  if (stm_isScanning()) mask |= 0x00237600u;
  if (stm_isCoarseMoving()) mask |= 0x00033486u;
  if (coarse_drive) mask |= 0x00037686u;
  // The host's active-dialogue flag and its scan option word are kept by the
  // parameter exports, which this build does not have: the flag reads clear
  // and the option word 0.
  if (stm_getSPMScanMode() == spmscan::kLmFfm && hold) mask |= 0x6u;
  if (StopAtEndOfScan) mask |= 0x800u;
  mask |= 0x80u;
  if (qvSTM.stageMode == 2 || (qvSTM.afmMode != afm::kContact && qvSTM.afmMode != afm::kAc))
    mask |= 0x400u;
  if (!((state == kScanScanning || state == kScanRepeat) && acq_mode == acq::kPrepareForSps))
    mask |= 0x20u;

  // Replaces everything gathered so far, yet the object branches below can still clear bits: with
  // only an unfinished LMC object the result is 0xFFFFFFE7.
  if (MessageBoxShown) mask = 0xFFFFFFFFu;
  SetWord(r, 18, 3);
  SetWord(r, 19, 1);
  if (const CPSPS* psps = PSPSObject()) {
    mask |= 0x800014E0u | 0x00032200u | 0x00200100u;
    if (!psps->GrabToggled()) mask |= 0x800u;
    for (int w : {23, 20, 22, 21}) SetWord(r, w, 2);
    // Being at a point takes precedence over the finish flag; the last branch covers an object
    // that is neither at a point nor finished.
    if (psps->AtPoint()) {
      mask |= 0x17u;
    } else if (psps->GetFinishFlag()) {
      mask &= ~0x0Eu;
    } else {
      mask |= 0x6u;
      mask &= ~0x19u;
    }
  }
  if (const CLMC* lmc = LMCObject()) {
    mask |= 0x800014E0u | 0x00032206u | 0x00200100u | 0x70000000u;
    for (int w : {23, 20, 22, 21}) SetWord(r, w, 2);
    // Runs after the PSPS branch, so the 0x6 bits that a finished PSPS object clears are set again
    // when an LMC object exists too.
    mask &= lmc->GetFinishFlag() ? ~0x8u : ~0x18u;
  }
  // Repeated because the finished PSPS branch clears 0x0E, which takes the 0x6 bits out of this
  // pattern.
  if (coarse_drive) mask |= 0x00037686u;

  f64 reading = 0.0;
  if (stm_readCurrentIndicator(&reading)) {
    r->CurrentReading = reading;
    r->CurrentReadingState = 1;
    LastCurrentReading = reading;
  } else {
    // A failed read shows the last good value, marked by state 2; before any success that is
    // -999.0.
    r->CurrentReading = LastCurrentReading;
    r->CurrentReadingState = 2;
  }
  r->ControlMask = static_cast<std::int32_t>(mask);
  return mask;
}
