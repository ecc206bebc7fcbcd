/*
 * Names the host's display windows and opens those used for measurements. GetDataWindowTitle names
 * an image from its own mode and source, but a spectrum mainly from the live acquisition mode in
 * qvSTM, so a spectrum's title can change when that mode does. The helpers return null for a mode
 * or signal they have no name for, and the title is then left alone or becomes an empty text.
 * OpenMeasurementWindow works the other way round: it chooses the window number from a given
 * title, or from the live spectroscopy settings when the title is empty.
 */
#include "scan/engine/window_titles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/acquisition_modes.h"
#include "base/data_sources.h"
#include "base/image_header.h"
#include "base/messages.h"
#include "display/mode_texts.h"
#include "display/spectrum_plot.h"
#include "scan/engine/scan_actions.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/ap_wrappers.h"
#include "scan/hardware/clock_table.h"

namespace {

const char* ImageModeName(u32 mode) {
  switch (mode) {
    // LiftFlag is read live, not from the item, so the same MFM image can get another title once
    // the flag changes.
    case acq::kMfm: return LiftFlag ? "MFM(P-P)" : "MFM(L-L)";
    case acq::kLmc: return "LMC Scan";
    default: return ImageScanModeName(mode);
  }
}

// Only the two force curve mappings have a separate short name; the others read the same in both
// forms.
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

// The curve modes' names, null for another mode.
const char* CurveName(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return "I-V";
    case acq::kSVCurve: return "S-V";
    case acq::kISCurve: return "I-S";
    case acq::kForceCurve: return "Force Curve";
    case acq::kFrictionForceCurve: return "Friction Force Curve";
    default: return nullptr;
  }
}

const char* SpectrumName(const ImageHeaderType* item) {
  // The live mode wins over the item: with the I-V mode set, a DPAT item is titled I-V too. The
  // item's own fields count just for LMC and in the default case, where anything but a line trace
  // or DPAT becomes a frequency sweep.
  if (const char* name = CurveName(static_cast<i32>(qvSTM.acqMode))) return name;
  switch (qvSTM.acqMode) {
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
  // The position is the data-source index, so inserting a name shifts the meaning of those after
  // it. Indexes 0 and 22 to 25 are unnamed and give null, as does one outside 0 to 26; 26 gives
  // Threshold.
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
    // A mapping is titled by its curve type in mappingMode; its signal does not appear.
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

namespace {

// The data source a curve mode's spectroscopy settings read, 0 for a mode
// without one.
u32 CurveSource(i32 mode) {
  switch (mode) {
    case acq::kIVCurve: return sts_param.iv.dataSource;
    case acq::kSVCurve: return sts_param.sv.dataSource;
    case acq::kISCurve: return sts_param.is.dataSource;
    case acq::kForceCurve: return sts_param.fc.dataSource;
    case acq::kFrictionForceCurve: return sts_param.ffc.dataSource;
    default: return 0;
  }
}

// Compares whole titles, case included: "Line Trace Measurement" without its signal suffix gets
// window 5.
u16 TitledWindow(const std::string& title) {
  if (title == "Line Trace Measurement (Signal 1)" || title == "DPAT Measurement (Signal 1)")
    return 6;
  if (title == "Line Trace Measurement (Signal 2)" || title == "DPAT Measurement (Signal 2)")
    return 7;
  if (title == "Frequency Sweep" || title == "Phase Sweep" || title == "Cantilever Autotune")
    return 8;
  return 5;
}

}  // namespace

void OpenMeasurementWindow(u32 width, u32 height, const char* title) {
  std::string text = title ? title : "";
  u16 window;
  if (text.empty()) {
    const i32 sps_mode = static_cast<i32>(sts_param.SPSAcqMode);
    i32 mode = static_cast<i32>(qvSTM.acqMode);
    // While spectroscopy is being prepared acqMode holds the preparing mode, for which CurveSource
    // gives 0, so the coming curve's mode is used instead.
    if (mode == acq::kPrepareForSps) mode = sps_mode;
    if (CurveSource(mode) == static_cast<u32>(src::kPreScan) && VerboseFlag.load() != 0) {
      text = "Pre-scan";
      window = 5;
    } else {
      // The name comes from SPSAcqMode even when acqMode differs; a mode without a name opens
      // window 4 with an empty title.
      const char* name = CurveName(sps_mode);
      text = name ? name : "";
      window = 4;
    }
  } else {
    window = TitledWindow(text);
  }
  ap_OpenDisplayWindow(window, static_cast<i32>(width), static_cast<i32>(height), text.c_str());
  SpecPlot.plotWidth = static_cast<i32>(width);
  SpecPlot.plotHeight = static_cast<i32>(height);
}
