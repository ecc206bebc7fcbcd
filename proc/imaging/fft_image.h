// The image FFT: the forward transform of the current image into an FFT
// item (its complex spectrum, shown as the logarithm of the power with the
// zero frequency in the middle), the inverse transform of an FFT item back
// into an image of magnitudes, and the tools on FFT items.
#pragma once
#include "base/types.h"

// Process codes.
inline constexpr u8 kCodeFft = 61;
inline constexpr u8 kCodeInverseFft = 62;

// The current image (0x8300) with sides that are powers of two (0x8306),
// not itself an FFT item (0x8307), becomes a new current FFT item.
void ForwardFFT();
// The current FFT item (0x8300 without a current item, 0x8306, 0x8302
// without FFT data) becomes a new current image of the magnitudes; its FFT
// data and the FFT mask are freed.
void InverseFFT();
// direction 1 forward, -1 inverse, on the current item: 1 when a new item
// was made, else 0 (a failure reported, or cancelled in the progress
// display, which leaves the list and the FFT data as they were).
i32 RunImageFFT(i32 direction);

// Doubles the contrast of the current image's display table: entry i takes
// entry min(2i, 255).
void EnhanceFFTContrast();
// Redraws the current FFT item (0x8302 for an item without FFT data).
void DisplayFFTImage();
// Asks, then frees the current item's FFT data and closes the FFT mask.
void CloseFFTData();
