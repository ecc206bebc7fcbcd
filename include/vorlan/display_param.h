// The display parameters the host's display dialog exchanges with both
// libraries (dl_GetDisplayParam / dl_SetDisplayParam): one byte-packed
// 395-byte layout. The host owns the record; the libraries copy from and
// into it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
struct wint_DisplayParamType {
  std::uint32_t displaySize;      // pixels; 0 the image's own size, at most 512
  std::uint32_t textOverlay;      // 0 off, 1 on, 2 on in its second style
  std::uint32_t displayMode;      // render mode 0 to 4
  std::uint32_t hostValue;        // kept for the host
  std::uint32_t displayFlag;      // answered 0
  std::uint32_t answered20;       // answered 2
  std::int16_t shadingDivisor;    // the line display uses 256 / value
  float factor;                   // 1.0 to 10.0
  std::uint32_t scaleLabelStyle;  // the scale bar's and axis labels' style
  std::uint32_t answered34;       // answered 2
  char overlayTexts[5][31];
  std::uint32_t answered193;  // answered 2
  // Three logical-font records (the first 60 bytes of a display font),
  // heights in points; then the colour kept with each font.
  std::uint8_t fonts[3][60];
  std::uint32_t fontValues[3];
  std::uint16_t answered389;  // answered 1
  std::uint32_t fullDisplay;  // 1: plain images fill the window
};
#pragma pack(pop)

static_assert(sizeof(wint_DisplayParamType) == 395);
static_assert(offsetof(wint_DisplayParamType, textOverlay) == 4);
static_assert(offsetof(wint_DisplayParamType, displayMode) == 8);
static_assert(offsetof(wint_DisplayParamType, hostValue) == 12);
static_assert(offsetof(wint_DisplayParamType, displayFlag) == 16);
static_assert(offsetof(wint_DisplayParamType, answered20) == 20);
static_assert(offsetof(wint_DisplayParamType, shadingDivisor) == 24);
static_assert(offsetof(wint_DisplayParamType, factor) == 26);
static_assert(offsetof(wint_DisplayParamType, scaleLabelStyle) == 30);
static_assert(offsetof(wint_DisplayParamType, answered34) == 34);
static_assert(offsetof(wint_DisplayParamType, overlayTexts) == 38);
static_assert(offsetof(wint_DisplayParamType, answered193) == 193);
static_assert(offsetof(wint_DisplayParamType, fonts) == 197);
static_assert(offsetof(wint_DisplayParamType, fonts[1]) == 257);
static_assert(offsetof(wint_DisplayParamType, fonts[2]) == 317);
static_assert(offsetof(wint_DisplayParamType, fontValues) == 377);
static_assert(offsetof(wint_DisplayParamType, answered389) == 389);
static_assert(offsetof(wint_DisplayParamType, fullDisplay) == 391);

// The display settings into the host's record (font heights divided by 6).
VORLAN_EXPORT void dl_GetDisplayParam(wint_DisplayParamType* record);
// The host's record into the display settings (font heights times 6). A
// text-overlay value other than 0 to 2 is reported and leaves the overlay
// as it was.
VORLAN_EXPORT void dl_SetDisplayParam(const wint_DisplayParamType* record);
