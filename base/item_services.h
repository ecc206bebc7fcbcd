// What the data items need from the modules above them: the display board,
// colour tables, information panel, spectrum plot and image display define
// these; the data items declare them so that base includes nothing of the
// display.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Display board: the colour table a new record starts with, output table 0 as three byte planes of
// 256 entries.
void ReadOutputTable0(u8* red, u8* green, u8* blue);
// Colour tables: the table selected for display,
// three planes of 256 entries.
void ReadSelectedColourTable(const u16** red, const u16** green, const u16** blue);
// Information panel: the number of lines the last
// DisplayImageInformation built, and the text of one of them.
i16 InfoLineCount();
const char* InfoLineText(i16 index);
// Spectrum plot: shows a spectrum item.
void ShowSpectrum(ImageHeaderType* item);

// Image display: show the current item; clear the display window.
void DisplayCurrentData();
void ClearDisplayWindow();
// Information panel of an item.
void DisplayImageInformation(ImageHeaderType* item);
// Mapping data sets (defined in cits_data_set.cpp, whose header the scan
// engine does not include): free the item's set and every other reference
// to it.
void FreeImageCITSDataSet(ImageHeaderType* item);
// Force curves: true for items the contact calculator accepts as force-curve
// data (ContactCalculator::FindTurnPointInImage); scanlib, whose item lists
// offer no force-curve filter, has no such items.
bool IsForceCurveItem(ImageHeaderType* item);
