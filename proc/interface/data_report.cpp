// The data report of one item: every line at its fixed place in the report
// record, formatted from the item's header. The item is only read.
#include <cmath>
#include <cstring>
#include <string>

#include "base/afm_modes.h"
#include "base/cits_data_set.h"
#include "base/data_items.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "display/display_settings.h"
#include "display/mode_texts.h"
#include "proc/imaging/operation_frame.h"
#include "proc/interface/proc_frame.h"
#include "proc/interface/report_lines.h"
#include "vorlan/image_record.h"
#include "vorlan/proclib_profiles.h"
#include "vorlan/proclib_report.h"

namespace {

// The lowest finite f32, used as the mark for a value that was not recorded.
constexpr f32 kNoValue = -3.4028235e38f;
constexpr i16 kLockIn7265 = 7265;

// Record offsets of the cantilever and oscillator lines.
enum : u16 {
  // The offsets are the layout the record's reader relies on, so a line cannot be moved by
  // renumbering. They step by 64 bytes, with a gap after kRmsFilter and one after kBeatNoise; the
  // lines at 2818 to 4034, written further down, lie in the second gap.
  kCantilever = 1666,
  kPeakFrequency = 1730,
  kQFactor = 1794,
  kOscParams = 1858,
  kFrequency = 1922,
  kOutputAmp = 1986,
  kPhaseShifter = 2050,
  kPhasePolarity = 2114,
  kHighPass = 2178,
  kLowPass = 2242,
  kRmsDcOutput = 2306,
  kRmsFilter = 2370,
  kExternalOsc = 2498,
  kDynamicRange = 2562,
  kLoopGain = 2626,
  kPllExcitation = 2690,
  kBeatNoise = 2754,
  kBandPass = 4098,
  kPhaseDetectorGain = 4162,
  kPllFilter = 4226,
  kAgc = 4290,
};

// The lines that read the same wherever a group lists them.
void OscillatorLine(wint_ReportSPMParam* rep, const ImageHeaderType* h, u16 record) {
  // An offset without a case writes nothing. kFrequency is one of these, because its caption
  // depends on the mode; FrequencyLine writes it.
  switch (record) {
    case kCantilever: ReportLine(rep, record, "CANTILEVER :"); break;
    case kPeakFrequency:
      // A frequency of 0 means that it was not recorded, so the line says so instead of printing
      // 0.000 kHz. The Q factor below follows the same rule.
      if (h->cantileverPeakFreq == 0)
        ReportLine(rep, record, "Peak Frequency : Unknown");
      else
        ReportLine(rep, record, "Peak Frequency : %.3lf [kHz]",
                   static_cast<f64>(h->cantileverPeakFreq));
      break;
    case kQFactor:
      if (h->cantileverQ == 0)
        ReportLine(rep, record, "Q Factor : Unknown");
      else
        ReportLine(rep, record, "Q Factor : %.3f", static_cast<f64>(h->cantileverQ));
      break;
    case kOscParams: ReportLine(rep, record, "OSC PARAMs :"); break;
    case kOutputAmp: ReportLine(rep, record, "Output Amp. : %.3lf [V]", h->oscAmplitude); break;
    case kPhaseShifter:
      ReportLine(rep, record, "Phase Shifter : %.3lf [deg]", static_cast<f64>(h->rmsFilterHigh));
      break;
    case kPhasePolarity:
      ReportLine(rep, record,
                 h->phasePolarity == 0 ? "Phase Polarity : Normal" : "Phase Polarity : Reverse");
      break;
    case kHighPass:
      ReportLine(rep, record, "High Pass Filter : %d [kHz]", h->highPassFilter);
      break;
    case kLowPass: ReportLine(rep, record, "Low Pass Filter : %d [kHz]", h->lowPassFilter); break;
    case kRmsDcOutput:
      ReportLine(rep, record, "RMS-DC Output : %ld", static_cast<long>(h->rmsDcOutput));
      break;
    case kRmsFilter:
      ReportLine(rep, record, h->rmsFilterHigh == 0 ? "RMS Filter : Normal" : "RMS Filter : High");
      break;
    case kBandPass:
      if (h->bandPassOn == 0)
        ReportLine(rep, record, "Band Pass Filter : OFF");
      else
        ReportLine(rep, record, "Band Pass Filter : %ld [kHz]",
                   static_cast<long>(h->bandPassFilter));
      break;
    default: break;
  }
}

void OscillatorLines(wint_ReportSPMParam* rep, const ImageHeaderType* h,
                     std::initializer_list<u16> records) {
  // Each line goes to its own offset, so the order in the list has no effect on the report; only
  // which offsets are listed matters.
  for (u16 r : records) OscillatorLine(rep, h, r);
}

void FrequencyLine(wint_ReportSPMParam* rep, const ImageHeaderType* h, bool centre) {
  // Both captions share one slot, so a report holds one of them at most. The NC-AFM groups ask for
  // the centre frequency, the other modes for the oscillator frequency.
  if (centre)
    ReportLine(rep, kFrequency, "Center Freq. : %.3lf [kHz]", h->oscFrequency);
  else
    ReportLine(rep, kFrequency, "OSC Frequency : %.3lf [kHz]", h->oscFrequency);
}

void CantileverLines(wint_ReportSPMParam* rep, const ImageHeaderType* h) {
  // The lines are chosen in two steps: oscValid tells the amplifier generation, then the item's
  // kind and mode select the group. A frequency sweep is tested before the mode, and its groups
  // have no frequency line, since the frequency is what varies.
  const bool sweep = h->kind == kKindFrequencySweep;
  if (h->oscValid == 0) {
    // First-generation amplifier unit.
    if (!IsOscillatingItem(h)) return;
    OscillatorLines(rep, h, {kCantilever, kPeakFrequency, kQFactor});
    // With an external oscillator the report ends here, after the cantilever lines: the settings
    // of the unit's own oscillator are left out.
    if (h->externalOsc != 0) {
      ReportLine(rep, kExternalOsc, "External OSC : ON");
      return;
    }
    if (sweep) {
      OscillatorLines(rep, h,
                      {kOscParams, kOutputAmp, kPhaseShifter, kHighPass, kLowPass, kRmsDcOutput,
                       kPhasePolarity, kRmsFilter});
    } else if (std::strcmp(GetAFMModeStr(h->spmType, h->afmMode), "NC-AFM") == 0) {
      OscillatorLine(rep, h, kOscParams);
      FrequencyLine(rep, h, true);
      OscillatorLines(rep, h, {kOutputAmp, kPhaseShifter, kHighPass, kLowPass});
      ReportLine(rep, kDynamicRange, "Dynamic Range : %d [Hz]", h->dynamicRange);
      ReportLine(rep, kLoopGain, "Loop Gain : %d", h->pllLoopGain);
      OscillatorLine(rep, h, kPhasePolarity);
      ReportLine(rep, kPllExcitation,
                 h->pllExcitation == 0 ? "PLL Excitation : OFF" : "PLL Excitation : ON");
      ReportLine(rep, kBeatNoise, h->beatNoise == 0 ? "Beat Noise : OFF" : "Beat Noise : ON");
    } else {
      OscillatorLine(rep, h, kOscParams);
      FrequencyLine(rep, h, false);
      OscillatorLines(rep, h,
                      {kOutputAmp, kPhaseShifter, kHighPass, kLowPass, kRmsDcOutput, kPhasePolarity,
                       kRmsFilter});
    }
    return;
  }
  // Second generation: only with the oscillator on.
  if (h->cantileverSwitch == 0) return;
  OscillatorLines(rep, h, {kCantilever, kPeakFrequency, kQFactor});
  if (sweep) {
    OscillatorLines(rep, h,
                    {kOscParams, kOutputAmp, kPhaseShifter, kRmsDcOutput, kRmsFilter, kBandPass});
  } else if (h->afmMode == 0 || h->afmMode == vorlan::afm::kNcAfm) {
    // With the PLL off only the three cantilever lines written above remain.
    if (h->pllSwitch == 0) return;
    OscillatorLine(rep, h, kOscParams);
    FrequencyLine(rep, h, true);
    // The range in the line after these is computed from a code, where the first generation prints
    // its header field directly. Half of code * 47.7 is shown behind the sign and cut to whole
    // hertz: code 4 gives 95.4, printed as 95.
    OscillatorLines(rep, h, {kOutputAmp, kPhaseShifter, kRmsDcOutput, kRmsFilter});
    // The plus-minus sign in the library's code page.
    ReportLine(rep, kDynamicRange, "Dynamic Range : \x81\x7D%d [Hz]",
               static_cast<int>(h->pllRangeCode * 47.7 / 2));
    ReportLine(rep, kPhaseDetectorGain, "Phase Detector Gain : x%.2f",
               static_cast<f64>(h->phaseDetectorGain));
    OscillatorLine(rep, h, kBandPass);
    if (h->agcSwitch == 0)
      ReportLine(rep, kAgc, "AGC : OFF");
    else
      ReportLine(rep, kAgc, "AGC Reference : %.3lf [V]", h->agcReference);
    static const char* const kFilters[] = {"fp=6Hz, fz=16Hz", "fp=13Hz, fz=34Hz",
                                           "fp=29Hz, fz=72Hz", "fp=64Hz, fz=159Hz"};
    // With the switch off the line is still written, with empty brackets. With it on, a code
    // outside 0 to 3 writes no line, which also keeps the table access in range.
    if (h->pllFilterSwitch == 0)
      ReportLine(rep, kPllFilter, "PLL Filter : Lag/Leed Filter(%s)", "");
    else if (h->pllFilter >= 0 && h->pllFilter < 4)
      ReportLine(rep, kPllFilter, "PLL Filter : Lag/Leed Filter(%s)", kFilters[h->pllFilter]);
  } else {
    OscillatorLine(rep, h, kOscParams);
    FrequencyLine(rep, h, false);
    OscillatorLines(rep, h, {kOutputAmp, kPhaseShifter, kRmsDcOutput, kRmsFilter, kBandPass});
  }
}

void AfmSignalLines(wint_ReportSPMParam* rep, const ImageHeaderType* h) {
  if (h->afmSignalValid == 0) return;
  ReportLine(rep, 2818, "AFM Signal :");
  // A zero in any of these three fields means that there is no value, and its line is left out.
  // The heading above is written even if all three are zero.
  if (h->afmConversion != 0) {
    // The same header field and the same slot serve two quantities: a frequency shift in NC-AFM, a
    // force in the other modes.
    if (h->afmMode == vorlan::afm::kNcAfm)
      ReportLine(rep, 2882, "Frequency Shift %.3f [Hz]", h->afmConversion);
    else
      ReportLine(rep, 2882, "Conversion value %.3f [nN]", h->afmConversion);
  }
  if (h->cantileverAmplitude != 0)
    ReportLine(rep, 2946, "Cantilever Amplitude %.3f [nm]", h->cantileverAmplitude);
  if (h->standardSignal != 0)
    ReportLine(rep, 3010, "Standard frequency signal %.3f [V]", h->standardSignal);
}

bool IsLockInSource(u32 source) {
  switch (static_cast<i32>(source)) {
    case srcid::kAux1:
    case srcid::kAux2:
    case srcid::kAux3:
    case srcid::kElasticity:
    case srcid::kViscosity:
    case srcid::kFfmFriction:
    case srcid::kSurfacePotential:
    case srcid::kCapacitanceForce: return true;
    default: return false;
  }
}

void LockInLines(wint_ReportSPMParam* rep, const ImageHeaderType* h) {
  // Both conditions are needed: valid lock-in data in the header are not reported for an item
  // whose source is not in IsLockInSource, such as topography.
  if (h->lockInValid == 0 || !IsLockInSource(h->source)) return;
  ReportLine(rep, 3074, "LIA PARAMs :");
  ReportLine(rep, 3138, "Model name MODEL %d", h->lockInModel);
  ReportLine(rep, 3202, "Sensitivity %s", SensitivityText(h->lockInSensitivity));
  ReportLine(rep, 3266, "Time Constant %s", TimeConstantText(h->lockInTimeConstant));
  ReportLine(rep, 3330, "Reference Phase %.3f", h->lockInPhase);
  // Only this model gets a harmonic line. Codes 0, 1 and 2 read "1F", "2F" and "3F"; for another
  // code the line is written without a name, so the table is never read out of range.
  if (h->lockInModel == kLockIn7265) {
    static const char* const kHarmonics[] = {"1F", "2F", "3F"};
    const bool known = h->lockInHarmonic >= 0 && h->lockInHarmonic < 3;
    ReportLine(rep, 3394, "Reference Frequency %s", known ? kHarmonics[h->lockInHarmonic] : "");
  }
  // An output code other than 1 or 2 writes no line, and the slot keeps the text it had after the
  // record was emptied.
  if (h->lockInOutput == 1)
    ReportLine(rep, 3458, "Output Type Acos/Asin");
  else if (h->lockInOutput == 2)
    ReportLine(rep, 3458, "Output Type Mag/Phase");
  ReportLine(rep, 3522, "Modulation Frequency %.3f [kHz]", h->modulationFrequency);
  ReportLine(rep, 3586, "Modulation Amplitude %.3f [V]", h->modulationAmplitude);
}

void TemperatureLines(wint_ReportSPMParam* rep, const ImageHeaderType* h) {
  if (h->tempValid == 0) return;
  ReportLine(rep, 3650, "TEMP CONT :");
  // The heading and the temperatures appear for any holder; only the holder line depends on the
  // type being 0 or 1.
  if (h->holderType == 0)
    ReportLine(rep, 3714, "Holder Type Heating Holder");
  else if (h->holderType == 1)
    ReportLine(rep, 3714, "Holder Type Cooling Holder");
  ReportLine(rep, 3778, "Specimen Temperature %s",
             TemperatureText(h->tempSpecimen, h->tempUnit, false).c_str());
  ReportLine(rep, 3842, "Target Temperature %s",
             TemperatureText(h->tempTarget, h->tempUnit, false).c_str());
  ReportLine(rep, 3906, "Offset Temperature %s",
             TemperatureText(h->tempOffset, h->tempUnit, true).c_str());
  ReportLine(rep, 3970, "Control Stop %s", h->tempControlStop == 0 ? "OFF" : "ON");
  ReportLine(rep, 4034, "PID Gains P:%.1f I:%d D:%d", static_cast<f64>(h->pidP),
             static_cast<int>(h->pidI), static_cast<int>(h->pidD));
}

void ScanParameterLines(wint_ReportSPMParam* rep, const ImageHeaderType* h) {
  const f32 clock = h->clockPeriod;
  // One test turns away the mark for a missing value, zero, a frequency sweep and a clock that is
  // not a number, since every comparison with NaN is false. Rewriting it as clock <= kNoValue
  // would let NaN through.
  if (!(clock > kNoValue && clock != 0 && h->kind != kKindFrequencySweep)) return;
  ReportLine(rep, 1090, "SPM Params :");
  // The period is held in milliseconds: 0.5 prints as "500.00 us" and 2 as "2.00 ms".
  if (clock < 1.0f)
    ReportLine(rep, 1154, "Clock speed : %.2f us", clock * 1000.0);
  else
    ReportLine(rep, 1154, "Clock speed : %.2f ms", static_cast<f64>(clock));
  if (CheckHeaderIsImageType(h))
    ReportLine(rep, 1218, "Image Angle : %ddeg", static_cast<int>(h->scanAngle));
  ReportLine(rep, 1282, "Feedback Filter : %.2f Hz", static_cast<f64>(h->feedbackFilter));
  // Items of acquisition revision 500 and later get neither of these two filter lines.
  if (h->acqRevNo < 500) {
    ReportLine(rep, 1346, "Z Filter : %.1f kHz", static_cast<f64>(h->zFilter));
    ReportLine(rep, 1410, "Preamp Filter : %.1f kHz", static_cast<f64>(h->preampFilter));
  }
  const i32 source = static_cast<i32>(h->source);
  // The gain is in volts per nanoampere, so it is listed only for items that measure a current.
  if (IsStmItem(h) || source == srcid::kLinearCurrent || source == srcid::kLogCurrent)
    ReportLine(rep, 1474, "Preamp gain  : %.2f V/nA", static_cast<f64>(h->preampGain));
  ReportLine(rep, 1538, "Loop gain : %d", h->loopGain);
  f64 x = h->offsetX, y = h->offsetY;
  const char* unit = "nm";
  // Both offsets share one unit, and the smaller one decides it. 1500 and 800 stay in nm, 1500 and
  // 2500 become 1.5 and 2.5 um, and mm needs both to reach 1e6. A negative offset therefore keeps
  // the pair in nm.
  if (x < 1e6 || y < 1e6) {
    if (!(x < 1000 || y < 1000)) {
      x /= 1000;
      y /= 1000;
      unit = "um";
    }
  } else {
    x /= 1e6;
    y /= 1e6;
    unit = "mm";
  }
  // The decimals are worked out after the scaling, so they suit the printed number and not the
  // value in nm. Each ".*" takes its count from the argument just before the value.
  ReportLine(rep, 1602, "Image Offset : %.*f x %.*f %s", GetDecimalPlaces(x), x,
             GetDecimalPlaces(y), y, unit);
}

}  // namespace

// Fills the record from the given item or, for null, from the current one. An item that is passed
// in becomes the current item and stays so after the call. Without an item or a record nothing is
// written.
void dl_GetReport(ImageHeaderType* item, wint_ReportSPMParam* rep, wint_ProfileType* profile) {
  if (!vorlan::proc::LibraryReady()) return;
  if (item != nullptr) SetCurrentData(item);
  ImageHeaderType* h = GetCurrentData();
  if (h == nullptr || rep == nullptr) return;
  // Has to come before the first line: the groups below skip what does not apply, and a record
  // used again would otherwise still show lines of the previous item.
  EmptyReportTexts(rep);
  rep->isImage = CheckHeaderIsImageType(h) ? 1 : 0;
  // The call takes no item, so the current one must have been set above. Its result is dropped,
  // and the report goes on without a profile.
  if (rep->isImage == 1) (void)dl_GetSingleProfile(profile, 1);
  const bool mapping = HasMappingSet(h);
  rep->hasMapping = mapping ? 1 : 0;

  // The precision limits the read to the field's size, as a full field may have no closing zero.
  // The path and the comment rows are printed in the same way.
  ReportLine(rep, 8, "%.*s", static_cast<int>(sizeof h->title), h->title);
  ReportLine(rep, 49, "Filename :  %.*s", static_cast<int>(sizeof h->path), h->path);
  ReportLine(rep, 309, "Created on %02d-%02d-%02d at %02d:%02d:%02d ", h->createdDate.year,
             h->createdDate.month, h->createdDate.day, h->createdTime.hour, h->createdTime.minute,
             h->createdTime.second);
  std::string mode;
  GetMeasurementModeStr(h, mode);
  ReportLine(rep, 373, "%s", mode.c_str());
  // A negative coordinate means that no spectroscopy position was recorded. An end of (-1,-1)
  // marks a single point; any other end makes it a route from the point to that end.
  if (h->stsPointX >= 0 && h->stsPointY >= 0) {
    if (h->routeEndX == -1 && h->routeEndY == -1)
      ReportLine(rep, 437, "STS taken over image at (%d,%d)", h->stsPointX, h->stsPointY);
    else
      ReportLine(rep, 437, "Scan Route (%d, %d)-(%d, %d)", h->stsPointX, h->stsPointY, h->routeEndX,
                 h->routeEndY);
  }
  if (h->scanParamsValid != 0) {
    // ImageSizeText also sets the unit index p and the divisor f, so it has to run before the
    // height is printed.
    i32 p = 0;
    f64 f = 1.0;
    const std::string size = ImageSizeText(h, &p, &f);
    if (!size.empty()) ReportLine(rep, 501, "%s", size.c_str());
    if (h->kind == kKindImage) {
      const f64 z0 = DataAtRaw0(h), z1 = DataAtRaw65535(h);
      // A topography height is one difference, divided by f to share the unit of the image size:
      // ends of 0 and 1500 with f = 1000 give 1.5. Other sources show both ends of their range,
      // undivided and with unit index 0.
      if (static_cast<i32>(h->source) == srcid::kTopography) {
        const f64 z = std::fabs(z0 - z1) / f;
        ReportLine(rep, 565, "Image height : %.*f %-2s", GetDecimalPlaces(z), z,
                   GetImageUnitStr(h, p, 1));
      } else {
        ReportLine(rep, 565, "Image height : %.2f : %.2f %-2s", z0, z1, GetImageUnitStr(h, 0, 1));
      }
    }
    ReportLine(rep, 629, "%s", SetPointText(h).c_str());
    ReportLine(rep, 693, "%s", BiasVoltageText(h).c_str());
  }
  // A mapping item without its set data gets no pixel line at all. For other items the display
  // option must be 0, and an item with fewer than two rows counts as a curve, so its points are
  // given instead of pixels.
  if (mapping && h->mappingSetData != nullptr)
    ReportLine(rep, 757, "No of pixels (%3d,%3d,%3d)", h->nx, h->ny, h->mappingSetData->ImageCount);
  else if (!mapping && DisplaySettings().fullDisplayOption == 0) {
    if (h->ny < 2)
      ReportLine(rep, 757, "No of points : %3d", h->nx);
    else
      ReportLine(rep, 757, "No of pixels (%3d,%3d)", h->nx, h->ny);
  }
  // The first row decides for the whole comment: if it is empty, neither the heading nor a later
  // row is written. Row k goes to 885 + 41 * k, so the fifth starts at 1049 and its slot ends at
  // 1090, where the scan parameters begin; a longer slot or a sixth row would run into them.
  if (h->comment[0][0] != '\0') {
    ReportLine(rep, 821, "General :      ");
    for (std::size_t k = 0; k < 5; ++k)
      if (h->comment[k][0] != '\0')
        ReportLine(rep, 885 + 41 * k, "%.*s", static_cast<int>(sizeof h->comment[k]),
                   h->comment[k]);
  }
  // The groups write to separate offsets and each checks its own conditions, so their order among
  // themselves does not matter.
  ScanParameterLines(rep, h);
  CantileverLines(rep, h);
  AfmSignalLines(rep, h);
  LockInLines(rep, h);
  TemperatureLines(rep, h);
}
