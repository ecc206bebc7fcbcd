// The background subtractors as kernels: each takes a view of the source
// pixels, finds the background of one method and writes source minus
// background (and, when asked, the background itself) as 32-bit values with
// their ranges. They know no data item or dialog; the subtraction dialog and
// its item forms (background_subtraction.h) pack the values into items.
#pragma once
#include "base/image_view.h"
#include "base/levelling_kernels.h"
#include "base/types.h"

// Where a subtractor writes: `difference` (nx x ny values) always, the
// background values when `background` is given, and both ranges.
struct SubtractionOutput {
  i32* difference = nullptr;
  i32* background = nullptr;
  WorkRange differenceRange{};
  WorkRange backgroundRange{};
};

// Each row less its smallest pixel.
void SubtractRowMinimum(ImageView source, SubtractionOutput* out);
// Each row less its mean; only of the pixels in [low, high] when useRange is
// set and the row has any.
void SubtractRowMean(ImageView source, bool useRange, u16 low, u16 high, SubtractionOutput* out);
// The polynomial of `degree` fitted to the row means over the row index
// (along Y) or to the column means over the column index (along X). False
// when out of memory (reported).
bool SubtractPolynomialY(ImageView source, i16 degree, SubtractionOutput* out);
bool SubtractPolynomialX(ImageView source, i16 degree, SubtractionOutput* out);
// The plane through three pixels (x, y), each inside the image; a plane the
// three do not fix gives zero differences and background.
void SubtractThreePointPlane(ImageView source, const i32 points[3][2], SubtractionOutput* out);
// The plane falling by tiltX across the width and tiltY across the height.
void SubtractTiltPlane(ImageView source, i32 tiltX, i32 tiltY, SubtractionOutput* out);
