// The spectrum plot parameters the host exchanges with proclib and scanlib
// (dl_GetPlotParam / dl_SetPlotParam): one byte-packed 240-byte layout in
// both libraries. The host owns the record; the libraries copy from and into
// it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
struct wint_PlotParamType {
  std::uint32_t plotWidth;    // pixels
  std::uint32_t plotHeight;   // pixels
  std::uint32_t logX;         // 1: logarithmic X axis
  std::uint32_t logY;         // 1: logarithmic Y axis
  std::int16_t autoScale;     // bit 0 X follows the data, bit 1 Y follows the data
  std::int16_t grid1;         // first grid switch of the axes
  std::int16_t grid2;         // second grid switch of the axes
  std::int16_t axisPosition;  // 0 axes cross at zero where they can, else at the minimum
  float xMin;
  float yMin;
  float xMax;
  float yMax;
  float xStep;
  float yStep;
  // Three logical-font records (the first 60 bytes of the display's font
  // record: height, width, escapement, orientation, weight, the flag bytes
  // and the face name); the third is the axis-number font.
  std::uint8_t fonts[3][60];
  std::uint32_t fontValues[3];  // the colour kept with each font
};
#pragma pack(pop)

static_assert(sizeof(wint_PlotParamType) == 240);
static_assert(offsetof(wint_PlotParamType, plotWidth) == 0);
static_assert(offsetof(wint_PlotParamType, plotHeight) == 4);
static_assert(offsetof(wint_PlotParamType, logX) == 8);
static_assert(offsetof(wint_PlotParamType, logY) == 12);
static_assert(offsetof(wint_PlotParamType, autoScale) == 16);
static_assert(offsetof(wint_PlotParamType, grid1) == 18);
static_assert(offsetof(wint_PlotParamType, grid2) == 20);
static_assert(offsetof(wint_PlotParamType, axisPosition) == 22);
static_assert(offsetof(wint_PlotParamType, xMin) == 24);
static_assert(offsetof(wint_PlotParamType, yMin) == 28);
static_assert(offsetof(wint_PlotParamType, xMax) == 32);
static_assert(offsetof(wint_PlotParamType, yMax) == 36);
static_assert(offsetof(wint_PlotParamType, xStep) == 40);
static_assert(offsetof(wint_PlotParamType, yStep) == 44);
static_assert(offsetof(wint_PlotParamType, fonts) == 48);
static_assert(offsetof(wint_PlotParamType, fonts[1]) == 108);
static_assert(offsetof(wint_PlotParamType, fonts[2]) == 168);
static_assert(offsetof(wint_PlotParamType, fontValues) == 228);
static_assert(offsetof(wint_PlotParamType, fontValues[1]) == 232);
static_assert(offsetof(wint_PlotParamType, fontValues[2]) == 236);

// The settings into the host's record (font heights divided by 6); no trace.
VORLAN_EXPORT void dl_GetPlotParam(wint_PlotParamType* record);
// The record into the settings: ranges put in order, each tick step at least
// a hundredth of its range, font heights times 6; no trace.
VORLAN_EXPORT void dl_SetPlotParam(const wint_PlotParamType* record);
