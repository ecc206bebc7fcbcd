// The host record of the profile dialogs (single profile, multiple
// profiles, the extra profile with its power spectrum and the area
// roughness view): the profile settings block at its head (lines, markers,
// widths, the selected area, each kind's saved settings; the same 254 bytes
// every image keeps in its header), then the results the library computes:
// texts, roughness figures, the line arrays, histograms, the spectrum and the
// image view. The texts are the host framework's string objects, native
// pointer wide; every other field keeps its width and order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/host_string.h"
#include "vorlan/particle_records.h"

inline constexpr int kProfileLines = 5;
inline constexpr int kProfileSamples = 512;
inline constexpr int kProfileMarkerPairs = 3;
inline constexpr int kProfileSettingsBytes = 254;

#pragma pack(push, 1)
struct ProfileLineEnds {
  std::int16_t x0, y0, x1, y1;  // view units 0..256
};

// The settings block (bytes 0..253), as the header keeps it.
struct ProfileSettingsType {
  ProfileLineEnds lines[kProfileLines];                 // 0
  float markers[kProfileMarkerPairs][2];                // 40: marker positions 0..1 along line 1
  std::uint8_t reserved64[2];                           // 64
  std::int16_t lineShown[kProfileLines];                // 66
  std::int16_t markerShown[kProfileMarkerPairs];        // 76
  std::int16_t multiLineShown[kProfileLines];           // 82: multi-profile's copy of 66
  ProfileLineEnds singleLine;                           // 92: single profile's saved line
  ProfileLineEnds multiLine;                            // 100: multi-profile's saved line
  std::uint32_t lineColours[kProfileLines];             // 108
  std::int16_t singleMarkerShown[kProfileMarkerPairs];  // 128: single profile's copy of 76
  std::uint8_t peaksShown;                              // 134
  std::uint8_t useWidth[kProfileLines];                 // 135
  std::int16_t width[kProfileLines];                    // 140
  std::int32_t area[4];                                 // 150: x0, y0, x1, y1 (pixels)
  std::int16_t areaPresent;                             // 166
  std::uint8_t reserved168[4];                          // 168
  ProfileLineEnds extraLine;                            // 172: extra profile's saved line
  std::uint8_t singleUseWidth;                          // 180
  std::uint8_t extraUseWidth;                           // 181
  std::uint8_t multiUseWidth[kProfileLines];            // 182
  std::int16_t singleWidth;                             // 187
  std::int16_t extraWidth;                              // 189
  std::int16_t multiWidth[kProfileLines];               // 191
  std::int16_t extraDirection;                          // 201: 0 horizontal, else vertical
  std::uint32_t initialisedAs;                          // 203: 1 area kind, 3 the others
  std::uint8_t reserved207[47];                         // 207
};

struct PeakPositionType {
  std::uint16_t x, y;  // view units 0..256, 65535 none
};

struct wint_ProfileType {
  ProfileSettingsType settings;  // 0
  HostString title;              // 254
  HostString info[4];            // 258
  HostString areaWidth;          // 274
  HostString areaHeight;         // 278
  HostString areaText;           // 282: "(%d,%d) - (%d,%d)"
  HostString label286;
  // Whole image and selected area: Ra, Rzjis, Rq, S, Rz, S ratio.
  HostString whole[6];  // 290
  HostString label314;
  HostString selected[6];  // 318
  double rawZeroValue;     // 342
  double rawFullValue;     // 350
  HostString zUnit;        // 358
  std::uint8_t lut[256];   // 362
  HostString label618;
  HostString lineRa[kProfileLines];              // 622
  HostString lineRzjis[kProfileLines];           // 642
  HostString lineRq[kProfileLines];              // 662
  HostString lineRz[kProfileLines];              // 682
  HostString lineLength[kProfileLines];          // 702
  HostString lineLabels[5];                      // 722: Ra, Rzjis, Rq, Rz, length
  HostString markerZ1[kProfileMarkerPairs];      // 742
  HostString markerZ2[kProfileMarkerPairs];      // 754
  HostString markerZ1Z2[kProfileMarkerPairs];    // 766
  HostString markerLength[kProfileMarkerPairs];  // 778
  HostString markerAngle[kProfileMarkerPairs];   // 790
  std::uint32_t anglesValid;                     // 802: 1 topography, else 3
  HostString markerLabels[5];                    // 806: Z1, Z2, Z1Z2, length, angle
  HostString xRange;                             // 826
  HostString zRange;                             // 830
  float xMin, xMax, zMin, zMax;                  // 834
  HostString zUnitText;                          // 850
  float x[kProfileLines][kProfileSamples];       // 854
  float z[kProfileLines][kProfileSamples];       // 11094
  std::int16_t histogramLength;                  // 21334
  float histogram[256];                          // 21336
  float bearing[256];                            // 22360
  HostString histogramMax;                       // 23384
  std::int16_t areaHistogramLength;              // 23388
  float areaHistogram[256];                      // 23390
  float areaBearing[256];                        // 24414
  HostString areaHistogramMax;                   // 25438
  std::int16_t spectrumLength;                   // 25442
  float spectrum[256];                           // 25444
  HostString spectrumStep;                       // 26468
  HostString spectrumMax;                        // 26472
  HostString lengthUnit;                         // 26476
  float spectrumStepValue;                       // 26480
  std::uint8_t view[256 * 256];                  // 26484
  std::int32_t nx, ny;                           // 92020
  PeakPositionType peaks[2][5];                  // 92028
  HostString peakLabels[2][5];                   // 92068
  std::uint16_t peakShown[2][5];                 // 92108
};
#pragma pack(pop)

static_assert(sizeof(ProfileSettingsType) == kProfileSettingsBytes);
static_assert(offsetof(ProfileSettingsType, markers) == 40);
static_assert(offsetof(ProfileSettingsType, lineShown) == 66);
static_assert(offsetof(ProfileSettingsType, markerShown) == 76);
static_assert(offsetof(ProfileSettingsType, multiLineShown) == 82);
static_assert(offsetof(ProfileSettingsType, singleLine) == 92);
static_assert(offsetof(ProfileSettingsType, multiLine) == 100);
static_assert(offsetof(ProfileSettingsType, lineColours) == 108);
static_assert(offsetof(ProfileSettingsType, singleMarkerShown) == 128);
static_assert(offsetof(ProfileSettingsType, peaksShown) == 134);
static_assert(offsetof(ProfileSettingsType, useWidth) == 135);
static_assert(offsetof(ProfileSettingsType, width) == 140);
static_assert(offsetof(ProfileSettingsType, area) == 150);
static_assert(offsetof(ProfileSettingsType, areaPresent) == 166);
static_assert(offsetof(ProfileSettingsType, extraLine) == 172);
static_assert(offsetof(ProfileSettingsType, singleUseWidth) == 180);
static_assert(offsetof(ProfileSettingsType, extraUseWidth) == 181);
static_assert(offsetof(ProfileSettingsType, multiUseWidth) == 182);
static_assert(offsetof(ProfileSettingsType, singleWidth) == 187);
static_assert(offsetof(ProfileSettingsType, extraWidth) == 189);
static_assert(offsetof(ProfileSettingsType, multiWidth) == 191);
static_assert(offsetof(ProfileSettingsType, extraDirection) == 201);
static_assert(offsetof(ProfileSettingsType, initialisedAs) == 203);

// Offsets of the 32-bit host's layout plus the growth of the texts before
// each field.
#define VORLAN_PROFILE_AT(field, offset, texts)      \
  static_assert(offsetof(wint_ProfileType, field) == \
                (offset) + (texts)*vorlan::records::kTextGrowth)
VORLAN_PROFILE_AT(title, 254, 0);
VORLAN_PROFILE_AT(info, 258, 1);
VORLAN_PROFILE_AT(areaWidth, 274, 5);
VORLAN_PROFILE_AT(areaText, 282, 7);
VORLAN_PROFILE_AT(whole, 290, 9);
VORLAN_PROFILE_AT(selected, 318, 16);
VORLAN_PROFILE_AT(rawZeroValue, 342, 22);
VORLAN_PROFILE_AT(rawFullValue, 350, 22);
VORLAN_PROFILE_AT(zUnit, 358, 22);
VORLAN_PROFILE_AT(lut, 362, 23);
VORLAN_PROFILE_AT(lineRa, 622, 24);
VORLAN_PROFILE_AT(lineLength, 702, 44);
VORLAN_PROFILE_AT(lineLabels, 722, 49);
VORLAN_PROFILE_AT(markerZ1, 742, 54);
VORLAN_PROFILE_AT(markerAngle, 790, 66);
VORLAN_PROFILE_AT(anglesValid, 802, 69);
VORLAN_PROFILE_AT(markerLabels, 806, 69);
VORLAN_PROFILE_AT(xRange, 826, 74);
VORLAN_PROFILE_AT(xMin, 834, 76);
VORLAN_PROFILE_AT(zMax, 846, 76);
VORLAN_PROFILE_AT(zUnitText, 850, 76);
VORLAN_PROFILE_AT(x, 854, 77);
VORLAN_PROFILE_AT(z, 11094, 77);
VORLAN_PROFILE_AT(histogramLength, 21334, 77);
VORLAN_PROFILE_AT(histogram, 21336, 77);
VORLAN_PROFILE_AT(bearing, 22360, 77);
VORLAN_PROFILE_AT(histogramMax, 23384, 77);
VORLAN_PROFILE_AT(areaHistogramLength, 23388, 78);
VORLAN_PROFILE_AT(areaBearing, 24414, 78);
VORLAN_PROFILE_AT(areaHistogramMax, 25438, 78);
VORLAN_PROFILE_AT(spectrumLength, 25442, 79);
VORLAN_PROFILE_AT(spectrum, 25444, 79);
VORLAN_PROFILE_AT(spectrumStep, 26468, 79);
VORLAN_PROFILE_AT(lengthUnit, 26476, 81);
VORLAN_PROFILE_AT(spectrumStepValue, 26480, 82);
VORLAN_PROFILE_AT(view, 26484, 82);
VORLAN_PROFILE_AT(nx, 92020, 82);
VORLAN_PROFILE_AT(peaks, 92028, 82);
VORLAN_PROFILE_AT(peakLabels, 92068, 82);
VORLAN_PROFILE_AT(peakShown, 92108, 92);
#undef VORLAN_PROFILE_AT
static_assert(sizeof(wint_ProfileType) == 92128 + 92 * vorlan::records::kTextGrowth);
