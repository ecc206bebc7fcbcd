/*
 * Turns the numeric codes of an image header, and a few plain numbers, into display text.
 * GetMeasurementModeStr joins the acquisition mode, the AFM mode and either the item's title or
 * its mapping text. GetImageUnitStr first takes a unit from the data source and then lets the kind
 * of item override it; the Units functions turn a power of ten into a table entry. The newton or
 * volt choice is read from the calibration at the time of the call, so the same header can give
 * another unit after a change of calibration. Compile-time flavour constants select between the
 * two libraries' wordings.
 */
#include "display/mode_texts.h"

#include <cmath>
#include <cstdio>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "base/strings.h"

namespace {

using vorlan::flavour::kNamesOnlyAcquiredSignals;
using vorlan::flavour::kUnitPrefixByMagnitude;
constexpr int kTitleSize = 80;
// GetImageTitleStr returns the address of this buffer, so a caller that needs two titles at once
// must copy the first before asking for the second. GetMeasurementModeStr overwrites it too when
// the item is not a mapping set.
char g_title[kTitleSize];

// Index of a power in the unit tables (-6 .. 9 in steps of 3), or -1.
int PowerIndex(i32 power) {
  // The remainder keeps the sign of the power in C++, so -6 and -3 pass while -4 leaves -1 and is
  // refused. This is the tables' bounds check: a seventh entry would also need the upper limit
  // raised.
  if (power < -6 || power > 9 || power % 3 != 0) return -1;
  // Power -6 gives 0, power 0 gives 2 and power 9 gives 5, the last of six entries.
  return (power + 6) / 3;
}

// The third entry is the unit at power 0, here nm, so lengths count from nanometres. The order
// must stay ascending in steps of a thousand, as PowerIndex supplies the position.
const char* const kLength[] = {"fm", "pm", "nm", "um", "mm", "m"};
const char* const kCurrent[] = {"fA", "pA", "nA", "uA", "mA", "A"};
const char* const kVoltage[] = {"uV", "mV", "V", "kV", "MV", "GV"};
const char* const kNewton[] = {"fN", "pN", "nN", "uN", "mN", "N"};
// This table sits one step below kVoltage: power 0 is mV here and V there.
const char* const kFrictionVolt[] = {"nV", "uV", "mV", "V", "kV", "MV"};
const char* const kHertz[] = {"uHz", "mHz", "Hz", "kHz", "MHz", "GHz"};

// The three switches are read afresh on each call and not cached, which lets unit texts follow the
// calibration in use.
bool ForceSwitch() { return ConversionCalibration().forceSwitch != 0; }
bool FrictionSwitch() { return ConversionCalibration().frictionSwitch != 0; }
bool AmplitudeSwitch() { return ConversionCalibration().amplitudeSwitch != 0; }

const char* SourceTitle(const ImageHeaderType* h) {
  const u32 s = h->source;
  // These tests must come before the switch, which would otherwise name the calculated sources.
  // The range test depends on the numeric order of the source ids, so an id inserted between
  // kCalcCoefficient and kNoise becomes unknown here as well.
  if constexpr (kNamesOnlyAcquiredSignals) {
    if (s == srcid::kDissipation) return "Dissipation";
    if ((s >= srcid::kCalcCoefficient && s <= srcid::kNoise) || s == srcid::kElasticModulus)
      return "Unknown image type";
  }
  switch (s) {
    case srcid::kTopography:
      // The same source has two names: kinds 1 and 3 show it as topography, the other kinds as a
      // displacement of the tip.
      return h->kind == 1 || h->kind == 3 ? "Topography" : "Tip Displacement";
    case srcid::kLinearCurrent: return "Linear Current";
    case srcid::kLogCurrent: return "Log Current";
    // The source id alone does not settle this name; IsTwistForceItem looks at the header, and
    // SourceUnit makes the same test so that title and unit agree.
    case srcid::kAux1: return IsTwistForceItem(h) ? "Twist Force" : "LIA1(Aux1)";
    case srcid::kAux2: return "LIA2(Aux2)";
    case srcid::kAux3: return "CPD(Aux3)";
    case srcid::kVoltage: return "Voltage";
    case srcid::kForce:
    case srcid::kForce2: return "Force";
    case srcid::kFrictionForce: return "Friction Force";
    case srcid::kPhase: return "Phase";
    case srcid::kMagnetic: return "Magnetic";
    case srcid::kElasticity: return "Elasticity";
    case srcid::kViscosity: return "Viscosity";
    case srcid::kFfmFriction: return "FFM Friction";
    case srcid::kSurfacePotential: return "Surface Potential";
    case srcid::kPreScan: return "Pre-scan";
    case srcid::kAmplitude: return "Amplitude";
    case srcid::kFrequency: return "Frequency";
    case srcid::kCapacitanceForce: return "Capacitance Force";
    case srcid::kBiasVoltage: return "Bias Voltage";
    case srcid::kCalcCoefficient: return "Numerical Calculation";
    case srcid::kCalcSurfacePotential: return "Suface Electrical Potential(Calc.)";
    case srcid::kCalcAdhesiveForce: return "Adhesive Force(Calc.)";
    case srcid::kNoise: return "Noise";
    case srcid::kThreshold: return "Threshold";
    case srcid::kElasticModulus: return "Elastic Modulus";
    default: return "Unknown image type";
  }
}

const char* ForceOrVoltage(i32 p) { return ForceSwitch() ? UnitsForce(p) : UnitsV(p); }
// With the switch off this goes to UnitsV, not to UnitsFriction, so power 0 reads V and not the mV
// that UnitsFriction would give.
const char* FrictionOrVoltage(i32 p) { return FrictionSwitch() ? UnitsFriction(p) : UnitsV(p); }

// Step 2 of the unit rule: by data source.
const char* SourceUnit(const ImageHeaderType* h, i32 p, u32 flag) {
  const u32 s = h->source;
  // The flavours have separate lists because they accept different sources and treat some alike
  // sources differently. Amplitude, for example, is a voltage in the first list but follows the
  // amplitude switch in the second, and FFM friction follows the friction switch only in the
  // second.
  if constexpr (kNamesOnlyAcquiredSignals) {
    switch (s) {
      case srcid::kTopography:
      case srcid::kThreshold: return UnitsZ(p, flag);
      case srcid::kLinearCurrent:
      case srcid::kLogCurrent: return UnitsI(p, flag);
      // A twist force has a fixed unit: the power is neither applied nor checked, so power 3 also
      // gives nN.
      case srcid::kAux1: return IsTwistForceItem(h) ? "nN" : UnitsV(p);
      case srcid::kAux2:
      case srcid::kAux3:
      case srcid::kVoltage:
      case srcid::kElasticity:
      case srcid::kViscosity:
      case srcid::kFfmFriction:
      case srcid::kSurfacePotential:
      case srcid::kPreScan:
      case srcid::kAmplitude:
      case srcid::kFrequency:
      case srcid::kCapacitanceForce: return UnitsV(p);
      case srcid::kForce:
      case srcid::kForce2: return ForceOrVoltage(p);
      case srcid::kFrictionForce: return FrictionOrVoltage(p);
      case srcid::kPhase:
      case srcid::kMagnetic: return UnitsDegrees(p);
      case srcid::kDissipation: return UnitsHz(p);
      default: break;
    }
  } else {
    switch (s) {
      case srcid::kTopography:
      case srcid::kNoise:
      case srcid::kThreshold: return UnitsZ(p, flag);
      case srcid::kLinearCurrent:
      case srcid::kLogCurrent: return UnitsI(p, flag);
      case srcid::kAux1: return IsTwistForceItem(h) ? "nN" : UnitsV(p);
      case srcid::kAux2:
      case srcid::kAux3:
      case srcid::kVoltage:
      case srcid::kElasticity:
      case srcid::kViscosity:
      case srcid::kSurfacePotential:
      case srcid::kPreScan:
      case srcid::kFrequency:
      case srcid::kCapacitanceForce:
      case srcid::kBiasVoltage:
      case srcid::kCalcSurfacePotential: return UnitsV(p);
      case srcid::kForce:
      case srcid::kForce2:
      case srcid::kCalcAdhesiveForce: return ForceOrVoltage(p);
      case srcid::kFrictionForce:
      case srcid::kFfmFriction: return FrictionOrVoltage(p);
      case srcid::kPhase:
      case srcid::kMagnetic: return UnitsDegrees(p);
      case srcid::kAmplitude: return AmplitudeSwitch() ? UnitsRMS(p) : UnitsV(p);
      // This text and the Pa below ignore the power as well.
      case srcid::kCalcCoefficient: return "au";
      case srcid::kElasticModulus: return "Pa";
      default: break;
    }
  }
  // Reached by sources that the flavour's list leaves out, such as kDissipation in the second
  // list. The caller still gets a printable empty text.
  ReportError(kInternalError, "GetImageUnitStr  DataSource=%d", static_cast<int>(s));
  return "";
}

}  // namespace

// The null result tells GetAcquisitionModeStr to go on to its own list. A mode whose name depends
// on other header fields must stay out of here, because an answer from this function ends that
// search.
const char* ImageScanModeName(u32 mode) {
  switch (mode) {
    case acq::kLine1024: return "Line(1024)";
    case acq::kMirrorImage: return "Mirror Image";
    case acq::kImage512: return "Image(512)";
    case acq::kImage256: return "Image(256)";
    case acq::kImage128: return "Image(128)";
    case acq::kLine512: return "Line(512)";
    case acq::kLine256: return "Line(256)";
    case acq::kLine128: return "Line(128)";
    case acq::kTwoInputs: return "2 Inputs";
    case acq::kFourInputs: return "4 Inputs";
    case acq::kSingleSps: return "Single SPS";
    case acq::kPrepareForSps: return "Prepare for SPS";
    case acq::kFrequencySweep: return "Frequency Sweep";
    // Shares its text with kImage512, so the name cannot be turned back into a mode.
    case acq::kMirrorImage512: return "Image(512)";
    case acq::kVeAfm: return "VE-AFM";
    case acq::kLmFfm: return "LM-FFM";
    case acq::kSkpm: return "SKPM";
    case acq::kFfm: return "FFM";
    case acq::kImage1024: return "Image(1024)";
    case acq::kTwoInputs512: return "2 Inputs(512)";
    case acq::kScfm: return "SCFM";
    case acq::kMfmLiftLine: return "MFM(L-L)";
    default: return nullptr;
  }
}

const char* GetAcquisitionModeStr(const ImageHeaderType* h) {
  // The header is read without a test, so it must not be null; GetMeasurementModeStr checks it
  // before calling.
  const u32 m = h->mode;
  // This flavour's exceptions go first, since the lists further down have other texts for the same
  // modes: kLineTrace is "Line Tracing" here and "Line Trace Measurement" below.
  if constexpr (kNamesOnlyAcquiredSignals) {
    switch (m) {
      case acq::kSpsMapping: return "SPS Mapping";
      case acq::kMontage128:
      case acq::kMontage256:
      case acq::kCoarseStageScan: return "";
      case acq::kLineTrace: return "Line Tracing";
      case acq::kDpat: return "DPAT";
      default:
        // Cuts off the modes numbered above kDpat before the shared names are tried. It relies on
        // the numeric order of the modes.
        if (m > acq::kDpat) return "";
        break;
    }
  }
  if (const char* name = ImageScanModeName(m)) return name;
  switch (m) {
    // A mapping set recorded with the kLmc mapping mode gets the same text as the
    // kForceCurveMapping sub-mode below.
    case acq::kSpsMapping: return h->mappingMode == acq::kLmc ? "LMC-FC Mapping" : "SPS Mapping";
    case acq::kIVCurve: return "I-V Curve";
    case acq::kSVCurve: return "S-V Curve";
    case acq::kISCurve: return "I-S Curve";
    case acq::kForceCurve: return "Force Curve";
    case acq::kFrictionForceCurve: return "Friction Force Curve";
    case acq::kMontage128: return "Montage(128)";
    case acq::kMontage256: return "Montage(256)";
    // Any scan mode word other than kMfmLL counts as P-P.
    case acq::kMfm: return h->scanModeWord == spmscan::kMfmLL ? "MFM(L-L)" : "MFM(P-P)";
    case acq::kImage64: return "Image(64)";
    case acq::kPhaseShift: return "Phase Shift";
    case acq::kLineTrace: return "Line Trace Measurement";
    case acq::kCoarseStageScan: return "Coarse Stage Scan";
    case acq::kLmc:
      switch (h->lmSubMode) {
        case acq::lmc::kForceCurve: return "LMC-Force Curve";
        case acq::lmc::kFrequencySweep: return "LMC-Frequency Sweep";
        case acq::lmc::kAmplitudeSweep: return "LMC-Amplitude Sweep";
        case acq::lmc::kForceCurveMapping: return "LMC-FC Mapping";
        default: return "";
      }
    case acq::kDpat: return "DPAT Measurement";
    case acq::kFVCurve: return "F-V Curve";
    case acq::kNumericalCalculation: return "Numerical Calculation";
    case acq::kFftAnalysisCurve: return "FFT Analysis Curve";
    default: return "";
  }
}

// The argument is an acquisition-mode code, that of the curve taken at the points of the map.
// Unknown codes give an empty text without a report.
const char* GetMappingModeStr(u32 mappingMode) {
  switch (mappingMode) {
    case acq::kIVCurve: return "I-V Mapping(CITS)";
    case acq::kSVCurve: return "S-V Mapping";
    case acq::kISCurve: return "I-S Mapping";
    case acq::kForceCurve: return "Force Curve Mapping";
    case acq::kFrictionForceCurve: return "Friction Force Curve Mapping";
    case acq::kFVCurve: return "F-V Mapping";
    case acq::kLmc: return kNamesOnlyAcquiredSignals ? "" : "Force Curve Mapping";
    case acq::kFftAnalysisCurve: return kNamesOnlyAcquiredSignals ? "" : "FFT Analysis Mapping";
    default: return "";
  }
}

const char* GetAFMModeStr(i16 spmType, u32 afmMode) {
  // The microscope type decides first: for type 2 the AFM mode is not looked at, so its value does
  // not matter there.
  if (spmType == 2) return "STM";
  if (spmType != 1) return "";
  switch (afmMode) {
    case afm::kContact: return "AFM Contact";
    case afm::kAc: return "AFM AC";
    case afm::kNcAfm: return "NC-AFM";
    case afm::kFms: return "AFM FMS";
    case afm::kPhase: return "AFM Phase";
    default: return "";
  }
}

const char* GetBiasSelectStr(i32 biasTarget) {
  switch (biasTarget) {
    // Zero is a valid setting with nothing to show, which is why it gives the empty text without
    // the report that other unlisted values cause.
    case 0: return "";
    case 1: return "(Tip)";
    case 2: return "(Sample)";
    default:
      ReportError(kInternalError, "GetBiasSelectStr %d", static_cast<int>(biasTarget));
      return "";
  }
}

void GetMeasurementModeStr(const ImageHeaderType* h, std::string& out) {
  // Clearing first means a null header leaves an empty string and not the caller's old text.
  out.clear();
  if (h == nullptr) return;
  const char* mode = GetAcquisitionModeStr(h);
  const char* afm = GetAFMModeStr(h->spmType, h->afmMode);
  const char* fft = h->fftData != 0 ? "FFT of " : "";
  char line[512];
  if constexpr (vorlan::flavour::kSpacedMeasurementLine) {
    // A mapping set is described by its mapping mode, a single item by its title. A forward
    // topography in AFM AC mode gives "Image(512): AFM AC : Topography(FW)" in this spacing.
    const char* last = h->mappingSet == 0 ? GetImageTitleStr(h) : GetMappingModeStr(h->mappingMode);
    std::snprintf(line, sizeof line, "%s: %s : %s%s", mode, afm, fft, last);
  } else if (h->mappingSet == 0) {
    // For these two modes the name stands alone, without the AFM mode or title.
    if (h->mode == acq::kFrequencySweep || h->mode == acq::kPhaseShift)
      std::snprintf(line, sizeof line, "%s", mode);
    else
      std::snprintf(line, sizeof line, "%s:%s:%s%s", mode, afm, fft, GetImageTitleStr(h));
  } else {
    // The mapping text does not tell the data source, so a threshold map needs the suffix to
    // differ from other maps of the same mode.
    std::snprintf(line, sizeof line, "%s:%s:%s%s%s", mode, afm, fft,
                  GetMappingModeStr(h->mappingMode),
                  h->source == srcid::kThreshold ? " (threshold)" : "");
  }
  out = line;
}

const char* GetImageTitleStr(const ImageHeaderType* h) {
  // With no header the buffer is returned as the last call left it; before the first call it is
  // empty.
  if (h == nullptr) return g_title;
  const char* s = SourceTitle(h);
  switch (h->kind) {
    case 1:
    case 5: strncpy0(g_title, s, kTitleSize); break;
    case 2:
    case 8:
    case 9:
      if (h->mode == acq::kForceCurve && h->source == srcid::kFrictionForce) s = "Friction Force";
      // In a friction force curve the Aux2 channel carries friction, and the switch decides
      // whether it is named so. GetImageUnitStr follows the same switch for this channel in items
      // of kind 2.
      if (h->mode == acq::kFrictionForceCurve && h->source == srcid::kAux2)
        s = FrictionSwitch() ? "Friction Force" : "Aux2";
      strncpy0(g_title, s, kTitleSize);
      break;
    case 3:
      // The suffix is joined without a space: a forward topography profile becomes
      // "TopographyProfile(FW)".
      strncpy0(g_title, s, kTitleSize);
      strncat0(g_title, "Profile", kTitleSize);
      break;
    case 4: strncpy0(g_title, "Grey level histogram", kTitleSize); break;
    case 7: strncpy0(g_title, "RMS-DC(phase shift)", kTitleSize); break;
    default:
      ReportError(kInternalError, "GetImageTitleStr ImType1=%d", static_cast<int>(h->kind));
      break;
  }
  // Appended after the switch, so histograms and phase-shift items get the direction too. Values
  // other than 1 and 2 add nothing.
  if (h->scanDirection == 1) strncat0(g_title, "(FW)", kTitleSize);
  if (h->scanDirection == 2) strncat0(g_title, "(BW)", kTitleSize);
  return g_title;
}

const char* GetImageUnitStr(const ImageHeaderType* h, i32 power, u32 flag) {
  if (h == nullptr) {
    ReportError(kInternalError, "%s", "GetImageUnitStr");
    return "";
  }
  // Leaves before the source is looked up, so raw data of an unlisted source causes no error
  // report.
  if (h->scanParamsValid == 0 || h->fftData != 0) return "";
  // Runs before the kind is considered, so an unlisted source is reported even for kinds 4, 5 and
  // 7, which do not use the result.
  const char* unit = SourceUnit(h, power, flag);
  switch (h->kind) {
    case 2:
      // In a force curve these sources stay in volts whatever the friction switch says.
      if (h->mode == acq::kForceCurve &&
          (h->source == srcid::kFrictionForce || h->source == srcid::kPreScan))
        return UnitsV(power);
      // Here Aux2 takes the friction unit, while the force sources are shown in volts even when
      // the force switch is on.
      if (h->mode == acq::kFrictionForceCurve) {
        if (h->source == srcid::kAux2) return FrictionOrVoltage(power);
        if (h->source == srcid::kForce || h->source == srcid::kForce2) return UnitsV(power);
      }
      return unit;
    case 4: return "";
    case 5:
    case 7: return UnitsV(power);
    default: return unit;
  }
}

const char* UnitsZ(i32 power, u32 flag) {
  const int i = PowerIndex(power);
  if (i >= 0) return kLength[i];
  if constexpr (!vorlan::flavour::kUnitReportsNameTheFlag)
    ReportError(kInternalError, "UnitsZ %d", static_cast<int>(power));
  else
    ReportError(kInternalError, "UnitsZ %d %d", static_cast<int>(power), static_cast<int>(flag));
  return "";
}

const char* UnitsI(i32 power, u32 flag) {
  const int i = PowerIndex(power);
  if (i >= 0) return kCurrent[i];
  if constexpr (!vorlan::flavour::kUnitReportsNameTheFlag)
    ReportError(kInternalError, "UnitsI %d", static_cast<int>(power));
  else
    ReportError(kInternalError, "UnitsI %d %d", static_cast<int>(power), static_cast<int>(flag));
  return "";
}

const char* UnitsV(i32 power) {
  const int i = PowerIndex(power);
  if (i >= 0) return kVoltage[i];
  ReportError(kInternalError, "UnitsV %d", static_cast<int>(power));
  return "";
}

const char* UnitsForce(i32 power) {
  const int i = PowerIndex(power);
  // The switch is tested again because the function can also be called directly, not just through
  // ForceOrVoltage. Power 0 gives nN with the switch on and V with it off.
  if (i >= 0) return ForceSwitch() ? kNewton[i] : kVoltage[i];
  ReportError(kInternalError, "UnitsForce %d", static_cast<int>(power));
  return "";
}

const char* UnitsFriction(i32 power) {
  const int i = PowerIndex(power);
  if (i >= 0) return FrictionSwitch() ? kNewton[i] : kFrictionVolt[i];
  ReportError(kInternalError, "UnitsFriction %d", static_cast<int>(power));
  return "";
}

const char* UnitsRMS(i32 power) {
  const int i = PowerIndex(power);
  // SourceUnit comes here with the switch on and so gets newtons; the voltage table serves direct
  // calls with the switch off.
  if (i >= 0) return AmplitudeSwitch() ? kNewton[i] : kVoltage[i];
  ReportError(kInternalError, "UnitsRMS %d", static_cast<int>(power));
  return "";
}

const char* UnitsDegrees(i32 power) {
  // Degrees have two steps only. A power of 3 or 6, as GetUnitPrefixPower can return, is reported
  // and gives no unit.
  if (power == 0) return "deg";
  if (power == -3) return "mdeg";
  ReportError(kInternalError, "UnitsDegrees %d", static_cast<int>(power));
  return "";
}

const char* UnitsHz(i32 power) {
  const int i = PowerIndex(power);
  if (i >= 0) return kHertz[i];
  ReportError(kInternalError, "UnitsHz %d", static_cast<int>(power));
  return "";
}

i32 GetUnitPrefixPower(f64 value, f64* factor) {
  // For -2500 the magnitude gives power 3 and factor 1000, so the value prints as -2.5 with the
  // kilo unit; the signed value gives power 0 and stays -2500.
  const f64 v = kUnitPrefixByMagnitude ? std::fabs(value) : value;
  i32 power = 0;
  f64 f = 1.0;
  // The larger limit must be tested first, or a million would stop at the kilo step. Small values
  // get no prefix: 0.002 keeps power 0 and factor 1.
  if (v >= 1000000.0) {
    power = 6;
    f = 1000000.0;
  } else if (v >= 1000.0) {
    power = 3;
    f = 1000.0;
  }
  // The factor is optional; pass null when the power is enough.
  if (factor) *factor = f;
  return power;
}

i32 GetDecimalPlaces(f64 value) {
  const f64 a = std::fabs(value);
  // Keeps about three significant digits: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as 1.23.
  // The choice uses the value before rounding, so 9.996 gets two decimals and prints as 10.00.
  if (kUnitPrefixByMagnitude && a >= 100.0) return 0;
  if (a >= 10.0) return 1;
  if (a >= 1.0) return 2;
  return 3;
}

const char* SensitivityText(f64 volts) {
  static const struct {
    i64 nv;
    const char* text;
  } table[] = {{100, "100nV"},       {200, "200nV"},     {500, "500nV"},       {1000, "1uV"},
               {2000, "2uV"},        {5000, "5uV"},      {10000, "10uV"},      {20000, "20uV"},
               {50000, "50uV"},      {100000, "100uV"},  {200000, "200uV"},    {500000, "500uV"},
               {1000000, "1mV"},     {2000000, "2mV"},   {5000000, "5mV"},     {10000000, "10mV"},
               {20000000, "20mV"},   {50000000, "50mV"}, {100000000, "100mV"}, {200000000, "200mV"},
               {500000000, "500mV"}, {1000000000, "1V"}};
  const f64 scaled = volts * 1e9;
  // Written as a negated comparison so that NaN is turned away too. The bound keeps the value
  // inside the 64-bit range, outside which the cast below would be undefined.
  if (!(std::fabs(scaled) < 1e18)) return "";
  const i64 s = static_cast<i64>(scaled);
  // Matches whole nanovolts exactly and does not look for the nearest setting: 300 nV lies between
  // two entries and gives the empty text.
  for (const auto& e : table)
    if (e.nv == s) return e.text;
  return "";
}

const char* TimeConstantText(f64 seconds) {
  static const struct {
    i64 us;
    const char* text;
  } table[] = {{10, "10us"},      {20, "20us"},      {40, "40us"},        {80, "80us"},
               {160, "160us"},    {320, "320us"},    {640, "640us"},      {1000, "1ms"},
               {3000, "3ms"},     {5000, "5ms"},     {10000, "10ms"},     {20000, "20ms"},
               {30000, "30ms"},   {50000, "50ms"},   {100000, "100ms"},   {200000, "200ms"},
               {300000, "300ms"}, {500000, "500ms"}, {1000000, "1s"},     {3000000, "3s"},
               {10000000, "10s"}, {30000000, "30s"}, {100000000, "100s"}, {300000000, "300s"}};
  const f64 scaled = seconds * 1e6;
  // Same guard as in SensitivityText, but this list counts in microseconds and answers "Min" for
  // whatever it does not hold: 0.25 s becomes 250000 and matches no entry.
  if (!(std::fabs(scaled) < 1e18)) return "Min";
  const i64 t = static_cast<i64>(scaled);
  for (const auto& e : table)
    if (e.us == t) return e.text;
  return "Min";
}

std::string TemperatureText(f32 v, i16 unit, bool offset) {
  // Starts empty because that is the answer for units other than 0 and 1. The Celsius format is
  // split after the degree byte since C is a hex digit and would be read as part of the escape. An
  // offset is a difference, equal in both units, so it is not shifted: 20.03 prints as 293.2 in
  // Kelvin, but as 20.0 when it is an offset.
  char text[64] = "";
  if (unit == 0)
    std::snprintf(text, sizeof text,
                  "%.1f [\xB0"
                  "C]",
                  static_cast<f64>(v));
  else if (unit == 1)
    std::snprintf(text, sizeof text, "%.1f [K]", offset ? static_cast<f64>(v) : v + 273.15);
  return text;
}
