// The two host records of particle analysis: the particle dialog's record
// (connectivity, histogram choice, threshold window, the image and particle
// views and the histogram) and the particle statistics record of the
// statistics list. The texts are the host framework's string objects,
// native pointer wide; every other field keeps its width and order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/host_string.h"

#pragma pack(push, 1)
struct wint_ParticleParamType {
  std::int16_t connectivity;        // 4 or 8
  std::uint32_t controlStates[9];   // host dialog controls: 1 enabled, 2 disabled
  std::uint32_t histogramKind;      // 1 shape (area / perimeter squared), 2 perimeter, 4 area
  std::int16_t histogramBins;       // kept within 3..128 by the interface
  std::uint32_t controlStates2[3];  // further controls
  std::int32_t thresholdLow;        // threshold window, display levels 0..255
  std::int32_t thresholdHigh;
  std::uint8_t initialise;  // initialise request
  HostString title;         // image title
  HostString info[4];       // image information texts
  double rawZeroValue;      // data value of raw 0, in `unit`
  double rawFullValue;      // data value of raw 65535, in `unit`
  HostString unit;
  std::uint8_t lut[256];  // copy of the image's display look-up table
  std::uint8_t imageView[256 * 256];
  std::uint8_t particleView[256 * 256];
  std::uint32_t histogram[256];  // counts
  HostString binLabels[256];
  HostString histogramTitle;
};

struct wint_ParticleSttsParamType {
  std::uint32_t sortOrder;  // 1 none, 2 area, 3 perimeter, 4 area / perimeter squared
  char text[80];            // emptied whenever statistics are compiled
  HostString meanArea;
  HostString totalArea;
  HostString meanPerimeter;
  HostString particleCount;
  HostString sRatio;
  std::int32_t rect[4];      // the selected particle, view units 0..255
  std::uint32_t rectColour;  // 0xFFFF00 when set, 0 when empty
  std::int16_t selectedRow;  // of the host's list
};
#pragma pack(pop)

// Texts are native pointer wide: each shifts the fields after it by
// sizeof(HostString) - 4 against the 32-bit host's layout.
namespace vorlan::records {
inline constexpr std::size_t kTextGrowth = sizeof(HostString) - 4;
}

static_assert(offsetof(wint_ParticleParamType, connectivity) == 0);
static_assert(offsetof(wint_ParticleParamType, controlStates) == 2);
static_assert(offsetof(wint_ParticleParamType, controlStates[8]) == 34);
static_assert(offsetof(wint_ParticleParamType, histogramKind) == 38);
static_assert(offsetof(wint_ParticleParamType, histogramBins) == 42);
static_assert(offsetof(wint_ParticleParamType, controlStates2) == 44);
static_assert(offsetof(wint_ParticleParamType, thresholdLow) == 56);
static_assert(offsetof(wint_ParticleParamType, thresholdHigh) == 60);
static_assert(offsetof(wint_ParticleParamType, initialise) == 64);
static_assert(offsetof(wint_ParticleParamType, title) == 65);
static_assert(offsetof(wint_ParticleParamType, info) == 69 + 1 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, rawZeroValue) ==
              85 + 5 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, rawFullValue) ==
              93 + 5 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, unit) == 101 + 5 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, lut) == 105 + 6 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, imageView) ==
              361 + 6 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, particleView) ==
              65897 + 6 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, histogram) ==
              131433 + 6 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, binLabels) ==
              132457 + 6 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleParamType, histogramTitle) ==
              133481 + 262 * vorlan::records::kTextGrowth);
static_assert(sizeof(wint_ParticleParamType) == 133485 + 263 * vorlan::records::kTextGrowth);

static_assert(offsetof(wint_ParticleSttsParamType, sortOrder) == 0);
static_assert(offsetof(wint_ParticleSttsParamType, text) == 4);
static_assert(offsetof(wint_ParticleSttsParamType, meanArea) == 84);
static_assert(offsetof(wint_ParticleSttsParamType, totalArea) ==
              88 + 1 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, meanPerimeter) ==
              92 + 2 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, particleCount) ==
              96 + 3 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, sRatio) ==
              100 + 4 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, rect) == 104 + 5 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, rectColour) ==
              120 + 5 * vorlan::records::kTextGrowth);
static_assert(offsetof(wint_ParticleSttsParamType, selectedRow) ==
              124 + 5 * vorlan::records::kTextGrowth);
static_assert(sizeof(wint_ParticleSttsParamType) == 126 + 5 * vorlan::records::kTextGrowth);
