/*
 * Holds the horizontal axis titles that scanlib gives to spectra, in the same constant record that
 * the shared title code reads. Curves are found by acquisition mode, histograms by data source,
 * and the other texts by kind.
 */
#include "display/spec_x_titles.h"

#include "base/acquisition_modes.h"
#include "base/data_sources.h"

namespace {

// A mode that is not listed ends up with the empty `none` text.
constexpr SpecModeTitle kCurves[] = {
    {acq::kIVCurve, "Bias Voltage [V]"},
    {acq::kSVCurve, "Bias Voltage [V]"},
    {acq::kSingleSps, "Bias Voltage [V]"},
    {acq::kISCurve, "Probe Displacement [nm]"},
    {acq::kForceCurve, "Probe Displacement [nm]"},
    {acq::kFrictionForceCurve, "Probe Displacement [nm]"},
};

// Rows with an empty title take `force` or `volts` by their calibration switch. An unlisted source
// is reported and titled as grey level.
constexpr SpecSourceTitle kHistograms[] = {
    {src::kNone, "Grey Level", ForceSwitch::kNone},
    {src::kTopography, "Height[nm]", ForceSwitch::kNone},
    {src::kLinearCurrent, "Current[nA]", ForceSwitch::kNone},
    {src::kLogCurrent, "Current[nA]", ForceSwitch::kNone},
    {src::kForce, "", ForceSwitch::kForce},
    {src::kFriction, "", ForceSwitch::kFriction},
    {src::kPhase, "Volts[V]", ForceSwitch::kNone},
    {src::kAux1, "Volts[V]", ForceSwitch::kNone},
    {src::kAux2, "Volts[V]", ForceSwitch::kNone},
    {src::kAux3, "Volts[V]", ForceSwitch::kNone},
    {src::kForce2, "Volts[V]", ForceSwitch::kNone},
    {src::kPreScan, "Volts[V]", ForceSwitch::kNone},
    {src::kDissipation, "Frequency[Hz]", ForceSwitch::kNone},
};

}  // namespace

// With the last flag off, mapping items get no curve title by mapping mode.
constexpr SpecXTitleTexts kSpecXTitleTexts = {
    .curves = kCurves,
    .histograms = kHistograms,
    .none = "",
    .distance = "Distance[nm]",
    .frequency = "Frequency[Hz]",
    .phase = "Phase[deg]",
    .force = "Force[nN]",
    .volts = "Volts[V]",
    .curvesOfMappingItems = false,
};
