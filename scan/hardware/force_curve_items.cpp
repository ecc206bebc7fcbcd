// scanlib's answer to the data items' force-curve filter. Its item lists
// offer no force-curve filter (base/flavour.h, kFiltersImagesAndForceCurves)
// and it has no elastic-modulus calculator, so none of its items is one.
#include "base/item_services.h"

bool IsForceCurveItem(ImageHeaderType*) { return false; }
