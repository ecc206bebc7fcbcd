// The image-processing modules that are not built yet. Each refuses by
// name; the module that arrives defines the function and its stand-in goes
// from here (the linker takes no second definition).
#include "base/missing_features.h"
#include "proc/imaging/threshold_window.h"

void SetThresholdWindow() { RefuseMissingFeature(MissingFeature::kThresholdWindow); }
