/*
 * Makes the data item for a new acquisition and records in its header how the measurement is set
 * up. InitialiseRawDataBuffer allocates header and image, copies the present instrument settings
 * into the header, and lets PutKind derive kind, source and, for mappings, a set of planes from
 * the mode. Some fields are written by byte offset through Put instead of by name. A failure after
 * the slot has been taken empties it again, and only a finished item is registered for live
 * display.
 */
#include "scan/engine/acquisition_header.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/acquisition_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/item_services.h"
#include "base/memory.h"
#include "base/message_boxes.h"
#include "base/strings.h"
#include "base/timers.h"
#include "platform/kolt_unit.h"
#include "scan/engine/line_acquisition.h"
#include "scan/engine/live_display.h"
#include "scan/engine/scan_variables.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/adc_channels.h"
#include "scan/hardware/bias_sweep.h"
#include "scan/hardware/clock_table.h"
#include "scan/hardware/coarse_stage.h"
#include "scan/hardware/daq_board.h"
#include "scan/hardware/feedback.h"
#include "scan/hardware/raw_conversion.h"
#include "scan/hardware/register_fields.h"
#include "scan/hardware/sampling_clock.h"
#include "scan/hardware/scan_control.h"
#include "scan/hardware/scan_geometry.h"
#include "scan/hardware/signal_sources.h"
#include "scan/hardware/spm_calibration.h"

namespace {

// Both hooks start out null, and InitialiseRawDataBuffer tests each one before calling it. They
// are read at every start, so installing a hook affects later items only.
AcquisitionHeaderLinks g_links;

// A value at a byte offset of the stored header, for the fields that the
// record keeps inside its legacy ranges.
template <typename T>
void Put(ImageHeaderType* im, std::size_t offset, T value) {
  // Copied bytewise, because an offset such as 1164 for an f64 is no multiple of 8 and a store
  // through a cast pointer would break the alignment and aliasing rules. T decides how many bytes
  // are overwritten, so a wrong type would also change the neighbouring field.
  std::memcpy(reinterpret_cast<u8*>(im) + offset, &value, sizeof value);
}

// Covers the modes whose settings are a CSPSCurveParam; kIVCurve and kFVCurve share one record.
// kSVCurve yields null here, so CurveSource and CurveClock test for it first.
const CSPSCurveParam* CurveRecord(i32 mode) {
  switch (mode) {
    case acq::kIVCurve:
    case acq::kFVCurve: return &sts_param.iv;
    case acq::kISCurve: return &sts_param.is;
    case acq::kForceCurve: return &sts_param.fc;
    case acq::kFrictionForceCurve: return &sts_param.ffc;
    default: return nullptr;
  }
}
u32 CurveSource(i32 mode) {
  if (mode == acq::kSVCurve) return sts_param.sv.dataSource;
  const CSPSCurveParam* c = CurveRecord(mode);
  // A mode without a curve record gets source 1; CurveClock falls back to the scan's clock table
  // in the same case.
  return c ? c->dataSource : 1;
}
const CClockTable& CurveClock(i32 mode) {
  if (mode == acq::kSVCurve) return sts_param.sv.clock;
  const CSPSCurveParam* c = CurveRecord(mode);
  return c ? c->clock : ScanClockTable;
}

// Picks the header's clockPeriod by mode. An unknown mode is reported but still gets the indexed
// period, so the start goes on and PutKind decides whether the mode is refused.
f32 ClockPeriod(i32 mode, i32 nx) {
  const f64 indexed = ScanClockTable.GetClock_ms(stm_getClockIndex());
  if (acq::IsImageItemMode(mode)) return static_cast<f32>(indexed);
  // Below 256 points the settle time counts, multiplied by 1000 to match the milliseconds of the
  // other arm; from 256 points on the curve's own clock table gives the period. So 255 points use
  // the settle time and 256 the clock.
  if (acq::IsSpectrumItemMode(mode))
    return static_cast<f32>(nx < 256 ? 1000.0 * SPSSettleTime()
                                     : CurveClock(mode).GetCurrentClock_ms());
  switch (mode) {
    case acq::kFrequencySweep: return 9.765625e-06f;
    case acq::kPhaseShift: return 4.8828125e-06f;
    case acq::kLmc: return static_cast<f32>(ScanClockTable.GetCurrentClock_ms());
    // Their runs set their own time per point.
    case acq::kLineTrace:
    case acq::kCoarseStageScan:
    case acq::kDpat: return 0.0f;
    default:
      ReportError(kInternalError, "InitialiseRawDataBuffer Acq mode=%d", mode);
      return static_cast<f32>(indexed);
  }
}

// A unit's value in a 16-bit header field: truncated and held to the
// field's range (a value that is no number reads 0), as a cast of a value
// out of range is undefined.
i16 HeaderWord(f64 v) {
  // NaN is the one value that differs from itself. It must be caught here, because the clamp would
  // pass it on to the cast.
  if (!(v == v)) return 0;
  // For example, 40000.7 is truncated to 40000 and stored as 32767, while -1.9 becomes -1.
  return static_cast<i16>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Writes the fields common to both generations of the unit, then those of the generation in use,
// and sets the other generation's fields to -1. A field added to one branch therefore needs its -1
// in the other, or the header keeps whatever it held before.
void PutKoltState(ImageHeaderType* im) {
  KOLTControl& k = KOLTParam;
  const bool second = SecondGenerationKolt();
  im->oscValid = second ? 1 : 0;
  im->cantileverSwitch = k.GetOSC(-1);
  im->externalOsc = k.GetExternalOSC();
  im->oscSetting3048 = static_cast<i16>(k.GetPhaseDisplay());
  im->rmsDcOutput = k.GetRMSDCGain(-1);
  im->rmsFilterHigh = k.GetRMSFilter(-1);
  im->oscFrequency = k.GetFrequency(-1);
  im->oscAmplitude = k.GetAmpV(-1, 0);
  im->phaseShift = k.GetPhaseShift(-1);
  if (!second) {
    im->phasePolarity = k.GetPhasePolRev(-1);
    im->pllExcitation = HeaderWord(k.GetPLLExcitation());
    im->beatNoise = HeaderWord(k.GetPLLBeatNoise());
    im->lowPassFilter = k.GetLPFrequency(-1);
    im->highPassFilter = k.GetHPFrequency(-1);
    im->pllLoopGain = k.GetPLLLoopGain(-1);
    im->dynamicRange = k.GetPLLDynamicRange(-1);
    // Ten 16-bit fields, 3092 to 3110: the same ones that the second-generation branch below fills
    // with settings.
    for (std::size_t off = 3092; off <= 3110; off += 2) Put<i16>(im, off, -1);
    im->bandPassFilter = static_cast<u32>(-1);
    im->pllRangeCode = -1;
    im->phaseDetectorGain = -1.0f;
    im->agcReference = -1.0;
    im->agcGain = -1;
    im->pllFilter = -1;
    return;
  }
  // Seven 16-bit fields, 3078 to 3090, for which the second generation supplies no value.
  for (std::size_t off = 3078; off <= 3090; off += 2) Put<i16>(im, off, -1);
  Put<i16>(im, 3092, k.GetAFMSigRev(-1));
  Put<i16>(im, 3094, k.GetBPF(-1));
  Put<i16>(im, 3096, k.GetNWA());
  Put<i16>(im, 3098, HeaderWord(k.GetBrownian()));
  Put<i16>(im, 3100, HeaderWord(k.GetFrictionRMS()));
  Put<i16>(im, 3102, k.GetPLL(-1));
  Put<i16>(im, 3104, k.GetPLLAGC(-1));
  Put<i16>(im, 3106, k.GetPLLLLF(-1));
  Put<i16>(im, 3108, k.GetABGain(-1));
  Put<i16>(im, 3110, k.GetCDGain(-1));
  Put<i32>(im, 3112, k.GetBPFrequency(-1));
  im->pllRangeCode = k.GetPLLPGain(-1);
  im->phaseDetectorGain = k.GetPDGain(-1);
  im->agcReference = static_cast<f64>(k.GetPLLRef(-1));
  im->agcGain = HeaderWord(k.GetPLLAGCGain());
  im->pllFilter = k.GetPLLLLFilter(-1);
}

// The defaults of the fields that this acquisition does not measure.
void PutUnmeasured(ImageHeaderType* im) {
  // The offsets are grouped by field type, since -1 has different bytes and widths as f32, f64 and
  // integer. Moving an offset to another list changes what is stored there. Three fields have a
  // default other than -1: two zeros and the INT_MAX at the end.
  Put<u32>(im, 1108, 0);
  Put<u32>(im, 1112, 0);
  for (std::size_t off : {1116, 1180, 1208, 1212}) Put<f32>(im, off, -1.0f);
  for (std::size_t off : {1120, 1122, 1126, 1158, 1184, 1186, 1188, 1190}) Put<i16>(im, off, -1);
  for (std::size_t off : {1164, 1172}) Put<f64>(im, off, -1.0);
  for (std::size_t off : {1192, 1196, 1200}) Put<i32>(im, off, -1);
  Put<i32>(im, 1204, INT_MAX);
}

// The slot's item and everything it holds, gone; the slot empty.
void DropItem(ImageHeaderType** slot) {
  // The slot is cleared before anything is freed, so it does not point at released memory. The
  // header goes last because the mapping set and the item data are reached through it.
  ImageHeaderType* im = *slot;
  *slot = nullptr;
  if (!im) return;
  if (im->mappingSetData) FreeImageCITSDataSet(im);
  FreeItemData(im);
  FreeHeader(im);
}

// The amplifier gain of the mapping's spectroscopy: with "/PREAMP" the
// curve mode's own preamplifier gain, else the controller's.
i32 MappingAmplifierGain() {
  // Only kIVCurve and kISCurve take a gain from their records. With the flag set, any other curve
  // mode still falls through to the controller's gain.
  if (PreampFlag) {
    if (sts_param.SPSAcqMode == acq::kIVCurve) return static_cast<i32>(sts_param.iv.gainOrFlag);
    if (sts_param.SPSAcqMode == acq::kISCurve) return static_cast<i32>(sts_param.is.gainOrFlag);
  }
  return getHAgain();
}

// The mapping data set of a new mapping acquisition, attached to the item;
// false when it could not be made.
bool AttachMappingSet(ImageHeaderType* im, i32 mode) {
  CITSHeaderType* set = AllocateCITSDataSet(ScanPlanes, scan_nx, scan_ny);
  if (!set) return false;
  const i32 source = ScanChannels[1].source;
  const i32 gain = static_cast<i32>(ADCChannels.GetGain(source));
  const i32 offset = ADCChannels.GetOffset(source);
  const i32 amp = MappingAmplifierGain();
  // The converter's lowest and highest codes, passed through ConvertADCEncoding, mark the ends of
  // the raw range; ADC2real turns them into the physical limits of each record.
  const u32 low = static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.low_code));
  const u32 high = static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.high_code));
  for (i32 i = 0; i < set->ImageCount; ++i) {
    CITSImageRecordType* record = CITSRecord(set, i);
    record->AdcOffset = static_cast<i16>(offset);
    record->AdcGain = static_cast<u16>(gain);
    record->AmpGain = amp;
    // Only kSpsMapping gives each plane its own bias, worked out from the plane's index and the
    // number of planes. A mapping made for kLmc keeps the Voltage that the allocation left.
    if (mode == acq::kSpsMapping) record->Voltage = stm_getbias_scan_lvl(11, i, ScanPlanes);
    record->DataMin = ADC2real(low, source, gain, offset, amp);
    record->DataMax = ADC2real(high, source, gain, offset, amp);
    record->DataSource = static_cast<u32>(source);
    // A record without a plane block is skipped. SizeX is widened before multiplying, so the byte
    // count is computed as size_t and not as int.
    if (void* plane = record->Plane.block)
      std::memset(plane, 0, static_cast<std::size_t>(set->SizeX) * set->SizeY * sizeof(u16));
  }
  // Attached once all records are filled. From here on the set belongs to the item, and DropItem
  // frees it along with the rest.
  SetMappingSet(im, set);
  return true;
}

// Kind, data source, sizes and spectrum flag by mode; false for a mode that
// makes no acquisition item (nothing is then written), `alloc_failed` when
// the mapping data set could not be made.
bool PutKind(ImageHeaderType* im, i32 mode, u32 first_source, bool* alloc_failed) {
  // The starting values describe an image of the first channel, and each branch changes only what
  // differs. That is why the first branch is empty.
  u32 kind = 1, source = first_source;
  bool spectrum = false, mapping = false;
  // Both ranges include their ends and rely on the numeric order of the mode constants: a constant
  // renumbered into a range would be taken for an image.
  if ((mode >= acq::kLine1024 && mode <= acq::kFourInputs) || mode == acq::kPrepareForSps ||
      (mode >= acq::kMirrorImage512 && mode <= acq::kImage64)) {
  } else if (mode == acq::kSpsMapping) {
    mapping = true;
  } else if (acq::IsSpectrumItemMode(mode)) {
    kind = 2, source = CurveSource(mode), spectrum = true;
  } else if (mode == acq::kFrequencySweep) {
    kind = 5, spectrum = true;
  } else if (mode == acq::kPhaseShift) {
    kind = 7, spectrum = true;
  } else if (mode == acq::kLineTrace) {
    kind = 8, spectrum = true;
  } else if (mode == acq::kDpat) {
    kind = 9, spectrum = true;
  } else if (mode == acq::kLmc) {
    i32 lmc = LMCModeOfObject();
    // Modes 1, 2 and 4 give a spectrum of kind 2, and 8 gives a mapping that keeps kind 1. Any
    // other value is reported and then handled as 1.
    if (lmc != 1 && lmc != 2 && lmc != 4 && lmc != 8) {
      ReportError(kInternalError, "InitialiseRawDataBuffer  LMCantileverParam.LMCMode = ");
      lmc = 1;
    }
    if (lmc == 8)
      mapping = true;
    else
      kind = 2, spectrum = true;
  } else if (mode == acq::kMontage128 || mode == acq::kMontage256 ||
             mode == acq::kCoarseStageScan) {
    // Returns before the assignments below, so kind, source, scan size and display option keep the
    // values they had on entry.
    return true;
  } else {
    ReportError(kInternalError, "InitialiseRawDataBuffer");
    return false;
  }
  im->kind = kind;
  im->source = static_cast<u32>(GetDataSource(static_cast<i32>(source), mode));
  im->scanSizeX = spectrum ? 0.0f : static_cast<f32>(qvSTM.scanSize);
  im->scanSizeY = im->scanSizeX;
  im->displayOption = spectrum ? 1 : 0;
  // The result stays true and the failure goes out through alloc_failed, so the caller can tell
  // lack of memory, where it offers to erase data, from an unsupported mode, where it does not.
  if (mapping && !AttachMappingSet(im, mode)) *alloc_failed = true;
  return true;
}

// Out of memory: offer to make room by erasing every data item.
void OfferToEraseAll() {
  // Erasing only makes room for a later attempt: the callers return 1 whatever the answer is.
  if (!AskYesNoIcon("Erase all data in memory?", false, true, 0)) return;
  while (GetDataListHead()) {
    ImageHeaderType* head = GetDataListHead();
    EraseCurrentData(head);
    if (GetDataListHead() == head) break;  // the list refused; never spin
  }
}

}  // namespace

// Replaces both hooks at once. A module that owns only one should take the present set from
// GetAcquisitionHeaderLinks, change its own member and install the result, or it resets the other
// hook.
void SetAcquisitionHeaderLinks(const AcquisitionHeaderLinks& links) { g_links = links; }
const AcquisitionHeaderLinks& GetAcquisitionHeaderLinks() { return g_links; }

i16 InitialiseRawDataBuffer(ImageHeaderType** slot, i32 mode) {
  if (!slot) {
    ReportError(kInternalError, "InitialiseBuffers2821 im=%p", static_cast<void*>(slot));
    return 1;
  }
  if (*slot) {
    ReportError(kInternalError, "InitialiseBuffers2821 *im=%p", static_cast<void*>(*slot));
    return 1;
  }
  ImageHeaderType* im = AllocateHeader();
  if (!im) {
    OfferToEraseAll();
    return 1;
  }
  *slot = im;
  InitImageHeader(im, scan_nx, scan_ny);
  if (!AllocImageData(im)) {
    // Only the header exists at this point, so it is freed directly; the later failures go through
    // DropItem.
    FreeHeader(im);
    *slot = nullptr;
    OfferToEraseAll();
    return 1;
  }
  ZeroImageData(im);

  // The source of channel 0 selects the preamplifier filter and the data gain, offset and range
  // below. Source 1 is read separately for zFilter, adc1Gain and adc1Offset.
  const i32 first_source = ADCChannels.GetSrc(0);
  strncpy0(im->path, "SPM", static_cast<int>(sizeof im->path));
  im->scanParamsValid = 1;
  im->setPoint = static_cast<f32>(stm_getCurrent());
  // A reading of 1500 is stored as 1.5. The back bias and the ADC 1 offset are scaled in the same
  // way, while preampGain is divided by 100.
  im->biasVoltage = static_cast<f32>(stm_getbias() / 1000.0);
  im->acqRevNo = kCurrentRevNo;
  im->acqSubRevNo = static_cast<u32>(kCurrentSubRevNo);
  im->scannerCalib = static_cast<f32>(CurrentSPMCal().zSensitivity);
  im->spmType = static_cast<i16>(StageMode.load());
  im->setPoint2 = static_cast<f32>(stm_getCurrent());
  im->clockPeriod = ClockPeriod(mode, scan_nx);
  im->scanAngle = static_cast<f32>(stm_getScanAngle());
  im->feedbackFilter = static_cast<f32>(stm_getFBfilter());
  im->zFilter = static_cast<f32>(ADCChannels.GetFilter(1));
  im->preampFilter = static_cast<f32>(ADCChannels.GetFilter(first_source));
  im->preampGain = static_cast<f32>(getHAgain() / 100.0);
  im->loopGain = static_cast<i16>(getLoopGain());
  im->offsetX = static_cast<f32>(stm_getXOffset());
  im->offsetY = static_cast<f32>(stm_getYOffset());
  im->adc1Gain = static_cast<f32>(ADCChannels.GetGain(1));
  im->adc1Offset = static_cast<f32>(ADCChannels.GetOffset(1) / 1000.0);
  // Cast to a whole number once and used for both the stored gain and the range conversion, so
  // dataAtRaw0 and dataAtRaw65535 agree with the gain in the header.
  const i32 gain = static_cast<i32>(ADCChannels.GetGain(first_source));
  const i32 offset = ADCChannels.GetOffset(first_source);
  im->dataAdcGain = static_cast<f32>(gain);
  im->dataAdcOffset = static_cast<f32>(offset);
  im->backBias = static_cast<f32>(stm_getBackBias() / 1000.0);
  im->mode = static_cast<u32>(mode);
  const i32 amp = getHAgain();
  im->dataAtRaw0 = ADC2real(static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.low_code)),
                            first_source, gain, offset, amp);
  im->dataAtRaw65535 = ADC2real(static_cast<u32>(ConvertADCEncoding(DAQBoard.ad_format.high_code)),
                                first_source, gain, offset, amp);
  im->adcSourceBit = static_cast<u32>(first_source);
  im->afmMode = static_cast<u32>(stm_getAFMMode());
  Put<i16>(im, 1128, static_cast<i16>(stm_getScanFilter()));
  Put<i16>(im, 1138, stm_getSPSBit4());
  Put<i16>(im, 1140, stm_getSPSBit5());
  Put<i16>(im, 1142, stm_getMisc1Bit0());
  Put<i16>(im, 1144, stm_getApproachBit7());
  im->acqSetting1146 = g_links.sub_mode_code ? g_links.sub_mode_code() : 0;
  im->scanModeWord = stm_getSPMScanMode();
  im->mappingMode = sts_param.SPSAcqMode;
  PutUnmeasured(im);
  // Peak frequency and Q are carried over from the current item, as nothing here measures them.
  // Without a current item both are 0.
  const ImageHeaderType* current = GetCurrentData();
  im->cantileverPeakFreq = current ? current->cantileverPeakFreq : 0.0f;
  im->cantileverQ = current ? current->cantileverQ : 0.0f;
  PutKoltState(im);

  bool alloc_failed = false;
  if (!PutKind(im, mode, static_cast<u32>(first_source), &alloc_failed)) {
    // Nothing of the item may stay behind: an occupied slot would refuse
    // every later start.
    DropItem(slot);
    return 1;
  }
  if (alloc_failed) {
    // Dropped before the question is asked, so the memory of the half-made item is already
    // released when the person answers.
    DropItem(slot);
    OfferToEraseAll();
    return 1;
  }

  u64 start = 0;
  GetLocalFileTime(&start);
  // Stays 0 if TipVelocity sets no time, and the expected end then equals the start.
  f64 seconds = 0.0;
  TipVelocity(mode, ScanClockTable.GetClock_ms(static_cast<i32>(qvSTM.clockIndex)), qvSTM.scanSize,
              static_cast<i16>(GetSPSModeSetting(mode)), &seconds, scan_nx);
  im->acqStart = start;
  // A scan time from settings that make no sense (negative, no number)
  // adds nothing; a huge one is held to a century of 100 ns ticks.
  f64 ticks = seconds * 10000000.0;
  // Written as a negated comparison so that NaN, for which >= is false, becomes 0 along with
  // negative times.
  if (!(ticks >= 0.0)) ticks = 0.0;
  // The limit keeps the cast to u64 defined. A scan of 2.5 s gives 25,000,000 ticks; 3.2e16 ticks
  // are 3.2e9 s, about 101 years.
  ticks = std::min(ticks, 3.2e16);
  im->acqEnd = start + static_cast<u64>(ticks);
  // Placed after the last failure exit, so an item that gets dropped is never registered. The
  // macro hook runs last and can overwrite fields set above.
  RegisterLiveDisplayItem(im);
  if (g_links.macro_fields) g_links.macro_fields(im);
  return 0;
}
