// Fixing the Z range of images in place: the pixels of each image are
// rescaled so that its raw range stands for the chosen physical range, and
// its value range is set to match. The dialog that chooses the images and
// the range is the host's item dialog (the interface's Z-scale dialog).
#pragma once
#include "base/types.h"

struct ImageHeaderType;

// The physical values (single precision, calibrated) of raw 0 and raw 65535.
f32 ValueOfRaw0(const ImageHeaderType* item);
f32 ValueOfRaw65535(const ImageHeaderType* item);

// Topography: the item's height range `range` (|value(0) - value(65535)|)
// shown as the common height z: every pixel p becomes trunc(p x range / z)
// (at most 65535) and the value range vLow..vHigh of the tallest item
// (range rMax) scaled by z / rMax. z and rMax are positive.
void RescaleHeights(ImageHeaderType* item, f64 range, f64 z, f64 vLow, f64 vHigh, f64 rMax);

// Other data: every pixel's physical value mapped linearly (logarithmically
// for the logarithmic current) from min..max onto 0..65535, values outside
// limited; the value range becomes max and min in the item's header units.
// min < max.
void RescaleValues(ImageHeaderType* item, f64 max, f64 min);
