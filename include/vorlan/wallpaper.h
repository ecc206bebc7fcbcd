// The wallpaper exports of both libraries: the bitmap the host paints
// behind its windows (a user's .bmp file copied into the product's wallpaper
// folder, or one of the library's two built-in pictures), its settings block
// "Wallpaper" and its painting centred, tiled or stretched.
#pragma once
#include <cstdint>

#include "vorlan/colour_records.h"
#include "vorlan/export.h"

namespace vorlan::platform {
class DeviceContext;
struct Rect;
}  // namespace vorlan::platform

// Reads the block "Wallpaper" into the record (source 0, tiled, no name when
// there is none) and loads the wallpaper.
VORLAN_EXPORT void dl_InitWallpaper(WallpaperParamType* record);
// Loads the record's wallpaper; a user file that cannot be read leads to the
// question whether to choose another. Returns 1.
VORLAN_EXPORT std::int16_t dl_LoadBitmapWallpaper(WallpaperParamType* record);
// Lets the person choose a .bmp file, copies it into the wallpaper folder and
// names it in the record: 1 when a file was chosen, else 0.
VORLAN_EXPORT std::int16_t dl_GetBitmapWallpaperFilename(WallpaperParamType* record);
// Saves the record (when given) as the block "Wallpaper" and frees the
// loaded bitmaps.
VORLAN_EXPORT void dl_DestroyWallpaper(WallpaperParamType* record);
// Paints the loaded wallpaper over `rect` (right and bottom exclusive) of the
// context; `force` paints even with source 2, stretched.
VORLAN_EXPORT void dl_PaintBitmapWallpaper(vorlan::platform::DeviceContext* dc,
                                           const vorlan::platform::Rect* rect,
                                           WallpaperParamType* record, bool force);
