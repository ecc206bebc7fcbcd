// The blocks of proclib's user settings file that its settings fuzz program
// plants, in the order of the block byte of its input; the seed program
// writes its seeds in the same order.
#pragma once
#include "display/display_list.h"
#include "fuzz/fuzz_support.h"
#include "proc/interface/configuration.h"
#include "proc/interface/settings_blocks.h"

namespace vorlan::fuzz {

inline const Block kProcBlocks[] = {
    {"SPS Mapping Display", sizeof(CITSDisplayParamType)},
    {"Display Param", sizeof(DisplayParamRecord)},
    {"Fonts", 8 * sizeof(DisplayFontType)},
    {"Kernel 3x3", sizeof UserKernels.k3x3},
    {"Kernel 5x5", sizeof UserKernels.k5x5},
    {"Elastic Modulus", sizeof(wint_ElasticModulusType)},
    {"Multi Spec Plot", sizeof(MultiSpecPlotSettingsType)},
    {"LUT5", 1536},
    {"LUT6", 1536},
};

}  // namespace vorlan::fuzz
