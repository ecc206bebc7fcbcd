// The host's open and save commands for data files: the host passes a file
// type code and the library picks the reader or writer.
#pragma once
#include "base/types.h"

// Open types.
inline constexpr i32 kOpenByExtension = 1;  // ".SPC" anywhere in the path: spectrum
inline constexpr i32 kOpenImageFile = 2;
inline constexpr i32 kOpenSpectrumFile = 3;
// Raw pixel or FFT dump; a file of a length no dump has is read as an image
// file when it begins as one, else imported as a longer dump.
inline constexpr i32 kOpenRawImage = 4;
inline constexpr i32 kOpenRawFft = 5;
inline constexpr i32 kOpenAsciiImage = 6;
inline constexpr i32 kOpenAsciiFft = 7;

// Save types.
inline constexpr i32 kSaveImage16 = 1;
inline constexpr i32 kSaveImage8 = 2;
inline constexpr i32 kSaveRawDump = 3;
inline constexpr i32 kSaveRawFftDump = 4;  // items with FFT data only
inline constexpr i32 kSaveAsciiDump = 5;
inline constexpr i32 kSaveAsciiFftDump = 6;  // items with FFT data only
inline constexpr i32 kSaveSpectrumFile = 7;
inline constexpr i32 kSaveSpectrumText = 8;
inline constexpr i32 kSaveAsciiHeader = 9;

// Opens the file as a new current item. 0 ok, else failure (reported).
i32 OpenSTMData(i32 type, const char* path, bool imageOnly, bool trace, bool noDisplay);
// Saves the current item; with askOverwrite an existing file is only
// replaced when the person agrees. 0 ok, 1 failure or declined.
i32 SaveSTMData(i32 type, const char* path, bool askOverwrite);
