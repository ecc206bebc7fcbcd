#include "scan/engine/window_titles.h"

#include <cstdio>

#include "base/acquisition_modes.h"
#include "base/image_header.h"
#include "display/mode_texts.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/spm_condition.h"

namespace {

const char* ImageModeName(u32 mode) {
  switch (mode) {
    case acq::kMfm: return LiftFlag ? "MFM(P-P)" : "MFM(L-L)";
    case acq::kLmc: return "LMC Scan";
    default: return ImageScanModeName(mode);
  }
}

const char* MappingName(u32 mode, bool long_form) {
  switch (mode) {
    case acq::kIVCurve: return "I-V Mapping(CITS)";
    case acq::kSVCurve: return "S-V Mapping";
    case acq::kISCurve: return "I-S Mapping";
    case acq::kForceCurve: return long_form ? "Force Curve Mapping" : "FC Mapping";
    case acq::kFrictionForceCurve:
      return long_form ? "Friction Force Curve Mapping" : "FFC Mapping";
    case acq::kLmc: return "LMC-FC Mapping";
    case acq::kFVCurve: return "F-V Mapping";
    default: return nullptr;
  }
}

const char* SpectrumName(const ImageHeaderType* item) {
  switch (qvSTM.acqMode) {
    case acq::kIVCurve: return "I-V";
    case acq::kSVCurve: return "S-V";
    case acq::kISCurve: return "I-S";
    case acq::kForceCurve: return "Force Curve";
    case acq::kFrictionForceCurve: return "Friction Force Curve";
    case acq::kFVCurve: return "F-V";
    case acq::kLmc:
      switch (item->lmSubMode) {
        case acq::lmc::kForceCurve: return "LMC-Force Curve";
        case acq::lmc::kFrequencySweep: return "LMC-Frequency Sweep";
        case acq::lmc::kAmplitudeSweep: return "LMC-Amplitude Sweep";
        default: return nullptr;
      }
    default:
      if (item->mode == acq::kLineTrace) return "Line Trace";
      if (item->mode == acq::kDpat) return "DPAT";
      return "Frequency Sweep";
  }
}

}  // namespace

const char* SignalName(i32 index) {
  static const char* const kNames[] = {
      nullptr,
      "Topography",
      "Linear Current",
      "Log Current",
      "LIA1(Aux1)",
      "LIA2(Aux2)",
      "CPD(Aux3)",
      "Voltage",
      "Force",
      "Force",
      "Friction Force",
      "Phase",
      "Magnetic",
      "Elasticity",
      "Viscosity",
      "FFM Friction",
      "Surface Potential",
      "Pre-scan",
      "Amplitude",
      "Frequency",
      "Capacitance Force",
      "Dissipation",
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "Threshold",
  };
  if (index < 0 || index >= static_cast<i32>(sizeof kNames / sizeof kNames[0])) return nullptr;
  return kNames[index];
}

void GetDataWindowTitle(const ImageHeaderType* item, char* title, std::size_t size, u8 long_form) {
  if (!item || !title || size == 0) return;
  if (CheckHeaderIsImageType(item)) {
    if (item->mode == acq::kSpsMapping) {
      if (const char* name = MappingName(item->mappingMode, long_form != 0))
        std::snprintf(title, size, "%s", name);
      return;
    }
    const char* signal = SignalName(static_cast<i32>(item->source));
    if (!signal) return;
    if (!long_form) {
      std::snprintf(title, size, "%s", signal);
      return;
    }
    if (const char* mode = ImageModeName(item->mode))
      std::snprintf(title, size, "%s : %s", mode, signal);
    return;
  }
  if (!CheckHeaderIsSpecType(item)) return;
  if (!long_form) {
    std::snprintf(title, size, "%s", "  ");
    return;
  }
  if (const char* name = SpectrumName(item)) std::snprintf(title, size, "%s", name);
}
