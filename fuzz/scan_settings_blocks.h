// The parameter blocks of scanlib's user and device settings files that the
// settings fuzz program plants, in the order of the block byte of its input;
// the seed program writes its seeds in the same order.
#pragma once
#include <cstddef>

#include "display/display_list.h"
#include "fuzz/fuzz_support.h"
#include "platform/kolt_unit.h"
#include "scan/engine/lmc_parameters.h"
#include "scan/engine/spm_condition.h"
#include "scan/hardware/device_options.h"
#include "scan/hardware/spm_calibration.h"
#include "scan/hardware/stored_blocks.h"
#include "scan/interface/device_configuration.h"

namespace vorlan::fuzz {

inline const Block kUserBlocks[] = {
    {"STM Parameters", sizeof qvSTM},
    {"STM Parameters1", sizeof SavedSPMConditions},
    {"SPS Parameters", sizeof sts_param},
    {"Oscilloscope", sizeof OscilParam},
    {"SPS Mapping Display", sizeof CITSDisplayParam},
    {"Display Param", sizeof ScanDisplayParam},
    {"Fonts", 8 * sizeof(DisplayFontType)},
    {"LUT5", 1536},
    {"LUT6", 1536},
    {"Prescan Settings", sizeof PreScanSettings},
    {"LMC Parameters", sizeof LMCantileverParam},
    {"OSC AmpV Slider Range", sizeof KOLTParam.oscAmpVSliderRange},
    {"OptionFlags", sizeof OptionFlag},
    {"UserOptionFlag", sizeof(OptionFlagParamType)},
    {"DisableMsg", sizeof(DisableMsgParamType)},
    {"SPM Mode Setting", sizeof(SPMModeSettingParam)},
    {"Autotune Setting", sizeof(AutotuneSettingParam)},
};

inline const Block kDeviceBlocks[] = {
    {"Coarse Stage Advanced", sizeof CoarseStageAdvParam},
    {"Scanner Calibration", sizeof SPMCalParam},
};

}  // namespace vorlan::fuzz
