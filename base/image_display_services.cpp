#include "base/image_display_services.h"

#include "base/errors.h"
#include "base/missing_features.h"

#define VORLAN_WEAK __attribute__((weak))

VORLAN_WEAK void PrepareImageDisplay(i32, i32, i32, const ImageHeaderType*) {}
VORLAN_WEAK void DisplayImageLine(i32, const u16*) {}
VORLAN_WEAK void DisplayImageFrame() {}
VORLAN_WEAK void SetFSContents(ImageHeaderType*, u32) {}
VORLAN_WEAK i16 SelectImagePoints(i32, i32, i16*, i16*, i32) {
  RefuseMissingFeature(MissingFeature::kImagePointSelection);
  return 1;
}

VORLAN_WEAK bool CheckDistinctPoints(const i16* x, const i16* y, i32 count, bool report) {
  for (i32 i = 0; i < count; ++i)
    for (i32 j = i + 1; j < count; ++j)
      if (x[i] == x[j] && y[i] == y[j]) {
        if (report) ReportError(err::kInvalidDataEntry);
        return false;
      }
  return true;
}
