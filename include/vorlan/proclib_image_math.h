// proclib's exports of the point operations on image data: arithmetic with
// a constant and between two images, the range stretches and the fixed Z
// scale. Each traces its name and runs the operation on the current item.
#pragma once
#include <cstdint>

#include "vorlan/export.h"

// Operations 1 invert, 2 multiply, 3 divide (a value asked), 4 AND, 5 OR,
// 6 XOR, 7 add, 8 subtract (a whole number asked).
VORLAN_EXPORT void dl_SingleImageMath(std::uint16_t op);
// Operations 1..10 with a second image the user chooses: add, subtract,
// difference, multiply, divide, AND, OR, XOR, minimum, maximum.
VORLAN_EXPORT void dl_DoubleImageMath(std::uint16_t op);
VORLAN_EXPORT void dl_NormaliseImage();
VORLAN_EXPORT void dl_NormaliseSD();
// Opens the host's item dialog for a common Z scale of images (kind 3) over
// the current frame store; nothing without a current item. The dialog then
// rescales the images it selects through the selected-item exports.
VORLAN_EXPORT void dl_FixImageZScale();
