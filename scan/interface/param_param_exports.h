// scanlib's record of the parameters of the current data item (518 bytes),
// exchanged with the host's parameter dialogue through dl_GetParamParam and
// dl_SetParamParam (vorlan/scanlib_spectroscopy.h). proclib's record of the
// same name is longer and laid out differently (vorlan/proclib.h).
#pragma once
#include <cstddef>

#include "base/types.h"

#pragma pack(push, 1)
struct wint_ParamParamType {
  char title[41];
  char comment[5][41];
  char unitText[14];  // "Reference/V" or "Current/nA"
  f64 setPoint;
  f64 bias;
  u32 signalKind;  // 3 reference, 1 current
  u16 colourFlag;  // the item's look-up byte is below 255
  f64 scanSizeX;   // images only
  f64 scanSizeY;
  f64 dataAtRaw0;
  f64 dataAtRaw65535;
  u32 kind;  // 1 image, 3 spectrum
  u32 mode;  // 1 current; 2 to 6 AFM modes 1, 2, 4, 8, 16
  u32 fortySeven;
  u32 dataSource;
  u32 offeredItems;
  char sourceUnit[8];
  u32 acqMode;  // interface code
  u32 validAcqModes;
  char xAxisTitle[80];  // spectra only
  char yAxisTitle[80];
  u32 three[2];
};
#pragma pack(pop)
static_assert(sizeof(wint_ParamParamType) == 518);
static_assert(offsetof(wint_ParamParamType, unitText) == 246 &&
              offsetof(wint_ParamParamType, setPoint) == 260 &&
              offsetof(wint_ParamParamType, signalKind) == 276 &&
              offsetof(wint_ParamParamType, colourFlag) == 280 &&
              offsetof(wint_ParamParamType, scanSizeX) == 282 &&
              offsetof(wint_ParamParamType, kind) == 314 &&
              offsetof(wint_ParamParamType, dataSource) == 326 &&
              offsetof(wint_ParamParamType, sourceUnit) == 334 &&
              offsetof(wint_ParamParamType, acqMode) == 342 &&
              offsetof(wint_ParamParamType, xAxisTitle) == 350 &&
              offsetof(wint_ParamParamType, yAxisTitle) == 430 &&
              offsetof(wint_ParamParamType, three) == 510);
