// Conversions between an image's pixels and its complex FFT data (ny rows of
// nx (real, imaginary) pairs of floats), as kernels on planes.
#pragma once
#include "base/image_view.h"
#include "base/types.h"

// Complex data of nx x ny values, row-major.
using ComplexPlane = PlaneView<f32>;
using ConstComplexPlane = PlaneView<const f32>;

// Real part = pixel / 64 (exact), imaginary part 0. `out` has nx x ny values.
void PutImageIntoComplexFormat(ImageView image, ComplexPlane out);

// The display image of a spectrum: the logarithm of the power, the zero
// frequency moved to the middle, row (r + ny/2) mod ny and column
// (c + nx/2) mod nx showing element (r, c). With mn the smallest power and
// o = mn - 1, a pixel is trunc(ln(power - o) x 65535 / ln(max - o)), so the
// smallest power shows as 0 and the largest as 65535. Power and logarithm
// are taken in double precision; a flat spectrum (one power throughout)
// shows as 0 everywhere, and values that are not finite show as 0 and take
// no part in the range.
void PutFFTIntoImageFormat(ConstComplexPlane spectrum, PixelPlane out);

// The image of the magnitudes of inverse-transformed data, at the same
// positions, stretched so the smallest magnitude is 0 and the largest 65535;
// a flat result (one magnitude throughout) is 0 everywhere.
void PutInverseFFTIntoImage(ConstComplexPlane data, PixelPlane out);
