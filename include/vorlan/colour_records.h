// Records of the host's colour dialog and of the wallpaper behind the host's
// windows; both libraries read them in one layout, and both offer the
// colour dialog's record set and its colour-table file button.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vorlan/export.h"

#pragma pack(push, 1)
// The colour dialog: colour table, overlay colour and colour mode.
struct wint_ColourParamType {
  std::uint16_t colourTable;    // 0 to 7
  std::uint16_t overlayColour;  // the host's choice 0 to 17
  std::uint32_t colourSource;   // 2: an item is shown in its own colour table
  std::uint32_t colourMode;     // 1 true colour with a current item, else 2
  std::uint32_t colourMode2;    // the same again
};

// The wallpaper: which bitmap, how it is laid out, and the file name inside
// the product's wallpaper folder.
struct WallpaperParamType {
  std::uint16_t source;  // 0 built-in picture 1015, 1 the user's file, 2 none (1014 loaded)
  std::uint16_t layout;  // 0 centred, 1 tiled, 2 stretched
  char fileName[260];
};
#pragma pack(pop)
static_assert(sizeof(wint_ColourParamType) == 16);
static_assert(offsetof(wint_ColourParamType, overlayColour) == 2);
static_assert(offsetof(wint_ColourParamType, colourSource) == 4);
static_assert(offsetof(wint_ColourParamType, colourMode) == 8);
static_assert(offsetof(wint_ColourParamType, colourMode2) == 12);
static_assert(sizeof(WallpaperParamType) == 264);
static_assert(offsetof(WallpaperParamType, layout) == 2);
static_assert(offsetof(WallpaperParamType, fileName) == 4);

// Stores the colour dialog's record, selects its colour table, makes entry
// 34 the overlay colour it chose and redraws the colour bar.
VORLAN_EXPORT void dl_SetColourParam(const wint_ColourParamType* record);
// Loads a 768-byte colour-table file into user table 6 or 7 (entries 0 to
// 35 are kept); a path longer than 259 characters is refused.
VORLAN_EXPORT void dl_pb_ColourOpen(const char* fileName);
