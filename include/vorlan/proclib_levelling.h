// proclib's background-subtraction exports and the parameter record of the
// host's "Subtract Background" dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
struct wint_SubtBckgrndParamType {
  std::int32_t Method;   // 3 offsets, 4 polynomial X, 5 polynomial Y, 6 line averaging,
                         // 7 three-point plane, 8 polynomial surface, 9 manual plane
  std::int16_t DegreeX;  // polynomial surface, 0 to 19
  std::int16_t DegreeY;
  std::int16_t Degree;             // line polynomial of methods 4 and 5, 0 to 29
  std::int16_t PlanePoints[3][2];  // (x, y) in 512 x 512 display coordinates
  std::int16_t UseRegion;
  std::int16_t RightAngle;
  std::int16_t RegionPoints[3][2];  // P0, P1, P2 of the fit parallelogram
  std::int16_t UseRange;
  std::uint16_t RangeLow;  // raw pixel values
  std::uint16_t RangeHigh;
  std::int32_t TiltX;  // manual plane: change across the image, -65535 to 65535
  std::int32_t TiltY;
  std::uint16_t ShowBackground;
};
#pragma pack(pop)
static_assert(sizeof(wint_SubtBckgrndParamType) == 54);
static_assert(offsetof(wint_SubtBckgrndParamType, DegreeX) == 4);
static_assert(offsetof(wint_SubtBckgrndParamType, DegreeY) == 6);
static_assert(offsetof(wint_SubtBckgrndParamType, Degree) == 8);
static_assert(offsetof(wint_SubtBckgrndParamType, PlanePoints) == 10);
static_assert(offsetof(wint_SubtBckgrndParamType, UseRegion) == 22);
static_assert(offsetof(wint_SubtBckgrndParamType, RightAngle) == 24);
static_assert(offsetof(wint_SubtBckgrndParamType, RegionPoints) == 26);
static_assert(offsetof(wint_SubtBckgrndParamType, UseRange) == 38);
static_assert(offsetof(wint_SubtBckgrndParamType, RangeLow) == 40);
static_assert(offsetof(wint_SubtBckgrndParamType, RangeHigh) == 42);
static_assert(offsetof(wint_SubtBckgrndParamType, TiltX) == 44);
static_assert(offsetof(wint_SubtBckgrndParamType, TiltY) == 48);
static_assert(offsetof(wint_SubtBckgrndParamType, ShowBackground) == 52);

// Opens a subtraction on the current image when none is open; then with a
// non-zero action closes it (action 3: makes the new, levelled item), else
// fills the record.
VORLAN_EXPORT void dl_GetSubtBckgrndParam(wint_SubtBckgrndParamType* record, std::int32_t action);
// The change bits of the new parameters (2 changed, 1 range changed); 0 and
// an internal error when no subtraction is open.
VORLAN_EXPORT std::int32_t dl_SetSubtBckgrndParam(const wint_SubtBckgrndParamType* record);
// Bit 0: redraw the preview; bit 1: recompute the result.
VORLAN_EXPORT void dl_SubtBackUpdateImageDisplay(std::int32_t flags);
// The dialog's push-button: the subtraction runs through the exports above,
// so the button only traces.
VORLAN_EXPORT void dl_pb_SubtBckgrnd();
