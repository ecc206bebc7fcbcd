// Services that the data items need from modules built beside them: the
// image display and information panel, and the
// spectroscopy-mapping, reference-spectrum and force-curve code. Each is
// declared here with its owner's name and signature; the owner's definition
// replaces the weak default in item_services.cpp. The defaults keep the data
// items usable, and testable, in a build without the owner: without it there
// are no attachments of its kind to release and nothing to show. Owners not
// built yet are listed in base/missing_features.h.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Display board (defined there, no default): the colour table a new record
// starts with, output table 0 as three byte planes of 256 entries.
void ReadOutputTable0(u8* red, u8* green, u8* blue);
// Colour tables (defined there, no default): the table selected for display,
// three planes of 256 entries.
void ReadSelectedColourTable(const u16** red, const u16** green, const u16** blue);
// Information panel (defined there, no default): the number of lines the last
// DisplayImageInformation built, and the text of one of them.
i16 InfoLineCount();
const char* InfoLineText(i16 index);
// Spectrum plot (defined there, no default): shows a spectrum item.
void ShowSpectrum(ImageHeaderType* item);

// Image display: show the current item; clear the display window.
void DisplayCurrentData();
void ClearDisplayWindow();
// Information panel of an item.
void DisplayImageInformation(ImageHeaderType* item);
// Mapping data sets: free the item's set and every other reference to it.
void FreeImageCITSDataSet(ImageHeaderType* item);
// Reference spectra: free the item's attached chain.
void EraseSPSRefSpec(ImageHeaderType* item);
// Spectra: non-zero when the X values of a spectrum stop being monotonic.
int FindSpecTurningPoint(ImageHeaderType* item);
// Force curves: true for items the contact calculator accepts as force-curve
// data (ContactCalculator::FindTurnPointInImage).
bool IsForceCurveItem(ImageHeaderType* item);
