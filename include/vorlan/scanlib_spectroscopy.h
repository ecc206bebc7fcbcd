// scanlib's exports for the host's spectroscopy dialogue (I-V, S-V, I-S,
// force and friction-force curves, the point list of point spectroscopy
// during a scan, the bias count of the spectroscopy mapping) and for the
// parameters of the current data item. The host owns the records: the
// library fills or reads them in place and keeps no pointer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

#pragma pack(push, 1)

// One curve block begins with a copy of the curve's sampling-clock table
// (3403 bytes, the library's stored table layout) and a word the library
// leaves alone. Ramp directions: I-V and S-V 1, 2, 4 (down from the start,
// up, automatic); I-S and force curve 8, 16; friction-force curve 1, 2.
// Block states: 1 usable, 2 not offered.
struct wint_SPSIVBlockType {
  std::uint8_t clockTable[3403];
  std::uint32_t hostWord;
  double startVoltage;  // relative to the bias offset, x 20 in high-bias mode
  double endVoltage;
  std::uint32_t rampDirection;
  std::uint16_t curveCount;
  std::uint32_t dataSource;
  std::uint32_t allowedSources;
  std::uint32_t preampGainType;  // 1, 2, 4 for a gain of 1, 10, 100
  std::uint32_t seven;
  std::uint16_t nPoints;
  std::uint32_t blockState;
};
struct wint_SPSSVBlockType {
  std::uint8_t clockTable[3403];
  std::uint32_t hostWord;
  double startVoltage;
  double endVoltage;
  std::uint32_t rampDirection;
  std::uint16_t curveCount;
  std::uint32_t dataSource;
  std::uint32_t allowedSources;
  std::uint16_t nPoints;
  std::uint32_t blockState;
};
struct wint_SPSForceBlockType {
  std::uint8_t clockTable[3403];
  std::uint32_t hostWord;
  std::uint32_t dataSource;
  std::uint32_t allowedSources;
  double halfRange;  // nm; the ends are centre + half range and centre - half range
  double centre;
  std::uint32_t rampDirection;
  std::uint16_t curveCount;
  std::uint16_t nPoints;
  std::uint32_t blockState;
};
struct wint_SPSFrictionBlockType {
  std::uint8_t clockTable[3403];
  std::uint32_t hostWord;
  std::uint32_t dataSource;
  std::uint32_t allowedSources;
  double halfRange;
  double centre;
  std::uint32_t rampDirection;
  std::uint16_t curveCount;
  std::uint16_t inverted;
  std::uint16_t nPoints;
  std::uint32_t blockState;
};

// The point list of point spectroscopy during a scan (562 bytes).
struct wint_PSPSType {
  std::uint8_t hostFlag;
  std::uint8_t active;
  std::uint32_t PSPSImageSize;  // 1, 2, 4, 8: 64, 128, 256, 512 points a side
  std::uint32_t gridCode;       // 1 free points, 4 a 4 x 4 grid, else 8 x 8
  std::int32_t rect[4];         // left, top, right (largest x), bottom (largest y)
  std::int32_t x[64];
  std::int32_t y[64];
  std::int32_t count;
  std::uint32_t buttonState[5];
};

struct wint_SPSParamType {
  wint_SPSIVBlockType iv;  // the I-S block has the I-V layout
  wint_SPSSVBlockType sv;
  wint_SPSIVBlockType is;  // half range in startVoltage, centre in endVoltage
  wint_SPSForceBlockType fc;
  wint_SPSFrictionBlockType ffc;
  std::uint32_t SPSAcqMode;  // interface code
  std::uint32_t allowedSPSModes;
  std::uint32_t one;
  std::uint16_t mappingBiasCount;
  std::uint16_t hostSetting;
  wint_PSPSType psps;
  std::uint32_t forceExtendedRange;
};

#pragma pack(pop)

static_assert(sizeof(wint_SPSIVBlockType) == 3451 && sizeof(wint_SPSSVBlockType) == 3443 &&
              sizeof(wint_SPSForceBlockType) == 3443 && sizeof(wint_SPSFrictionBlockType) == 3445);
static_assert(offsetof(wint_SPSIVBlockType, startVoltage) == 3407 &&
              offsetof(wint_SPSIVBlockType, rampDirection) == 3423 &&
              offsetof(wint_SPSIVBlockType, curveCount) == 3427 &&
              offsetof(wint_SPSIVBlockType, dataSource) == 3429 &&
              offsetof(wint_SPSIVBlockType, preampGainType) == 3437 &&
              offsetof(wint_SPSIVBlockType, nPoints) == 3445 &&
              offsetof(wint_SPSIVBlockType, blockState) == 3447);
static_assert(offsetof(wint_SPSSVBlockType, allowedSources) == 3433 &&
              offsetof(wint_SPSSVBlockType, nPoints) == 3437 &&
              offsetof(wint_SPSSVBlockType, blockState) == 3439);
static_assert(offsetof(wint_SPSForceBlockType, halfRange) == 3415 &&
              offsetof(wint_SPSForceBlockType, rampDirection) == 3431 &&
              offsetof(wint_SPSForceBlockType, nPoints) == 3437 &&
              offsetof(wint_SPSForceBlockType, blockState) == 3439);
static_assert(offsetof(wint_SPSFrictionBlockType, inverted) == 3437 &&
              offsetof(wint_SPSFrictionBlockType, nPoints) == 3439 &&
              offsetof(wint_SPSFrictionBlockType, blockState) == 3441);
static_assert(sizeof(wint_PSPSType) == 562 && offsetof(wint_PSPSType, rect) == 10 &&
              offsetof(wint_PSPSType, count) == 538 && offsetof(wint_PSPSType, buttonState) == 542);
static_assert(offsetof(wint_SPSParamType, sv) == 3451 && offsetof(wint_SPSParamType, is) == 6894 &&
              offsetof(wint_SPSParamType, fc) == 10345 &&
              offsetof(wint_SPSParamType, ffc) == 13788 &&
              offsetof(wint_SPSParamType, SPSAcqMode) == 17233 &&
              offsetof(wint_SPSParamType, mappingBiasCount) == 17245 &&
              offsetof(wint_SPSParamType, psps) == 17249 &&
              offsetof(wint_SPSParamType, forceExtendedRange) == 17811 &&
              sizeof(wint_SPSParamType) == 17815);

// The record is filled from the spectroscopy settings; 0.
VORLAN_EXPORT std::int16_t dl_GetSPSParam(wint_SPSParamType* record);
// The record's values are clamped and stored; 0.
VORLAN_EXPORT std::int16_t dl_SetSPSParam(const wint_SPSParamType* record);

// The point list of point spectroscopy during a scan (the psps record of
// the spectroscopy settings), kept sorted by row, then column. With flags
// bit 0 set, Add appends the pixel (x, y) and answers 1 while the list
// still has room, Remove takes every point within 8 pixels of it and
// answers 1 while points remain; a full or empty list or a pixel outside the
// image is reported as an internal error. RemoveAll empties the list (0), or
// reports an empty one (1). GetStr gives the pixel's position as lengths of
// the scan ("Cursor Position ..."); 0.
VORLAN_EXPORT std::int32_t dl_pb_SPSParam_PSPS_Add(std::uint32_t flags, std::int32_t x,
                                                   std::int32_t y);
VORLAN_EXPORT std::int32_t dl_pb_SPSParam_PSPS_Remove(std::uint32_t flags, std::int32_t x,
                                                      std::int32_t y);
VORLAN_EXPORT std::int32_t dl_pb_SPSParam_PSPS_RemoveAll();
VORLAN_EXPORT std::int32_t dl_SPSParam_PSPS_GetStr(std::int32_t x, std::int32_t y,
                                                   HostString* text);

// Two different records carry the name wint_ParamParamType: scanlib's (518
// bytes, scan/interface/param_param_exports.h) and proclib's (530 bytes, in
// vorlan/proclib.h). Each library exchanges only its own with the host; a
// source that includes the headers of both sees proclib's layout and must
// not hand such a record to scanlib.
struct wint_ParamParamType;

// The parameters of the current data item; nothing happens without one.
VORLAN_EXPORT void dl_GetParamParam(wint_ParamParamType* record);
VORLAN_EXPORT void dl_SetParamParam(const wint_ParamParamType* record);
