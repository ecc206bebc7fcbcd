// Spectra from a spectroscopy-mapping set: the mean spectrum over points,
// rectangles or circles the user picks on the displayed image (optionally
// followed by a derivative), the spectrum of one pixel, and the spectra of
// every pixel of a picked line or rectangle, or of the whole image, written
// to files. An extracted spectrum's X values are the images' voltages, its
// Y values their physical values.
#pragma once
#include "base/types.h"
#include "vorlan/proclib_mapping.h"

struct ImageHeaderType;

// The parameters the host edits (held from load to unload).
wint_CITSExtractSpecParamType& CITSExtractSpecParam();
wint_ExtractSpectraToFilesType& ExtractSpectraToFilesParam();

// True for an image whose every pixel is 0 or 65535.
bool ImageIsBilevel(const ImageHeaderType* image);

// Starts an interactive extraction: shape 2 rectangle (a click is one
// point), 6 circle (centre, then a point on the rim).
void CITSExtractSelect(i16 shape);
// Phase 1 opens the accumulator; phase 0 handles one event of the pick
// (buttons bit 2 finishes, else the picked region is added). 1 after
// opening or adding, 0 after finishing or on failure.
i16 DoCITSExtractI_V(i16 buttons, i16 state, i16 phase);
// The spectrum of pixel (x, y) of the current set as a new item (not
// current), or with `derivative` its second derivative; null when none.
ImageHeaderType* ExtractCITSSpectrum(i32 x, i32 y, i16 derivative);
// The spectrum the user last kept; null when forgotten or erased.
ImageHeaderType* KeptCITSSpectrum();
void ForgetKeptCITSSpectrum();

// By the to-files mode: 4 every pixel at once, 1 and 2 a picked line or
// rectangle.
void ExtractSpectraToFiles();
// Writes the spectra of the pixels of a line (or rectangle) to files.
void CITSExtAllSPS2File(i32 x1, i32 y1, i32 x2, i32 y2, bool rectangle);

// The answers to the extraction's pick types; called once at start-up.
void InstallMappingExtractionPicks();
// Back to the state at load (an open accumulator is closed).
void ResetMappingExtraction();
