/*
 * Holds the horizontal axis titles that proclib gives to spectra, gathered in one constant record.
 * The title code searches the curve table by acquisition mode and the histogram table by data
 * source, and takes the remaining texts directly by kind.
 */
#include "display/spec_x_titles.h"

#include "base/acquisition_modes.h"
#include "base/data_sources.h"

namespace {

// A mode without a row here gets the `none` text.
constexpr SpecModeTitle kCurves[] = {
    {acq::kIVCurve, "Bias Voltage [V]"},
    {acq::kSVCurve, "Bias Voltage [V]"},
    {acq::kSingleSps, "Bias Voltage [V]"},
    {acq::kFVCurve, "Bias Voltage [V]"},
    {acq::kISCurve, "Probe Displacement [nm]"},
    {acq::kForceCurve, "Probe Displacement [nm]"},
    {acq::kFrictionForceCurve, "Probe Displacement [nm]"},
    {acq::kFftAnalysisCurve, "Frequency [Hz]"},
};

// An empty title is not shown: its switch makes the look-up choose `force` or `volts` from the
// calibration.
constexpr SpecSourceTitle kHistograms[] = {
    {src::kNone, "Grey Level", ForceSwitch::kNone},
    {src::kTopography, "Height [nm]", ForceSwitch::kNone},
    {src::kLinearCurrent, "Current [nA]", ForceSwitch::kNone},
    {src::kLogCurrent, "Current [nA]", ForceSwitch::kNone},
    {src::kForce, "", ForceSwitch::kForce},
    {src::kCalcAdhesiveForce, "", ForceSwitch::kForce},
    {src::kFriction, "", ForceSwitch::kFriction},
    {src::kAmplitude, "", ForceSwitch::kAmplitude},
    {src::kPhase, "Volts [V]", ForceSwitch::kNone},
    {src::kAux1, "Volts [V]", ForceSwitch::kNone},
    {src::kAux2, "Volts [V]", ForceSwitch::kNone},
    {src::kAux3, "Volts [V]", ForceSwitch::kNone},
    {src::kForce2, "Volts [V]", ForceSwitch::kNone},
    {src::kPreScan, "Volts [V]", ForceSwitch::kNone},
    {src::kCalcSurfacePotential, "Volts [V]", ForceSwitch::kNone},
};

}  // namespace

// The last flag lets mapping items be titled by their mapping mode, and LMC items by sub-mode.
constexpr SpecXTitleTexts kSpecXTitleTexts = {
    .curves = kCurves,
    .histograms = kHistograms,
    .none = "au",
    .distance = "Distance [nm]",
    .frequency = "Frequency [Hz]",
    .phase = "Phase [deg]",
    .force = "Force [nN]",
    .volts = "Volts [V]",
    .curvesOfMappingItems = true,
};
