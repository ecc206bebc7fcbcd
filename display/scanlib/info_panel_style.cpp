/*
 * Fills the style record of the info panel for scanlib: its section headings, its plus-minus text,
 * and switches all off except the numbering in titles.
 */
#include "display/info_panel_style.h"

constexpr InfoPanelStyle kInfoPanelStyle = {
    .afmHeading = "AFM Info :",
    .spmHeading = "SPM PARAMs :",
    .tempHeading = "Temp Cont :",
    .processingHeading = "PROCESSING :",
    .plusMinus = "\xB1",
    .titleNumbersItem = true,
    .spacedBlocks = false,
    .clockOnlyWhenSet = false,
    .namesBiasTarget = false,
    .fullViewRow = false,
    .montage = false,
    .noiseCurveFit = false,
    .lmcByMappingMode = false,
};
