/*
 * Fills the style record of the info panel for proclib: its section headings, its plus-minus text,
 * and switches all on except the numbering in titles.
 */
#include "display/info_panel_style.h"

constexpr InfoPanelStyle kInfoPanelStyle = {
    .afmHeading = "AFM Signal :",
    .spmHeading = "SPM Params :",
    .tempHeading = "TEMP CONT :",
    .processingHeading = "Processing :",
    .plusMinus = "\x81\x7D",
    .titleNumbersItem = false,
    .spacedBlocks = true,
    .clockOnlyWhenSet = true,
    .namesBiasTarget = true,
    .fullViewRow = true,
    .montage = true,
    .noiseCurveFit = true,
    .lmcByMappingMode = true,
};
