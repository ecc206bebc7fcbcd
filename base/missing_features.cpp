/*
 * Looks up the name of an absent feature and refuses work that needs it, in the trace first and
 * then as an error.
 */
#include "base/missing_features.h"

#include "base/errors.h"
#include "base/image_display_services.h"
#include "base/image_file_services.h"
#include "base/item_services.h"
#include "base/messages.h"

const char* MissingFeatureName(MissingFeature feature) {
  switch (feature) {
// Expands to one case per list entry; with an empty list the function just returns the empty text.
#define VORLAN_MISSING_NAME(id, name, hooks) \
  case MissingFeature::id: return name;
    VORLAN_MISSING_FEATURES(VORLAN_MISSING_NAME)
#undef VORLAN_MISSING_NAME
  }
  return "";
}

void RefuseMissingFeature(MissingFeature feature) {
  const char* name = MissingFeatureName(feature);
  TracePrintf("Missing feature: %s\n", name);
  ReportError(kInternalError, "Missing feature: %s", name);
}
