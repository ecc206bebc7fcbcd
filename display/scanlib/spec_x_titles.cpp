#include "display/spec_x_titles.h"

#include "base/acquisition_modes.h"

namespace {

constexpr SpecModeTitle kCurves[] = {
    {acq::kIVCurve, "Bias Voltage [V]"},
    {acq::kSVCurve, "Bias Voltage [V]"},
    {acq::kSingleSps, "Bias Voltage [V]"},
    {acq::kISCurve, "Probe Displacement [nm]"},
    {acq::kForceCurve, "Probe Displacement [nm]"},
    {acq::kFrictionForceCurve, "Probe Displacement [nm]"},
};

constexpr SpecSourceTitle kHistograms[] = {
    {0, "Grey Level", ForceSwitch::kNone},
    {1, "Height[nm]", ForceSwitch::kNone},
    {4, "Current[nA]", ForceSwitch::kNone},
    {8, "Current[nA]", ForceSwitch::kNone},
    {acq::kFrictionForceCurve, "", ForceSwitch::kForce},
    {32, "", ForceSwitch::kFriction},
    {0x200, "Volts[V]", ForceSwitch::kNone},
    {0x400, "Volts[V]", ForceSwitch::kNone},
    {0x800, "Volts[V]", ForceSwitch::kNone},
    {0x1000, "Volts[V]", ForceSwitch::kNone},
    {0x20000, "Volts[V]", ForceSwitch::kNone},
    {0x40000, "Volts[V]", ForceSwitch::kNone},
    {0x400000, "Frequency[Hz]", ForceSwitch::kNone},
};

}  // namespace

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
