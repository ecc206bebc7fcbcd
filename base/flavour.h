// The few constants and policies in which the shared modules differ between
// scanlib and proclib. Every shared module asks here instead of testing the
// build flag itself.
#pragma once

namespace vorlan::flavour {

#if defined(VORLAN_SCANLIB)
inline constexpr bool kScanLib = true;
inline constexpr const char* kLibraryName = "scanlib";
#else
inline constexpr bool kScanLib = false;
inline constexpr const char* kLibraryName = "proclib";
#endif

// A levelled image is packed to the range of its fitted area (what lies
// outside saturates) in scanlib, to the range of the whole image in proclib.
inline constexpr bool kLevelRangeOverFitArea = kScanLib;

// Spectra taken on an image are marked on it when it is displayed: only
// proclib keeps them with the image (its reference-spectra chain and group
// members); scanlib's display draws no marks.
inline constexpr bool kMarksSpectraOnImages = !kScanLib;

}  // namespace vorlan::flavour
