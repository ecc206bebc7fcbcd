// proclib's exports of spectroscopy-mapping (SPS mapping, "CITS") data sets:
// the set attached to the current image is stepped, edited, shown as one
// image, a montage, a paged display or a replay, and spectra and derived
// images are extracted from it; force-curve sets give cross-sections. Image
// numbers from the host count from 1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

#pragma pack(push, 1)
// The montage parameters of the current set (or of the default setting).
struct wint_CITSDispParamType {
  std::uint32_t differenceMode;  // 0 plain, 1 raw, 2 physical, 3 normalised, 4 per volt
  std::uint32_t labels;          // 0 none, 1 small, 2 large
  std::uint32_t count;           // tiles
  std::uint8_t unused12[14];
  std::uint16_t topographyFirst;  // 1: the first tile shows the topography
  std::uint32_t montageMode;      // 0 none, 1 spread, 2 consecutive, 3 reverse, 4 list
  float voltages[64];             // voltage of each list entry; 0 when empty
  std::uint32_t source;           // 1 the current set's values, 2 the default's
};
// What follows an interactive extraction, and its mask.
struct wint_CITSExtractSpecParamType {
  std::uint32_t mask;      // 2: over a bilevel image only its particles take part
  std::uint32_t bilevel;   // read: 1 when the current item is a bilevel image, else 2
  std::uint32_t after;     // 1 show, 2/3 first/second, 4/5 normalised derivative
  std::uint32_t enabled4;  // read: 1
  std::uint32_t value5;
};
// Spectra to files: 1 along a picked line, 2 of a picked rectangle, 4 every
// pixel.
struct wint_ExtractSpectraToFilesType {
  std::uint32_t mode;
};
#pragma pack(pop)
static_assert(sizeof(wint_CITSDispParamType) == 292);
static_assert(offsetof(wint_CITSDispParamType, labels) == 4);
static_assert(offsetof(wint_CITSDispParamType, count) == 8);
static_assert(offsetof(wint_CITSDispParamType, topographyFirst) == 26);
static_assert(offsetof(wint_CITSDispParamType, montageMode) == 28);
static_assert(offsetof(wint_CITSDispParamType, voltages) == 32);
static_assert(offsetof(wint_CITSDispParamType, source) == 288);
static_assert(sizeof(wint_CITSExtractSpecParamType) == 20);
static_assert(sizeof(wint_ExtractSpectraToFilesType) == 4);

// ---- Stepping, editing and display ------------------------------------
VORLAN_EXPORT void dl_pb_CITSNext();
VORLAN_EXPORT void dl_pb_CITSPrevious();
// Image n becomes the set's current one (whatever n is), then is shown.
VORLAN_EXPORT void dl_pb_CITSSetCurrent(std::int16_t n);
// Erases image n of the set (a set keeps at least one image).
VORLAN_EXPORT void dl_pb_CITSCloseCurrent(std::int16_t n);
// Asks for the title of image n.
VORLAN_EXPORT void dl_pb_CITSEditTitle(std::int16_t n);
// Image n as a new image item.
VORLAN_EXPORT void dl_pb_CITSCopyImage(std::int16_t n);
VORLAN_EXPORT void dl_CITSReplaceImage();
VORLAN_EXPORT void dl_CITSInsertImage();
VORLAN_EXPORT void dl_CITSSplitImages();
VORLAN_EXPORT void dl_CITSImageOverTopog();
VORLAN_EXPORT void dl_CITSExtractTopoImage();
VORLAN_EXPORT void dl_CITSDuplicateDataSet();
// Asks for the group size and averages neighbouring voltages.
VORLAN_EXPORT void dl_CITSAverageImages();
// The paged display with tiles of n (64 or 128) pixels.
VORLAN_EXPORT void dl_CITSDisplayXxY(std::int16_t n);
// Opens the replay slider (id 117).
VORLAN_EXPORT void dl_CITSRapidReplay();
// The host's mapping dialog in select (3) or edit (1) mode.
VORLAN_EXPORT void dl_CITSSelect();
VORLAN_EXPORT void dl_CITSEdit();
// Clears the window and shows the current item.
VORLAN_EXPORT void dl_pb_CITSDisplay();
// Slot n (1..16) of the montage list takes the image the user picks.
VORLAN_EXPORT void dl_pb_CITSDispParamSetV(std::int16_t n);
VORLAN_EXPORT void dl_GetCITSDispParam(wint_CITSDispParamType* record);
VORLAN_EXPORT void dl_SetCITSDispParam(wint_CITSDispParamType* record);
// Every image's voltage into out (room for the image count); the count, 0
// without a set.
VORLAN_EXPORT std::int16_t dl_GetCITSCurrentImageVoltages(double* out);
// "n: voltage unit" of image n: 1 for the current image, 2 for another, 4
// for none (the text then stays).
VORLAN_EXPORT std::int16_t dl_CITSGetDesc(std::int16_t n, HostString* text);
// 1 when the current item is a force-curve (or LMC) mapping, else 0.
VORLAN_EXPORT std::int16_t dl_IsFCMappingData();
// 1 when the current item is an F-V mapping, else 0.
VORLAN_EXPORT std::int16_t dl_IsFVMappingData();

// ---- Extraction ----------------------------------------------------------
// Starts picking regions whose mean spectrum is extracted (shape 2
// rectangle or point, 6 circle); the right button ends the picking.
VORLAN_EXPORT void dl_pb_CITSExtractSelect(std::int16_t shape);
// The held extraction parameters; reading sets the two control states.
VORLAN_EXPORT void dl_GetCITSExtractSpecParam(wint_CITSExtractSpecParamType* record);
VORLAN_EXPORT void dl_SetCITSExtractSpecParam(wint_CITSExtractSpecParamType* record);
// The spectrum last kept becomes the current item and is shown.
VORLAN_EXPORT void dl_Display_CITSExtractSpectrum();
// Forgets the kept spectrum (the item stays).
VORLAN_EXPORT void dl_Clear_CITSExtractSpectrum();
VORLAN_EXPORT void dl_GetExtractSpectraToFilesParam(wint_ExtractSpectraToFilesType* record);
VORLAN_EXPORT void dl_SetExtractSpectraToFilesParam(wint_ExtractSpectraToFilesType* record);
// Writes the spectra of a picked line or rectangle, or of every pixel, to
// spectrum or XY-data files.
VORLAN_EXPORT void dl_pb_ExtractSpectraToFiles();
// Images of the surface potential and the parabola's curvature from an F-V
// mapping, beside a copy of the topography.
VORLAN_EXPORT void dl_CITSExtractSKPM();
// An image of each force curve's lowest value in its second half, beside a
// copy of the topography.
VORLAN_EXPORT void dl_CITSExtractVFM();

// ---- Cross-sections of force-curve mappings -----------------------------
// Open the host slider over the image rows (id 121) or columns (id 122);
// each movement shows the cross-section along that line.
VORLAN_EXPORT void dl_CrossSectionDisplay_X();
VORLAN_EXPORT void dl_CrossSectionDisplay_Y();
// Starts a two-point pick of the line A-B of the cross-section.
VORLAN_EXPORT void dl_CrossSectionDisplay_AB();
