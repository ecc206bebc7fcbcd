// The modules this build does not have yet, by name, with the hooks that
// stand for each. A hook is a link (a function pointer its owner installs)
// or a stand-in definition (missing_features.cpp) that refuses; the owner's definition
// replaces the stand-in, which then goes. While a hook is absent:
// - a caller that cannot do its work without the module refuses through
//   RefuseMissingFeature (a trace line and a catalogue error naming the
//   feature) and reports failure, never success;
// - a caller that can go on without it (an optional step, a query with a
//   neutral answer, a picture that is not drawn) goes on, as its hook's
//   comment says.
// When a module is built, its owner installs the hooks and its entry leaves
// this list; the list is empty when the system is complete.
#pragma once

// X(enumerator, name, hooks standing for it)
#define VORLAN_MISSING_FEATURES(X)

enum class MissingFeature {
#define VORLAN_MISSING_ENUM(id, name, hooks) id,
  VORLAN_MISSING_FEATURES(VORLAN_MISSING_ENUM)
#undef VORLAN_MISSING_ENUM
};

// The feature's name as the trace and the error name it.
const char* MissingFeatureName(MissingFeature feature);

// The refusal of a caller that needs the feature: writes the trace line
// "Missing feature: <name>" and reports the internal error 0x8003 with the
// same text. The caller then reports failure.
void RefuseMissingFeature(MissingFeature feature);
