// proclib's exports of the neighbourhood filters and of the convolution
// kernels for the host's filter dialog. Each filter traces its name and
// runs on the current item, which makes a new item with its history code
// and log sentence. Kernels are exchanged as 16-bit signed values, row by
// row (9 or 25); kinds 1 to 5 are built in, 6 and 7 the user's own.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

VORLAN_EXPORT void dl_ImageMedianFilter5();
VORLAN_EXPORT void dl_ImageMedianFilter9();
// Asks for an angle in degrees and differentiates along it.
VORLAN_EXPORT void dl_DifferentiateImage();
// Kinds 1 to 7 (3 x 3 and 5 x 5); edge kinds 1 to 5.
VORLAN_EXPORT void dl_Convolve3x3(std::uint16_t kind);
VORLAN_EXPORT void dl_Convolve5x5(std::uint16_t kind);
VORLAN_EXPORT void dl_EdgeEnhance3x3(std::uint16_t kind);

// A Get copies the kernel of a kind into `values`; a Set stores the low
// byte of each value into the user kernel of kind 6 or 7, used by the next
// convolution of that kind and saved with the user settings. Another kind
// reports an internal error and copies nothing.
VORLAN_EXPORT void dl_Get3x3KernelParam(std::uint16_t kind, std::int16_t* values);
VORLAN_EXPORT void dl_Set3x3KernelParam(std::uint16_t kind, const std::int16_t* values);
VORLAN_EXPORT void dl_Get5x5KernelParam(std::uint16_t kind, std::int16_t* values);
VORLAN_EXPORT void dl_Set5x5KernelParam(std::uint16_t kind, const std::int16_t* values);
VORLAN_EXPORT void dl_GetEE3x3KernelParam(std::uint16_t kind, std::int16_t* values);
