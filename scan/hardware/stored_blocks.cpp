/*
 * Defines the shared parameter records, value-initialised except the mapping display, which starts
 * from defaults.
 */
#include "scan/hardware/stored_blocks.h"

wint_OscilParamType OscilParam{};
PreScanSettingsBlock PreScanSettings{};
CITSDisplayParamType CITSDisplayParam = DefaultCITSDisplayParamRecord();
ScanDisplayParamRecord ScanDisplayParam{};
wint_CoarseStageAdvParamType CoarseStageAdvParam{};
