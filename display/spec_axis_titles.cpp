/*
 * Works out axis titles and units for spectra. The vertical title is built from the item's image
 * title and unit, then wrapped once for each derivative in its history; the horizontal one is
 * chosen by kind, then by acquisition mode or data source, from the library's kSpecXTitleTexts. A
 * title stored in a spectrum item replaces either result. GetSpecXTitleForType returns only a unit
 * and ignores stored titles.
 */
#include "display/spec_axis_titles.h"

#include <cstring>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "display/mode_texts.h"
#include "display/spec_x_titles.h"

namespace {

constexpr std::size_t kLmSubMode8Quantity = 3328;  // u32: 1 displacement, 2 bias
constexpr int kOverrideChars = 80;

// GetSpecXTitle returns this buffer for a stored title, so the text lasts only until the next
// stored title is fetched.
char g_xTitle[kOverrideChars];

struct Wrap {
  u8 code;
  const char* prefix;
  const char* suffix;
};
// The codes are compared with the bytes of an item's history; a match puts the prefix before the
// title and the suffix after it.
constexpr Wrap kDerivatives[] = {
    {55, "d(", ")/dV"},
    {56, "d2(", ")/d2V"},
    {78, "dLn(", ")/dLnV"},
    {79, "d2Ln(", ")/d2LnV"},
};

// The override as a terminated text (the stored field need not end in 0).
void OverrideText(const char (&field)[kOverrideChars], char (&out)[kOverrideChars + 1]) {
  // All 80 stored bytes are copied and the end mark goes in byte 81, so a completely filled field
  // keeps its last character.
  std::memcpy(out, field, kOverrideChars);
  out[kOverrideChars] = 0;
}

bool HasOverride(const ImageHeaderType* item, const char (&field)[kOverrideChars],
                 char (&out)[kOverrideChars + 1]) {
  // Only spectrum items can carry a title of their own, and a blank one counts as none.
  if (!item || !CheckHeaderIsSpecType(item)) return false;
  OverrideText(field, out);
  return !IsBlankString(out);
}

// Inserts `prefix` at the front of the text in the n-byte buffer; what no
// longer fits is cut at the end.
void InsertFront(char* buffer, int n, const char* prefix) {
  const int p = int(std::strlen(prefix));
  const int length = int(std::strlen(buffer));
  // A prefix that would fill the whole buffer leaves the text unchanged.
  if (p >= n) return;
  // One byte is held back for the end mark. With n = 10, putting "d2Ln(" before "Current" keeps 10
  // - 1 - 5 = 4 characters and gives "d2Ln(Curr".
  const int kept = std::min(length, n - 1 - p);
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(buffer + p, buffer, std::size_t(kept));
  std::memcpy(buffer, prefix, std::size_t(p));
  buffer[p + kept] = 0;
}

u32 LmSubMode8Quantity(const ImageHeaderType* item) {
  u32 value;
  // Copying the bytes avoids a misaligned or wrongly typed read from inside the header.
  std::memcpy(&value, reinterpret_cast<const u8*>(item) + kLmSubMode8Quantity, sizeof value);
  return value;
}

// LMC items by their sub-mode (the libraries that title mapping curves).
const char* LmcCurveTitle(const ImageHeaderType* item, const char* none) {
  switch (item->lmSubMode) {
    case acq::lmc::kForceCurve: return "Probe Displacement [nm]";
    case acq::lmc::kFrequencySweep: return "Frequency [Hz]";
    case acq::lmc::kAmplitudeSweep: return "LM Amplitude [nm]";
    case acq::lmc::kForceCurveMapping:
      // In this sub-mode the axis depends on a second field, where the frequency sweep constant
      // selects bias voltage instead of frequency.
      switch (LmSubMode8Quantity(item)) {
        case acq::lmc::kForceCurve: return "Probe Displacement [nm]";
        case acq::lmc::kFrequencySweep: return "Bias Voltage [V]";
        default: return none;
      }
    default: return none;
  }
}

// Kind 2 by acquisition mode.
const char* CurveTitle(u32 mode, const ImageHeaderType* item) {
  const SpecXTitleTexts& texts = kSpecXTitleTexts;
  // LMC is tested before the table, because its title depends on the item's sub-mode and not on
  // the mode alone.
  if (texts.curvesOfMappingItems && mode == u32(acq::kLmc)) return LmcCurveTitle(item, texts.none);
  for (const SpecModeTitle& c : texts.curves)
    if (c.mode == mode) return c.title;
  return texts.none;
}

// Kind 4: the histogram's physical quantity by its data source.
const char* HistogramTitle(const ImageHeaderType* item) {
  const SpecXTitleTexts& texts = kSpecXTitleTexts;
  const wint_SPMCalType& cal = ConversionCalibration();
  const u32 source = item->adcSourceBit;
  for (const SpecSourceTitle& h : texts.histograms) {
    if (h.source != source) continue;
    // Sources with a switch are titled as force when the calibration switch is on and as volts
    // otherwise, so the title follows the current calibration.
    switch (h.forceSwitch) {
      case ForceSwitch::kNone: return h.title;
      case ForceSwitch::kForce: return cal.forceSwitch ? texts.force : texts.volts;
      case ForceSwitch::kFriction: return cal.frictionSwitch ? texts.force : texts.volts;
      case ForceSwitch::kAmplitude: return cal.amplitudeSwitch ? texts.force : texts.volts;
    }
  }
  // A source without a row in the library's table is reported but still gets a usable title.
  ReportError(kInternalError, "XTitle adcsrc = %d", int(source));
  return "Grey Level";
}

const char* DerivedXTitle(i32 kind, const ImageHeaderType* item) {
  const SpecXTitleTexts& texts = kSpecXTitleTexts;
  switch (kind) {
    case 1:
      // A mapping item is titled by the mode of the curves inside it, not by its own mode.
      // Anything else of kind 1 is reported and gets the `none` text.
      if (texts.curvesOfMappingItems && item &&
          (item->mode == acq::kSpsMapping || item->mode == acq::kLmc))
        return CurveTitle(item->mappingMode, item);
      ReportError(kInternalError, "XTitle t1=%d", int(kind));
      return texts.none;
    case 2: return item ? CurveTitle(item->mode, item) : texts.none;
    case 3: return texts.distance;
    case 4: return item ? HistogramTitle(item) : texts.none;
    case 5: return texts.frequency;
    case 7: return texts.phase;
    case 8:
    case 9: return "Scan Distance [nm]";
    default: return texts.none;
  }
}

}  // namespace

void GetSpecYTitle(const ImageHeaderType* item, char* buffer, i16 size) {
  if (!buffer || size < 1) return;
  // The buffer is a valid empty text from here on, even when there is no item.
  buffer[0] = 0;
  if (!item) return;
  strncpy0(buffer, GetImageTitleStr(item), size);
  // Frequency sweeps get the bare title without a unit in brackets.
  if (item->kind != kKindFrequencySweep) {
    char unit[80];
    strncpy0(unit, GetImageUnitStr(item, 0, 0), sizeof unit);
    if (unit[0]) {
      strncat0(buffer, "[", size);
      strncat0(buffer, unit, size);
      strncat0(buffer, "]", size);
    }
  }
  // Codes are applied in history order up to the first zero byte, so later steps wrap earlier
  // ones: "Current[nA]" with code 55 becomes "d(Current[nA])/dV", and a following 78 wraps that
  // whole text again.
  for (std::size_t i = 0; i < sizeof item->history && item->history[i]; ++i) {
    // The longest wrap adds 5 + 7 = 12 characters, so stopping 15 short of the size leaves room
    // for a complete one and the end mark.
    if (int(std::strlen(buffer)) >= size - 15) break;
    for (const Wrap& wrap : kDerivatives) {
      if (wrap.code != item->history[i]) continue;
      InsertFront(buffer, size, wrap.prefix);
      strncat0(buffer, wrap.suffix, size);
    }
  }
  char override[kOverrideChars + 1];
  // The stored title replaces everything built above, unit and derivatives included.
  if (HasOverride(item, item->yAxisTitle, override)) strncpy0(buffer, override, size);
}

const char* GetSpecXTitle(i32 kind, const ImageHeaderType* item) {
  // The derived title is worked out even when a stored one will replace it, so its error reports
  // still appear.
  const char* title = DerivedXTitle(kind, item);
  char override[kOverrideChars + 1];
  // Without an item, g_xTitle only serves as something to bind the reference to; HasOverride
  // returns false before reading it.
  if (HasOverride(item, item ? item->xAxisTitle : g_xTitle, override)) {
    strncpy0(g_xTitle, override, sizeof g_xTitle);
    return g_xTitle;
  }
  return title;
}

const char* GetSpecXTitleForType(i32 kind, const ImageHeaderType* item) {
  switch (kind) {
    case 1: ReportError(kInternalError, "XTitle t1=%d", int(kind)); return "au";
    case 2:
      if (!item) return "au";
      switch (item->mode) {
        case acq::kIVCurve:
        case acq::kSVCurve:
        case acq::kSingleSps:
        case acq::kFVCurve: return "V";
        case acq::kISCurve:
        case acq::kForceCurve:
        case acq::kFrictionForceCurve: return "nm";
        case acq::kFftAnalysisCurve: return "Hz";
        // Unlike the full title, the unit for LMC depends on the sub-mode alone, and sub-modes not
        // listed give "au".
        case acq::kLmc:
          switch (item->lmSubMode) {
            case acq::lmc::kForceCurve:
            case acq::lmc::kAmplitudeSweep: return "nm";
            case acq::lmc::kFrequencySweep: return "Hz";
            default: return "au";
          }
        default: return "au";
      }
    case 3: return "nm";
    // As a kind, this value selects the unit by data source, the way histograms get their titles.
    case acq::lmc::kAmplitudeSweep:
      if (!item) return "au";
      switch (item->adcSourceBit) {
        case src::kNone: return "";
        case src::kTopography: return "nm";
        case src::kLinearCurrent:
        case src::kLogCurrent: return "nA";
        case src::kForce:
        // Force, friction and amplitude units come from functions instead of fixed texts.
        case src::kCalcAdhesiveForce: return UnitsForce(0);
        case src::kFriction: return UnitsFriction(0);
        case src::kAmplitude: return UnitsRMS(0);
        case src::kPhase:
        case src::kAux1:
        case src::kAux2:
        case src::kAux3:
        case src::kForce2:
        case src::kPreScan:
        case src::kCalcSurfacePotential: return "V";
        // An unknown source is reported and shown without a unit.
        default:
          ReportError(kInternalError, "XTitle adcsrc = %d", int(item->adcSourceBit));
          return "";
      }
    case 5: return "Hz";
    case 7: return "deg";
    case 8:
    case 9: return "nm";
    default: return "au";
  }
}
