// proclib's exports of the image FFT and its mask, and the parameter record
// of the host's FFT dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

// The FFT mask's window parameters. The state words tell the host's dialog
// which controls to enable: 1 enabled, 2 disabled, 3 as the library leaves
// it; dl_GetFFTWinParam fills them in the host's copy only.
#pragma pack(push, 1)
struct wint_FFTWinParamType {
  std::uint32_t windowType;  // 1 ring in units of the second size pair, 2 ring in
                             // scan-size units, 3 circles picked with the mouse
  std::uint32_t state4;      // 3
  std::uint32_t state8;      // current item with FFT data and no mask
  std::uint32_t state12;     // current item with FFT data and a mask
  std::uint32_t state16;     // current item with FFT data and a mask
  std::uint32_t state20;     // current item with FFT data
  std::uint32_t state24;     // 3
  double innerRadius1;       // ring of window type 1
  double outerRadius1;
  double innerRadius2;  // ring of window type 2
  double outerRadius2;
  std::uint32_t add;        // 1 adds (255), any other value removes (0)
  std::uint16_t reduction;  // 1 shows the whole mask, k its central 1/k enlarged k times
  std::uint32_t state66;    // current item without FFT data
  std::uint32_t state70;    // 70 to 86: current item with FFT data
  std::uint32_t state74;
  std::uint32_t state78;
  std::uint32_t state82;
  std::uint32_t state86;
};
#pragma pack(pop)
static_assert(sizeof(wint_FFTWinParamType) == 90);
static_assert(offsetof(wint_FFTWinParamType, state4) == 4);
static_assert(offsetof(wint_FFTWinParamType, state8) == 8);
static_assert(offsetof(wint_FFTWinParamType, state12) == 12);
static_assert(offsetof(wint_FFTWinParamType, state16) == 16);
static_assert(offsetof(wint_FFTWinParamType, state20) == 20);
static_assert(offsetof(wint_FFTWinParamType, state24) == 24);
static_assert(offsetof(wint_FFTWinParamType, innerRadius1) == 28);
static_assert(offsetof(wint_FFTWinParamType, outerRadius1) == 36);
static_assert(offsetof(wint_FFTWinParamType, innerRadius2) == 44);
static_assert(offsetof(wint_FFTWinParamType, outerRadius2) == 52);
static_assert(offsetof(wint_FFTWinParamType, add) == 60);
static_assert(offsetof(wint_FFTWinParamType, reduction) == 64);
static_assert(offsetof(wint_FFTWinParamType, state66) == 66);
static_assert(offsetof(wint_FFTWinParamType, state70) == 70);
static_assert(offsetof(wint_FFTWinParamType, state74) == 74);
static_assert(offsetof(wint_FFTWinParamType, state78) == 78);
static_assert(offsetof(wint_FFTWinParamType, state82) == 82);
static_assert(offsetof(wint_FFTWinParamType, state86) == 86);

// The transforms and the tools on FFT items; each traces its name and runs
// the operation on the current item.
VORLAN_EXPORT void dl_ForwardFFT();
// With FFT data on the current item: a mask that exists is applied first.
// Without them nothing happens and nothing is shown.
VORLAN_EXPORT void dl_InverseFFT();
VORLAN_EXPORT void dl_DisplayFFTImage();
VORLAN_EXPORT void dl_EnhanceFFTContrast();
// Asks "Erase complex FFT data ?".
VORLAN_EXPORT void dl_CloseFFTData1();

// The FFT mask.
VORLAN_EXPORT void dl_pb_FFTWin_New();
VORLAN_EXPORT void dl_pb_FFTWin_Add();
VORLAN_EXPORT void dl_pb_FFTWin_Apply();
// A path longer than 259 characters is refused, not cut.
VORLAN_EXPORT void dl_pb_FFTWin_Open(const char* path);
VORLAN_EXPORT void dl_pb_FFTWin_Save(const char* path);
// Asks "Erase Mask ?".
VORLAN_EXPORT void dl_pb_FFTWin_Close();

// The window parameters: the library's record with its radii limited to the
// current image, and the dialog's states; the set stores the host's record
// whole (and redraws the mask when its reduction factor changed).
VORLAN_EXPORT void dl_GetFFTWinParam(wint_FFTWinParamType* record);
VORLAN_EXPORT void dl_SetFFTWinParam(const wint_FFTWinParamType* record);
