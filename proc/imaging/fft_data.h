// The complex FFT data an item carries (ny rows of nx (real, imaginary)
// float pairs in one memory block reached through a handle record) and
// their block in image files, written after the pixels when the item has
// them and read back into the loaded image.
#pragma once
#include <cstdio>

#include "base/types.h"

struct ImageHeaderType;

// True when the item carries complex FFT data.
bool HasFFTData(const ImageHeaderType* im);
// The item's complex values (null without FFT data).
f32* FFTDataOf(const ImageHeaderType* im);

// Gives `im` a new block of nx x ny complex values; false (reported: 0x8001
// for the handle record, the memory layer's report for the block) leaves it
// without.
[[nodiscard]] bool AllocFFTData(ImageHeaderType* im);

// The file block at the file position: 1 on success (and without FFT data),
// 0 on failure. A short write is "Not enough disk space", a failed one
// "Error occurred on writing to output device".
i32 SaveComplexFFTData(std::FILE* file, ImageHeaderType* im);
// Reads nx x ny complex values into new FFT data of `im` when its stored
// header announces them: 1 on success (and without the block), 0 on failure
// (reported: "Data file too short", a failed read, or no memory), which
// leaves `im` without FFT data.
i32 LoadComplexFFTData(std::FILE* file, ImageHeaderType* im);

// Frees the current item's FFT data ("Erase FFT data." logged) and clears
// them in every item that shares them.
void EraseFFTData();

// Hands the FFT block's writer and reader to the image file (done when the
// library loads).
void RegisterFftFileSection();
