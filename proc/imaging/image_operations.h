// The geometric image operations and the interpolations. Each works on the
// current data item and follows the image-operation frame: check the item,
// make a new item after it with a copy of its header, compute and draw the
// new pixels row by row, make the new item current with its process code,
// draw its frame and information and write one sentence to the command log.
// The source item stays in the list.
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// Process codes of these operations.
inline constexpr u8 kCodeReflectY = 28;
inline constexpr u8 kCodeReflectX = 29;
inline constexpr u8 kCodeRotate90 = 38;
inline constexpr u8 kCodeRotate180 = 39;
inline constexpr u8 kCodeRotate270 = 40;
inline constexpr u8 kCodeRotateTheta = 41;
inline constexpr u8 kCodeTranspose = 42;
inline constexpr u8 kCodeInterpolate128 = 43;
inline constexpr u8 kCodeInterpolate256 = 44;
inline constexpr u8 kCodeInterpolate512 = 45;
inline constexpr u8 kCodeTranslate = 48;
inline constexpr u8 kCodeDriftCorrection = 49;
inline constexpr u8 kCodePadImage = 72;

// The end flag of an accepted pick.
inline constexpr i16 kPickAccepted = 1;

// Points filled by the point selection (image pixels); they keep their last
// values between selections. The mesh overlay fills the first three drift
// points before it calls DriftCorrect; the fourth is computed.
extern i16 TranslatePointsX[2], TranslatePointsY[2];
extern i16 RotationPointsX[3], RotationPointsY[3];
extern i16 DriftPointsX[4], DriftPointsY[4];

// Mirror in Y (rows reversed) and in X (each row reversed): 1 done, 0 not.
i32 ImageMirrorY();
i32 ImageMirrorX();
// Quarter and half turns: 0 done, 1 not. `quiet` suppresses everything that
// shows or logs (the history code is still added); `noCheck` skips the
// refusal of FFT and mapping items.
i32 RotateImage90(i16 quiet, i16 noCheck);
i32 RotateImage180(i16 quiet, i16 noCheck);
i32 RotateImage270(i16 quiet, i16 noCheck);
void TransposeImage();

// Translation by the vector between two picked points.
void PickTranslateVector();
i32 ImageTranslate(i16 endFlags);  // 1 done, 0 not

// Rotation by the angle of three picked points about the first one. The
// picking start makes the new item and keeps it until the pick ends.
void PickRotationPoints();
void RotateImageByAngle(i16 endFlags);

// Makes the point selection run the rotation and the translation when their
// picks end (the start-up calls it).
void InstallImagePickOperations();

// Drift correction from three picked corners of a drifted parallelogram;
// the result is converted to a square of 128, 256 or 512 points.
void DriftCorrect(i16 endFlags);

// Enlarges the image to n x n by empty borders (the image must be smaller
// than n both ways).
void PadToPoints(i32 n);
void PadTo256Points();
void PadTo512Points();

// Size conversion of the current image to n x n with its process code.
void Interpolate128();
void Interpolate256();
void Interpolate512();
