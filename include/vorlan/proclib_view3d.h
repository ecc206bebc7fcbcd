// The 3-D view of an image: the host draws the image as a surface in a window
// of its own from a C3DParam record that the library fills (heights, sizes,
// units, colour maps, an optional texture image of the same size). The
// host's view settings (angles, scales, light, font, colours) form a 446-byte
// block that the library keeps in the image's header, so it is saved with
// the image; one 3-D window is allowed per image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"
#include "vorlan/host_string.h"

inline constexpr std::size_t k3DSettingsBytes = 446;
// Offsets inside the settings block.
inline constexpr std::size_t k3DWindowOpenOffset = 172;  // i16, 1 while the window is open
inline constexpr std::size_t k3DAspectOffset = 174;      // f32, |Y range / X range|

#pragma pack(push, 1)
struct C3DParam {
  std::int32_t itemId;         // the image shown
  std::int32_t textureItemId;  // the texture image, -1 none
  std::int16_t nx, ny;
  float xMin, xMax;  // in the length unit of the labels
  float yMin, yMax;
  float zMin, zMax;                     // in the Z unit
  HostString xLabel, yLabel, zLabel;    // "[unit]"
  const std::uint16_t* heightData;      // the image's pixels, nx x ny, row by row
  const std::uint8_t* heightColourMap;  // 256 display levels of the image
  std::uint8_t hostFields1[252];        // the host's own, never touched
  const std::uint16_t* textureData;     // the texture image's pixels (or the image's)
  const std::uint8_t* textureColourMap;
  std::uint8_t hostFields2[252];
  std::uint8_t settings[k3DSettingsBytes];  // the header's 3-D settings block
  HostString title;
  HostString path;
  HostString size;  // "X x Y x Z unit" or "X x Y unit x Z unit"
};
#pragma pack(pop)
static_assert(offsetof(C3DParam, textureItemId) == 4);
static_assert(offsetof(C3DParam, nx) == 8);
static_assert(offsetof(C3DParam, ny) == 10);
static_assert(offsetof(C3DParam, xMin) == 12);
static_assert(offsetof(C3DParam, zMax) == 32);
static_assert(offsetof(C3DParam, xLabel) == 36);
static_assert(offsetof(C3DParam, heightData) == 36 + 3 * sizeof(HostString));
static_assert(offsetof(C3DParam, hostFields1) ==
              offsetof(C3DParam, heightData) + 2 * sizeof(void*));
static_assert(offsetof(C3DParam, textureData) == offsetof(C3DParam, hostFields1) + 252);
static_assert(offsetof(C3DParam, settings) ==
              offsetof(C3DParam, textureData) + 2 * sizeof(void*) + 252);
static_assert(offsetof(C3DParam, title) == offsetof(C3DParam, settings) + k3DSettingsBytes);
static_assert(sizeof(C3DParam) == offsetof(C3DParam, title) + 3 * sizeof(HostString));
static_assert(sizeof(void*) != 8 || sizeof(C3DParam) == 1066);

// Asks the host for a texture image (same size and data source as the
// current image); `title` (when given) receives "%d) %s" with its item id
// and title. The item id, or -1 when none was chosen; stored as the record's
// texture id.
VORLAN_EXPORT std::int32_t dl_3D_SelectImage(C3DParam* record, HostString* title);
// Fills the record for a window: open non-zero for a new window on the
// current image (refused while that image's window is open), open 0 for a
// refresh of the record's image (made current and redisplayed); close
// non-zero also marks the image's window closed. 1 filled, 0 refused.
VORLAN_EXPORT std::int32_t dl_Get3DParam(C3DParam* record, std::int32_t open, std::int32_t close);
// Stores the record's settings block in its image's header: 0 stored, 1
// refused.
VORLAN_EXPORT std::int32_t dl_Set3DParam(const C3DParam* record);
