// proclib's exports of the colour-table (LUT) operations and the histogram
// of the current image. Each traces its name and runs the operation, which
// makes a new item with its history code and log sentence or plots the
// table or histogram.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Opens the brightness, contrast and gamma sliders (bar 500).
VORLAN_EXPORT void dl_AdjustLUT();
VORLAN_EXPORT void dl_DisplayImageLUT();
VORLAN_EXPORT void dl_LineariseImageLUT();
// Operations 1 invert, 2 reverse, 3 add, 4 AND, 5 OR, 6 XOR (constant
// 0..255 asked), 7 multiply, 8 divide (constant asked).
VORLAN_EXPORT void dl_MathLUT(std::uint16_t op);
VORLAN_EXPORT void dl_HistEqualise();
VORLAN_EXPORT void dl_DisplayHistogram();
