// How each library lays out the information panel beside an image: the
// headings of its blocks, the rows between them and the blocks only one of
// them shows. The style is the library's part of info_panel
// (display/scanlib/ or display/proclib/).
#pragma once

struct InfoPanelStyle {
  const char* afmHeading;         // the AFM signal block
  const char* spmHeading;         // the scan parameters
  const char* tempHeading;        // the temperature controller
  const char* processingHeading;  // the processing history
  const char* plusMinus;          // the sign in the library's code page
  bool titleNumbersItem;          // "(No.<item>) <title>" in the first row
  bool spacedBlocks;              // a blank row after the AFM and comment blocks
  bool clockOnlyWhenSet;          // scan parameters only for a stored clock period
  bool namesBiasTarget;           // the bias line names what the bias is applied to
  bool fullViewRow;               // the pixel-count row left free in the full view
  bool montage;                   // the montage block of a montage image
  bool noiseCurveFit;             // the curve-fit block of a noise item
  bool lmcByMappingMode;          // LMC thresholds of images mapped in LMC mode
};

extern const InfoPanelStyle kInfoPanelStyle;
