#include "display/spec_axis_titles.h"

#include <cstring>

#include "base/acquisition_modes.h"
#include "base/errors.h"
#include "base/flavour.h"
#include "base/image_header.h"
#include "base/physical_values.h"
#include "base/strings.h"
#include "display/mode_texts.h"

using vorlan::flavour::kScanLib;

namespace {

constexpr std::size_t kLmSubMode8Quantity = 3328;  // u32: 1 displacement, 2 bias
constexpr int kOverrideChars = 80;

char g_xTitle[kOverrideChars];

struct Wrap {
  u8 code;
  const char* prefix;
  const char* suffix;
};
constexpr Wrap kDerivatives[] = {
    {55, "d(", ")/dV"},
    {56, "d2(", ")/d2V"},
    {78, "dLn(", ")/dLnV"},
    {79, "d2Ln(", ")/d2LnV"},
};

// The override as a terminated text (the stored field need not end in 0).
void OverrideText(const char (&field)[kOverrideChars], char (&out)[kOverrideChars + 1]) {
  std::memcpy(out, field, kOverrideChars);
  out[kOverrideChars] = 0;
}

bool HasOverride(const ImageHeaderType* item, const char (&field)[kOverrideChars],
                 char (&out)[kOverrideChars + 1]) {
  if (!item || !CheckHeaderIsSpecType(item)) return false;
  OverrideText(field, out);
  return !IsBlankString(out);
}

// Inserts `prefix` at the front of the text in the n-byte buffer; what no
// longer fits is cut at the end.
void InsertFront(char* buffer, int n, const char* prefix) {
  const int p = int(std::strlen(prefix));
  const int length = int(std::strlen(buffer));
  if (p >= n) return;
  const int kept = std::min(length, n - 1 - p);
  std::memmove(buffer + p, buffer, std::size_t(kept));
  std::memcpy(buffer, prefix, std::size_t(p));
  buffer[p + kept] = 0;
}

u32 LmSubMode8Quantity(const ImageHeaderType* item) {
  u32 value;
  std::memcpy(&value, reinterpret_cast<const u8*>(item) + kLmSubMode8Quantity, sizeof value);
  return value;
}

// Kind 2 by acquisition mode; LMC items by their sub-mode.
const char* CurveTitle(u32 mode, const ImageHeaderType* item) {
  if constexpr (kScanLib) {
    switch (mode) {
      case 12:
      case 13:
      case 19: return "Bias Voltage [V]";
      case 14:
      case 15:
      case 16: return "Probe Displacement [nm]";
      default: return "";
    }
  }
  switch (mode) {
    case 12:
    case 13:
    case 19:
    case 60: return "Bias Voltage [V]";
    case 14:
    case 15:
    case 16: return "Probe Displacement [nm]";
    case 71: return "Frequency [Hz]";
    case 51:
      switch (item->lmSubMode) {
        case 1: return "Probe Displacement [nm]";
        case 2: return "Frequency [Hz]";
        case 4: return "LM Amplitude [nm]";
        case 8:
          switch (LmSubMode8Quantity(item)) {
            case 1: return "Probe Displacement [nm]";
            case 2: return "Bias Voltage [V]";
            default: return "au";
          }
        default: return "au";
      }
    default: return "au";
  }
}

// Kind 4: the histogram's physical quantity by its data source.
const char* HistogramTitle(const ImageHeaderType* item) {
  const wint_SPMCalType& cal = ConversionCalibration();
  const u32 source = item->adcSourceBit;
  if constexpr (kScanLib) {
    switch (source) {
      case 0: return "Grey Level";
      case 1: return "Height[nm]";
      case 4:
      case 8: return "Current[nA]";
      case 16: return cal.forceSwitch ? "Force[nN]" : "Volts[V]";
      case 32: return cal.frictionSwitch ? "Force[nN]" : "Volts[V]";
      case 0x200:
      case 0x400:
      case 0x800:
      case 0x1000:
      case 0x20000:
      case 0x40000: return "Volts[V]";
      case 0x400000: return "Frequency[Hz]";
      default: break;
    }
  } else {
    switch (source) {
      case 0: return "Grey Level";
      case 1: return "Height [nm]";
      case 4:
      case 8: return "Current [nA]";
      case 16:
      case 0x600002: return cal.forceSwitch ? "Force [nN]" : "Volts [V]";
      case 32: return cal.frictionSwitch ? "Force [nN]" : "Volts [V]";
      case 128: return cal.amplitudeSwitch ? "Force [nN]" : "Volts [V]";
      case 0x200:
      case 0x400:
      case 0x800:
      case 0x1000:
      case 0x20000:
      case 0x40000:
      case 0x600001: return "Volts [V]";
      default: break;
    }
  }
  ReportError(kInternalError, "XTitle adcsrc = %d", int(source));
  return "Grey Level";
}

const char* DerivedXTitle(i32 kind, const ImageHeaderType* item) {
  const char* none = kScanLib ? "" : "au";
  switch (kind) {
    case 1:
      if (!kScanLib && item && (item->mode == acq::kSpsMapping || item->mode == acq::kLmc))
        return CurveTitle(item->mappingMode, item);
      ReportError(kInternalError, "XTitle t1=%d", int(kind));
      return none;
    case 2: return item ? CurveTitle(item->mode, item) : none;
    case 3: return kScanLib ? "Distance[nm]" : "Distance [nm]";
    case 4: return item ? HistogramTitle(item) : none;
    case 5: return kScanLib ? "Frequency[Hz]" : "Frequency [Hz]";
    case 7: return kScanLib ? "Phase[deg]" : "Phase [deg]";
    case 8:
    case 9: return "Scan Distance [nm]";
    default: return none;
  }
}

}  // namespace

void GetSpecYTitle(const ImageHeaderType* item, char* buffer, i16 size) {
  if (!buffer || size < 1) return;
  buffer[0] = 0;
  if (!item) return;
  strncpy0(buffer, GetImageTitleStr(item), size);
  if (item->kind != kKindFrequencySweep) {
    char unit[80];
    strncpy0(unit, GetImageUnitStr(item, 0, 0), sizeof unit);
    if (unit[0]) {
      strncat0(buffer, "[", size);
      strncat0(buffer, unit, size);
      strncat0(buffer, "]", size);
    }
  }
  for (std::size_t i = 0; i < sizeof item->history && item->history[i]; ++i) {
    if (int(std::strlen(buffer)) >= size - 15) break;
    for (const Wrap& wrap : kDerivatives) {
      if (wrap.code != item->history[i]) continue;
      InsertFront(buffer, size, wrap.prefix);
      strncat0(buffer, wrap.suffix, size);
    }
  }
  char override[kOverrideChars + 1];
  if (HasOverride(item, item->yAxisTitle, override)) strncpy0(buffer, override, size);
}

const char* GetSpecXTitle(i32 kind, const ImageHeaderType* item) {
  const char* title = DerivedXTitle(kind, item);
  char override[kOverrideChars + 1];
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
        case 12:
        case 13:
        case 19:
        case 60: return "V";
        case 14:
        case 15:
        case 16: return "nm";
        case 71: return "Hz";
        case 51:
          switch (item->lmSubMode) {
            case 1:
            case 4: return "nm";
            case 2: return "Hz";
            default: return "au";
          }
        default: return "au";
      }
    case 3: return "nm";
    case 4:
      if (!item) return "au";
      switch (item->adcSourceBit) {
        case 0: return "";
        case 1: return "nm";
        case 4:
        case 8: return "nA";
        case 16:
        case 0x600002: return UnitsForce(0);
        case 32: return UnitsFriction(0);
        case 128: return UnitsRMS(0);
        case 0x200:
        case 0x400:
        case 0x800:
        case 0x1000:
        case 0x20000:
        case 0x40000:
        case 0x600001: return "V";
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
