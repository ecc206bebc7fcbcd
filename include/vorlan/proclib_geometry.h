// proclib's exports of the geometric image operations and the size
// conversions. Each traces its name and runs the operation on the current
// item, which makes a new item with its history code and log sentence.
#pragma once
#include "vorlan/export.h"

VORLAN_EXPORT void dl_ImageMirrorY();
VORLAN_EXPORT void dl_ImageMirrorX();
VORLAN_EXPORT void dl_RotateImage90();
VORLAN_EXPORT void dl_RotateImage180();
VORLAN_EXPORT void dl_RotateImage270();
// Starts the pick of three points; the rotation follows when it completes.
VORLAN_EXPORT void dl_RotateImageA();
VORLAN_EXPORT void dl_TransposeImage();
// Starts the pick of two points; the translation follows when it completes.
VORLAN_EXPORT void dl_ImageTranslate();
VORLAN_EXPORT void dl_Interpolate128();
VORLAN_EXPORT void dl_Interpolate256();
VORLAN_EXPORT void dl_Interpolate512();
VORLAN_EXPORT void dl_PadTo256Points();
VORLAN_EXPORT void dl_PadTo512Points();
