// The display modules that are not built yet. Each refuses by name; the
// module that arrives defines the function and its stand-in goes from here
// (the linker takes no second definition).
#include "base/missing_features.h"
#include "display/image_layout.h"

void DisplayCITSDataSet1(ImageHeaderType*, i32) {
  RefuseMissingFeature(MissingFeature::kMappingDisplay);
}
